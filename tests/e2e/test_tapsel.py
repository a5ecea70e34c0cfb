"""tapsel with its default settings, run in a real terminal (tmux)."""

import os
import pathlib
import re
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = "[Y,N] "


def raw_mode(stty):
    """True when `stty -a` shows the raw input mode the key wait needs."""
    words = set(stty.replace(";", " ").split())
    return {"-icanon", "-echo", "-isig", "-ixon", "-icrnl"} <= words


class TapselTestCase(harness.TerminalTestCase):

    def start(self, cols=80, rows=25, **options):
        term = self.terminal(cols, rows)
        term.start("tapsel", **options)
        return term

    def start_prompted(self, cols=80, rows=25, **options):
        """Starts tapsel and waits until it waits for a key after its prompt."""
        term = self.start(cols, rows, **options)
        term.wait_for_text(PROMPT)
        term.wait_key_wait()
        return term

    def assert_restored(self, term):
        self.assertSttyUnchanged(term.stty_before(), term.stty_after())

    def assert_still_waiting(self, term, first_line=PROMPT):
        """Nothing typed, nothing moved, still waiting."""
        time.sleep(harness.SETTLE_TIME)
        self.assertFalse(term.finished(), term.dump())
        self.assertEqual(term.screen_lines()[0], first_line.rstrip(), term.dump())
        self.assertEqual(term.cursor(), (len(first_line) + 1, 1), term.dump())


class Answers(TapselTestCase):

    def test_yes_and_no_in_either_case(self):
        # Several terminal sizes; the echo is the upper-case letter and a line break.
        cases = [("y", 1, "Y", 80, 25), ("Y", 1, "Y", 40, 10), ("n", 2, "N", 132, 50), ("N", 2, "N", 20, 5)]
        for key, code, echo, cols, rows in cases:
            with self.subTest(key=key, size=f"{cols}x{rows}"):
                term = self.start_prompted(cols, rows)
                self.assertEqual(term.screen_lines()[0], PROMPT.rstrip())
                self.assertEqual(term.cursor(), (len(PROMPT) + 1, 1))
                self.assertTrue(raw_mode(term.stty_now()), term.stty_now())
                term.send_text(key)
                self.assertEqual(term.wait_exit(), code)
                lines = term.screen_lines()
                self.assertEqual(lines[0], PROMPT + echo)
                self.assertEqual(lines[1:], [""] * (rows - 1))
                self.assertEqual(term.cursor(), (1, 2))
                self.assert_restored(term)

    def test_prompt_that_fills_the_row_puts_the_echo_on_the_next(self):
        # Six columns: the prompt fills row 1 exactly. tapsel never asks the
        # terminal where the cursor is, so the terminal's own wrap rule holds
        # it in the last column until the echo comes.
        term = self.start_prompted(cols=6, rows=5)
        self.assertEqual(term.screen_lines()[0], PROMPT.rstrip())
        term.send_text("n")
        self.assertEqual(term.wait_exit(), 2)
        self.assertEqual(term.screen_lines()[:3], [PROMPT.rstrip(), "N", ""])
        self.assertEqual(term.cursor(), (1, 3))

    def test_prompt_on_the_bottom_row_scrolls_after_the_echo(self):
        rows = 8
        term = self.terminal(30, rows)
        term.start("sh", "-c", 'printf "top\\r\\n"; i=2; while [ $i -lt %d ]; do printf "\\r\\n"; i=$((i+1)); done; '
                   'exec "$0"' % rows, harness.program_path("tapsel"))
        term.wait_for_text(PROMPT)
        term.wait_key_wait()
        self.assertEqual(term.cursor(), (len(PROMPT) + 1, rows))
        term.send_text("y")
        self.assertEqual(term.wait_exit(), 1)
        lines = term.screen_lines()
        self.assertEqual(lines[rows - 2], PROMPT + "Y")
        self.assertEqual(lines[rows - 1], "")
        self.assertEqual(lines[0], "", "the screen scrolled by one row")
        self.assertEqual(term.cursor(), (1, rows))


