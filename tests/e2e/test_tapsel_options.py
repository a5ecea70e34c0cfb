"""tapsel's command line in a real terminal (tmux): the help screen byte for
byte, the messages and their order, options in both cases and with either
option-start character, the timed wait with small timeouts, and standard
output redirected to a file while keys still come from the terminal."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import project  # noqa: E402

VERSION_PREFIX = b"Tapsel * Version " + project.major().encode() + b" * "

# Every line of the help screen after the first, each ended by CR LF.
HELP_REST = (
    b"\r\n"
    b"Usage: tapsel [-k keys] [-d key] [-t key,n] [-p prompt] [-n] [-q] [-s]\r\n"
    b"\r\n"
    b"  -k keys    specifies the list of valid keystrokes; default is YN\r\n"
    b"  -d key     specifies a default key that will be used if Enter is pressed\r\n"
    b"  -t key,n   choose specified key automatically if no keys pressed in 'n'\r\n"
    b"             seconds\r\n"
    b"  -p prompt  specifies the prompt to display (enclose in quotes if needed)\r\n"
    b"  -n         does not display the list of keys in the prompt\r\n"
    b"  -q         does not echo the key that was pressed or a carriage return\r\n"
    b"  -s         indicates that the list of keys is case-sensitive\r\n"
    b"\r\n"
    b"If no parameters are specified, a \"[Y,N]\" prompt is displayed.\r\n"
    b"\r\n"
    b"The program's exit code is equal to the position of the key pressed in the key\r\n"
    b"list.\r\n"
    b"\r\n"
    b"If Ctrl+C pressed, the exit code will be 255.\r\n"
)

INVALID_TIMEOUT = "Invalid timeout or no timeout keystroke specified"
DEFAULT_NOT_LISTED = "Default keystroke not in list of valid keys"
TIMEOUT_NOT_LISTED = "Timeout keystroke not in list of valid keys"
HINT = "(use -h for help)"

# The flush of keys typed ahead may wait a moment for input after the prompt
# is out; keys sent within it would count as typed ahead.
SETTLE = 0.2


class TapselCase(harness.TerminalTestCase):
    def run_redirected(self, *args, stdin=None):
        """Runs tapsel with standard output in a file; returns (terminal, path)."""
        term = self.terminal()
        path = term.dir / "out.txt"
        term.start("tapsel", *args, stdout=path, stdin=stdin)
        return term, path

    def wait_prompt(self, term, text):
        # The screen comes with trailing blanks trimmed.
        screen = term.wait_for_text(text.rstrip())
        time.sleep(SETTLE)
        return screen

    def wait_file_text(self, term, path, data):
        term.wait_until(lambda: path.exists() and path.read_bytes() == data,
                        what=f"{data!r} in the output file")
        time.sleep(SETTLE)


class HelpScreenTest(TapselCase):
    def check_help_bytes(self, data):
        first, separator, rest = data.partition(b"\r\n")
        self.assertTrue(first.startswith(VERSION_PREFIX), first)
        self.assertGreater(len(first), len(VERSION_PREFIX), "an authorship notice follows")
        self.assertLessEqual(len(first), 79)
        self.assertEqual(separator, b"\r\n")
        self.assertEqual(rest, HELP_REST)

    def test_help_screen_byte_for_byte(self):
        for args in (["-h"], ["/?"], ["-H"], ["/h"], ["/H"], ["/?", "-t", "bad"],
                     ["-t", "Y", "-d", "X", "-h"], ["word", "-qh"]):
            with self.subTest(args=args):
                term, path = self.run_redirected(*args)
                self.assertEqual(term.wait_exit(), 0)
                data = path.read_bytes()
                self.check_help_bytes(data)
                self.assertEqual(term.screen().strip(), "", "nothing goes to the terminal")

    def test_help_on_the_terminal(self):
        term = self.terminal(cols=80, rows=25)
        term.start("tapsel", "/?")
        self.assertEqual(term.wait_exit(), 0)
        lines = term.screen_lines()
        expected = HELP_REST.decode().split("\r\n")[:-1]
        self.assertTrue(lines[0].startswith(VERSION_PREFIX.decode()), lines[0])
        self.assertEqual(lines[1:19], [line.rstrip() for line in expected])
        self.assertEqual(term.cursor(), (1, 20))
        self.assertSttyUnchanged(term.stty_before(), term.stty_after())

    def test_slash_question_later_means_nothing(self):
        term = self.terminal()
        term.start("tapsel", "foo", "/?")
        self.wait_prompt(term, "[Y,N] ")
        term.send_text("y")
        self.assertEqual(term.wait_exit(), 1)
        self.assertEqual(term.screen_lines()[0], "[Y,N] Y")


class MessagesTest(TapselCase):
    CASES = [
        (["-t", "Y"], INVALID_TIMEOUT),
        (["-t", "Y,"], INVALID_TIMEOUT),
        (["-t", "Y,0"], INVALID_TIMEOUT),
        (["-t", "Y,5 "], INVALID_TIMEOUT),
        (["-t", "Y,65537"], INVALID_TIMEOUT),
        (["-t", "Y,65535"], INVALID_TIMEOUT),
        (["-t", "Y,5", "-t", "Z"], INVALID_TIMEOUT),
        (["-d", "X", "-t", "Y"], INVALID_TIMEOUT),
        (["-t", "Z,5", "-d", "X"], DEFAULT_NOT_LISTED),
        (["-k", "abc", "-s", "-d", "A"], DEFAULT_NOT_LISTED),
        (["/D", "q"], DEFAULT_NOT_LISTED),
        (["-t", "Z,5"], TIMEOUT_NOT_LISTED),
        (["/T", "y,5", "/S"], TIMEOUT_NOT_LISTED),
    ]

    def test_messages_and_their_order(self):
        for args, message in self.CASES:
            with self.subTest(args=args):
                term, path = self.run_redirected(*args)
                self.assertEqual(term.wait_exit(), 0)
                self.assertEqual(path.read_bytes(), f"{message}\r\n{HINT}\r\n".encode())

    def test_message_on_the_terminal(self):
        term = self.terminal()
        term.start("tapsel", "-k", "AB", "-d", "C")
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual(term.screen_lines()[:3], [DEFAULT_NOT_LISTED, HINT, ""])
        self.assertEqual(term.cursor(), (1, 3))
        self.assertSttyUnchanged(term.stty_before(), term.stty_after())


class OptionsTest(TapselCase):
    def test_unknown_option_is_ignored(self):
        term = self.terminal()
        term.start("tapsel", "-x", "/y")
        self.wait_prompt(term, "[Y,N] ")
        term.send_text("n")
        self.assertEqual(term.wait_exit(), 2)
        self.assertEqual(term.screen_lines()[:2], ["[Y,N] N", ""])

    def test_keys_prompt_and_default_key(self):
        for args in (["-k", "abc", "-d", "b", "-p", "Choose:"],
                     ["/K", "ABC", "/D", "B", "/P", "Choose:"],
                     ["-KABC", "-DBee", "-PChoose:"]):
            with self.subTest(args=args):
                term = self.terminal()
                term.start("tapsel", *args)
                self.wait_prompt(term, "Choose: [A,B,C] ")
                term.send_text("x")
                term.send_keys("Up")
                term.send_keys("Enter")
                self.assertEqual(term.wait_exit(), 2)
                self.assertEqual(term.screen_lines()[:2], ["Choose: [A,B,C] B", ""])
                self.assertEqual(term.cursor(), (1, 2))

    def test_case_sensitive_keys(self):
        term = self.terminal()
        term.start("tapsel", "-S", "-k", "yn")
        self.wait_prompt(term, "[y,n] ")
        term.send_text("YNn")
        self.assertEqual(term.wait_exit(), 2)
        self.assertEqual(term.screen_lines()[0], "[y,n] n")

    def test_no_list_and_quiet(self):
        term = self.terminal()
        term.start("tapsel", "/n", "-p", "Go on", "-Q")
        self.wait_prompt(term, "Go on")
        term.send_text("y")
        self.assertEqual(term.wait_exit(), 1)
        self.assertEqual(term.screen_lines()[:2], ["Go on", ""])
        self.assertEqual(term.cursor(), (6, 1), "no echo, no line break")

    def test_non_option_in_between(self):
        term = self.terminal()
        term.start("tapsel", "-k", "AB", "hello", "-q")
        self.wait_prompt(term, "[A,B] ")
        term.send_text("b")
        self.assertEqual(term.wait_exit(), 2)
        self.assertEqual(term.cursor(), (7, 1))


class TimeoutTest(TapselCase):
    def timed_run(self, term):
        """Waits for the program to end; returns (exit code, seconds it ran)."""
        term.pid()
        started = time.monotonic()
        code = term.wait_exit(timeout=15)
        return code, time.monotonic() - started

    def test_timeout_key_after_n_seconds(self):
        for args, seconds, code, echo in ((["-t", "N,1"], 1, 2, "[Y,N] N"),
                                          (["/T", "a,2", "-k", "abc"], 2, 1, "[A,B,C] A"),
                                          (["-t", "B,$1", "-k", "AB", "-d", "A"], 1, 2, "[A,B] B")):
            with self.subTest(args=args):
                term = self.terminal()
                term.start("tapsel", *args)
                got, elapsed = self.timed_run(term)
                self.assertEqual(got, code)
                self.assertEqual(term.screen_lines()[:2], [echo, ""])
                # Generous: the precise timing is the benchmark's business.
                self.assertGreaterEqual(elapsed, seconds - 0.1)
                self.assertLess(elapsed, seconds + 1.5)

    def test_last_timeout_option_decides(self):
        term = self.terminal()
        term.start("tapsel", "-t", "Y,0", "-t", "N,1")
        got, elapsed = self.timed_run(term)
        self.assertEqual(got, 2)
        self.assertLess(elapsed, 2.5)

    def test_key_before_the_time_wins(self):
        term = self.terminal()
        term.start("tapsel", "-t", "N,5")
        self.wait_prompt(term, "[Y,N] ")
        term.send_text("y")
        self.assertEqual(term.wait_exit(timeout=3), 1)
        self.assertEqual(term.screen_lines()[0], "[Y,N] Y")

    def test_invalid_key_ends_the_timed_wait(self):
        term = self.terminal()
        term.start("tapsel", "-t", "N,2")
        self.wait_prompt(term, "[Y,N] ")
        term.send_text("x")
        time.sleep(3.0)
        self.assertFalse(term.finished(), "the wait goes on without a limit")
        term.send_text("y")
        self.assertEqual(term.wait_exit(), 1)
        self.assertEqual(term.screen_lines()[0], "[Y,N] Y")

    def test_timeout_with_output_redirected(self):
        term, path = self.run_redirected("-t", "N,1", "-p", "Well?")
        got, elapsed = self.timed_run(term)
        self.assertEqual(got, 2)
        self.assertEqual(path.read_bytes(), b"Well? [Y,N] N\r\n")
        self.assertLess(elapsed, 2.5)


class RedirectedOutputTest(TapselCase):
    def test_prompt_and_echo_go_to_the_file_keys_come_from_the_terminal(self):
        term = self.terminal()
        keys_file = term.dir / "keys.txt"
        keys_file.write_bytes(b"y\r")
        path = term.dir / "out.txt"
        term.start("tapsel", "-p", "Go", "-k", "ynq", stdout=path, stdin=keys_file)
        self.wait_file_text(term, path, b"Go [Y,N,Q] ")
        self.assertEqual(term.screen().strip(), "")
        term.send_text("q")
        self.assertEqual(term.wait_exit(), 3)
        self.assertEqual(path.read_bytes(), b"Go [Y,N,Q] Q\r\n")
        self.assertEqual(term.screen().strip(), "")
        self.assertSttyUnchanged(term.stty_before(), term.stty_after())

    def test_ctrl_c_mark_goes_to_the_file(self):
        term, path = self.run_redirected("-q")
        self.wait_file_text(term, path, b"[Y,N] ")
        term.send_keys("C-c")
        self.assertEqual(term.wait_exit(), 255)
        self.assertEqual(path.read_bytes(), b"[Y,N] ^C\r\n")


if __name__ == "__main__":
    unittest.main()