class IgnoredKeys(TapselTestCase):

    # Keys by name, as tmux's emulator sends them.
    NAMED = ["x", "Enter", "Space", "Tab", "BSpace", "Escape", "Up", "Down", "Left", "Right", "Home",
             "End", "PageUp", "PageDown", "IC", "DC", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
             "F9", "F10", "F11", "F12", "C-Left", "C-Right", "C-Home", "C-End", "C-PageUp", "C-PageDown",
             "S-Left", "M-Left", "M-x", "C-z", "C-s", "C-q", "C-\\", "C-d", "C-u", "C-@", "1", "j"]

    # Bytes of other terminal families and sequences no key map knows; those
    # ending in y, n, Y or N would answer the prompt if cut short.
    RAW = ["\x1b[7~", "\x1b[8~", "\x1bOd", "\x1b[7^", "\x1b[[A", "\x1b[[E", "\x1b[1;5D", "\x1b[15~",
           "\x1b[99~", "\x1b[200~y\x1b[201~", "\x1b[1;3A", "\x1b[<0;3;4M", "\x1bOA", "\x1b[11~", "\x1b[24;80R",
           "\x1b]0;y\x07", "\x1bPn\x1b\\", "\x1b[0n", "\x1b[?1;2$y", "\x1b[1;2Y", "\x1b[3N", "\x1bON",
           "\x1bOn", "\x1b[[y"]

    def test_other_keys_type_nothing_and_do_not_end_the_wait(self):
        term = self.start_prompted()
        for name in self.NAMED:
            term.send_keys(name)
        for sequence in self.RAW:
            term.send_bytes(sequence)
        # Ctrl+Z, Ctrl+\ and Ctrl+S must neither stop, quit nor freeze output.
        self.assert_still_waiting(term)
        self.assertEqual(term.stops(), (0, 0))
        term.send_text("n")
        self.assertEqual(term.wait_exit(), 2)
        self.assertEqual(term.screen_lines()[:2], [PROMPT + "N", ""])
        self.assert_restored(term)

    def test_cursor_keys_in_application_mode_are_ignored(self):
        # A terminal left in application cursor mode sends SS3 forms.
        term = self.terminal()
        term.start("sh", "-c", 'printf "\\033[?1h"; exec "$0"', harness.program_path("tapsel"))
        term.wait_for_text(PROMPT)
        term.wait_key_wait()
        for name in ["Up", "Down", "Left", "Right", "Home", "End", "F1", "F5"]:
            term.send_keys(name)
        self.assert_still_waiting(term)
        term.send_text("Y")
        self.assertEqual(term.wait_exit(), 1)
        self.assertEqual(term.screen_lines()[0], PROMPT + "Y")

    def test_escape_sequence_split_across_writes(self):
        # The rest of a sequence that comes a little later still belongs to
        # it: "n" and "y" here are final bytes of unknown sequences, not keys.
        term = self.start_prompted()
        for head, tail in [("\x1b[1;5", "n"), ("\x1b", "[y"), ("\x1bO", "y"), ("\x1b[[", "n")]:
            sent = time.monotonic()
            term.send_bytes(head)
            term.send_bytes(tail)
            if time.monotonic() - sent > 0.03:
                self.skipTest("the two writes came too far apart to count as one sequence")
        self.assert_still_waiting(term)
        term.send_text("y")
        self.assertEqual(term.wait_exit(), 1)


class CtrlC(TapselTestCase):

    def test_ctrl_c_shows_caret_c_and_gives_255(self):
        for cols, rows in [(80, 25), (8, 4)]:
            with self.subTest(size=f"{cols}x{rows}"):
                term = self.start_prompted(cols, rows)
                term.send_keys("Left", "x")
                term.send_keys("C-c")
                self.assertEqual(term.wait_exit(), 255)
                self.assertIn(PROMPT + "^C", term.screen().replace("\n", ""))
                self.assertEqual(term.cursor()[0], 1, "a line break follows ^C")
                self.assert_restored(term)

    def test_interrupt_signal_while_waiting_is_a_silent_break(self):
        # A SIGINT from outside is the break the system noticed: no echo.
        term = self.start_prompted()
        term.signal(signal.SIGINT)
        result = term.result()
        self.assertEqual(result.exit_code, 255, result)
        self.assertEqual(term.screen_lines()[:2], [PROMPT.rstrip(), ""])
        self.assert_restored(term)


class TypeAhead(TapselTestCase):

    def test_keys_typed_before_the_prompt_are_dropped(self):
        # Typed while the program is being started: a valid key, an extended
        # key (both its bytes must go) and Ctrl+C.
        for typed in [b"y", b"Y\x1b[15~", b"\x1b[A", b"yyyYYY"]:
            with self.subTest(typed=typed):
                term = self.start(delay=0.5)
                term.ready()
                term.send_bytes(typed)
                if term.started():
                    self.skipTest("the machine is too slow to type ahead in time")
                term.wait_for_text(PROMPT)
                term.wait_key_wait()
                time.sleep(harness.SETTLE_TIME)
                self.assertFalse(term.finished(), term.dump())
                term.send_text("n")
                self.assertEqual(term.wait_exit(), 2)
                self.assertIn(PROMPT + "N", term.screen())
                self.assert_restored(term)


class Redirection(TapselTestCase):

    def test_redirected_output_gets_prompt_and_echo(self):
        for key, code, written in [("y", 1, b"[Y,N] Y\r\n"), ("C-c", 255, b"[Y,N] ^C\r\n")]:
            with self.subTest(key=key):
                output = self.temporary_dir() / "out.txt"
                term = self.start(stdout=output)
                term.wait_until(lambda: output.exists() and output.read_bytes() == PROMPT.encode(),
                                what="the prompt in the file")
                term.wait_key_wait()
                term.send_keys(key)
                self.assertEqual(term.wait_exit(), code)
                self.assertEqual(output.read_bytes(), written)
                self.assertEqual(term.screen_lines(), [""] * term.rows, "nothing on the terminal")
                self.assert_restored(term)

    def test_keys_come_from_the_terminal_not_from_standard_input(self):
        typed = self.temporary_dir() / "in.txt"
        typed.write_bytes(b"yyyy\r\n")
        for stdin in [typed, "/dev/null"]:
            with self.subTest(stdin=str(stdin)):
                term = self.start_prompted(stdin=stdin)
                self.assert_still_waiting(term)
                term.send_text("n")
                self.assertEqual(term.wait_exit(), 2)
                self.assertEqual(term.screen_lines()[0], PROMPT + "N")


class WaysOut(TapselTestCase):

    def test_ending_signals_restore_the_terminal_and_end_by_the_signal(self):
        for signum in [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT]:
            with self.subTest(signal=signum.name):
                term = self.start_prompted()
                self.assertTrue(raw_mode(term.stty_now()))
                term.signal(signum)
                result = term.result()
                self.assertEqual(result.signal, signum, result)
                self.assert_restored(term)

    def test_stop_restores_the_terminal_and_continue_takes_raw_mode_again(self):
        term = self.start_prompted()
        before = term.stty_before()
        term.signal(signal.SIGTSTP)
        term.wait_stops(1)
        self.assertEqual(term.stty_now(), before, "settings while stopped")
        term.signal(signal.SIGCONT)
        term.wait_stops(1, 1)
        term.wait_until(lambda: raw_mode(term.stty_now()), what="raw mode after continue")
        term.wait_key_wait()
        term.send_text("y")
        self.assertEqual(term.wait_exit(), 1)
        self.assertIn(PROMPT + "Y", term.screen())
        self.assert_restored(term)

    def test_stop_and_fg_in_a_job_control_shell(self):
        term = self.terminal()
        term.start_shell()
        directory = self.temporary_dir()
        term.send_text(f"stty -a > {directory}/before; clear\r")
        term.wait_until(lambda: (directory / "before").exists() and term.screen_lines()[0] == "$",
                        what="the shell to be ready")
        term.send_text(term.job_command("tapsel") + "\r")
        term.wait_for_text(PROMPT)
        term.wait_key_wait()
        term.signal(signal.SIGTSTP)
        term.wait_for_text("Stopped")
        term.send_text("fg\r")
        term.wait_until(lambda: raw_mode(term.stty_now()), what="raw mode after fg")
        term.wait_key_wait()
        term.send_text("n")
        term.send_text(f"echo status=$?; stty -a > {directory}/after\r")
        term.wait_for_text("status=2")
        term.wait_until(lambda: (directory / "after").exists() and (directory / "after").stat().st_size > 0,
                        what="stty after the run")
        self.assertEqual((directory / "before").read_text(), (directory / "after").read_text())

    def test_closed_terminal_ends_the_program(self):
        term = self.start_prompted()
        pid = term.pid()
        term.kill_pane()
        term.wait_until(lambda: not process_alive(pid), what="the program to end after the hang-up")


def process_alive(pid):
    try:
        state = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state not in ("Z", "X")


if __name__ == "__main__":
    unittest.main()
