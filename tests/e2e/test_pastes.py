"""Pasted text and input that no key sends, in a real terminal (tmux): a
paste is typed text that never confirms the line or answers the prompt, the
terminal's paste mode is left off, and mouse reports and terminal replies
change nothing."""

import os
import shlex
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = "Say> "
TAPSEL_PROMPT = "[Y,N] "
ESC = "\x1b"
PASTE_ON = b"\x1b[?2004h"
PASTE_OFF = b"\x1b[?2004l"

# What terminals send that is no key: mouse reports (X10, also with positions
# beyond 95, SGR press and release, urxvt), replies to queries (colours, a
# DCS status string, the emulator's name, a graphics APC, a cursor report that
# came late), a focus event and an over-long sequence.
NO_KEYS = [
    ESC + "[M !!", b"\x1b[M#\xfa\xfa", ESC + "[<0;12;5M", ESC + "[<0;12;5m", ESC + "[32;10;5M",
    ESC + "]11;rgb:0000/0000/0000\x07", ESC + "]10;rgb:ffff/ffff/ffff" + ESC + "\\",
    ESC + "P1$r0m" + ESC + "\\", ESC + "P>|tmux 3.3a" + ESC + "\\", ESC + "_Gi=1;OK" + ESC + "\\",
    ESC + "[24;1R", ESC + "[I", ESC + "[O", ESC + "[" + "1;" * 60 + "2y",
]


def send_all(term, pieces):
    for piece in pieces:
        term.send_bytes(piece)


class PasteTestCase(harness.TerminalTestCase):

    def setUp(self):
        self.folder = self.temporary_dir()

    def envask_then_cat(self, value="", *options):
        """envask editing X (starting as `value`) into OUT.BAT, and then, in
        the same terminal, `cat -v`, which shows whatever input is left over
        and any paste markers the terminal still sends."""
        term = self.terminal()
        envask = shlex.join([harness.program_path("envask"), "-v", "X", "-f", "OUT.BAT", "-p", PROMPT, *options])
        term.start("sh", "-c", f'{envask}; echo "exit $?"; exec cat -v', env={"X": value}, cwd=self.folder)
        term.wait_for_text(PROMPT.rstrip())
        time.sleep(harness.SETTLE_TIME)  # the shell's child is the one that waits
        return term

    def tapsel_then_cat(self, *options, prompt=TAPSEL_PROMPT):
        term = self.terminal()
        tapsel = shlex.join([harness.program_path("tapsel"), *options])
        term.start("sh", "-c", f'{tapsel}; echo "exit $?"; exec cat -v', cwd=self.folder)
        term.wait_for_text(prompt.rstrip())
        time.sleep(harness.SETTLE_TIME)
        return term

    def answer(self):
        return (self.folder / "OUT.BAT").read_bytes()

    def assert_line(self, term, text, what):
        term.wait_for_screen(lambda lines: lines[0] == PROMPT + text, what=f"{what}: {text!r}")

    def assert_no_markers_after_exit(self, term):
        """Paste mode is off again: a paste now reaches cat as it is."""
        term.paste("after\n")
        term.wait_for_text("after")
        time.sleep(harness.SETTLE_TIME)
        self.assertNotIn("[200~", term.screen(), term.dump())
        self.assertNotIn("[201~", term.screen(), term.dump())


class EnvaskPastes(PasteTestCase):

    def test_multi_line_paste_is_one_line_never_confirmed(self):
        term = self.envask_then_cat("x=")
        term.paste("one\ntwo\tthree\r\nfour\n\n")
        self.assert_line(term, "x=one two three four", "the paste, line breaks and tab as spaces")
        time.sleep(harness.SETTLE_TIME)
        self.assertNotIn("exit", term.screen(), "the paste confirmed the line")
        term.send_text("!")
        self.assert_line(term, "x=one two three four!", "typing goes on after the paste")
        term.send_keys("Enter")
        term.wait_for_text("exit 0")
        self.assertEqual(self.answer(), b"SET X=x=one two three four!\r\n")
        # Nothing of the paste is left over for the next program.
        time.sleep(harness.SETTLE_TIME)
        lines = term.screen_lines()
        self.assertEqual(lines[lines.index("exit 0") + 1:], [""] * (len(lines) - lines.index("exit 0") - 1),
                         term.dump())
        self.assert_no_markers_after_exit(term)

    def test_paste_follows_the_line_rules(self):
        for options, pasted, shown, written in [
            (["-u"], "abc\n", "ABC", b"ABC"),
            (["-n"], "12a3\n", "123", b"123"),
            (["-l", "5"], "abcdefgh", "abcde", b"abcde"),
            (["-m"], "secret\n", "******", b"secret"),
            ([], "caf\u00e9 \u4e2d\n", "caf\u00e9 \u4e2d", "caf\u00e9 \u4e2d".encode()),
            ([], "a\x1b[31mb\x07c", "abc", b"abc"),
        ]:
            with self.subTest(options=options, pasted=pasted):
                term = self.envask_then_cat("", *options)
                term.paste(pasted)
                self.assert_line(term, shown, "the paste")
                term.send_keys("Enter")
                term.wait_for_text("exit 0")
                self.assertEqual(self.answer(), b"SET X=" + written + b"\r\n")

    def test_paste_of_only_line_breaks_changes_nothing(self):
        term = self.envask_then_cat("kept")
        term.paste("\n\r\n\n")
        time.sleep(harness.SETTLE_TIME)
        self.assertEqual(term.screen_lines()[0], PROMPT + "kept")
        self.assertNotIn("exit", term.screen())
        term.send_keys("Enter")
        term.wait_for_text("exit 0")
        self.assertEqual(self.answer(), b"SET X=kept\r\n")

    def test_ctrl_c_ends_the_edit_after_a_paste(self):
        term = self.envask_then_cat("old")
        term.paste("new\n")
        self.assert_line(term, "oldnew", "the paste")
        term.send_keys("C-c")
        term.wait_for_text("exit 1")
        self.assert_no_markers_after_exit(term)

    def test_a_paste_that_ends_in_a_stray_escape_still_ends(self):
        # Its end marker follows an ESC, the head of a sequence or of a
        # string: Enter after it still confirms.
        for tail in [ESC, ESC + "[", ESC + "[1;", ESC + "O", ESC + "]", ESC + "P1"]:
            with self.subTest(tail=tail):
                term = self.envask_then_cat("x")
                term.paste("abc" + tail)
                time.sleep(harness.SETTLE_TIME)
                term.send_keys("Enter")
                term.wait_for_text("exit 0")
                written = self.answer()
                self.assertTrue(written.startswith(b"SET X=xabc"), written)
                self.assertNotIn(b"\x1b", written)

    def test_a_large_paste_fills_the_line_and_the_rest_is_dropped(self):
        # 1 MiB, far beyond the line's 2040 characters; Enter right behind it.
        text = ("abcdefghijklmnopqrstuvwxyz0123456789" * 30000)[:1 << 20]
        term = self.envask_then_cat("")
        self.load_paste(term, text)
        term.send_keys("Enter")
        term.wait_for_text("exit 0", timeout=60)
        self.assertEqual(self.answer(), b"SET X=" + text[:2040].encode() + b"\r\n")

    def test_ctrl_c_behind_a_large_paste_cancels(self):
        term = self.envask_then_cat("kept")
        self.load_paste(term, "x" * (512 * 1024))
        term.send_keys("C-c")
        term.wait_for_text("exit 1", timeout=60)
        self.assertFalse((self.folder / "OUT.BAT").exists())
        self.assert_no_markers_after_exit(term)

    def load_paste(self, term, text):
        """Pastes text too long for a command's argument, from a file."""
        source = self.folder / "paste.txt"
        source.write_text(text)
        term.tmux("load-buffer", "-b", "e2e-large", str(source))
        term.tmux("paste-buffer", "-d", "-r", "-p", "-b", "e2e-large", "-t", term.target)

    def test_without_paste_marking_a_paste_is_typed(self):
        # A terminal without bracketed paste sends the text as keys, as
        # before: its Enter confirms the line.
        term = self.envask_then_cat("")
        term.paste("ab\rcd", brackets=False)
        term.wait_for_text("exit 0")
        self.assertEqual(self.answer(), b"SET X=ab\r\n")


class TapselPastes(PasteTestCase):

    def test_a_paste_is_never_an_answer(self):
        term = self.tapsel_then_cat()
        for pasted in ["y", "n\n", "Y\r", "yes please\n"]:
            term.paste(pasted)
        time.sleep(harness.SETTLE_TIME)
        self.assertNotIn("exit", term.screen(), term.dump())
        self.assertEqual(term.screen_lines()[0], TAPSEL_PROMPT.rstrip())
        term.send_text("n")
        term.wait_for_text("exit 2")
        self.assertEqual(term.screen_lines()[:2], [TAPSEL_PROMPT + "N", "exit 2"])
        self.assert_no_markers_after_exit(term)

    def test_keys_count_after_a_paste_that_ends_in_a_stray_escape(self):
        term = self.tapsel_then_cat()
        term.paste("y" + ESC)
        time.sleep(harness.SETTLE_TIME)
        self.assertNotIn("exit", term.screen(), term.dump())
        term.send_text("n")
        term.wait_for_text("exit 2")
        self.assertEqual(term.screen_lines()[0], TAPSEL_PROMPT + "N")


def paste_mode(output):
    """Whether the output leaves bracketed paste on (None: never switched)."""
    on, off = output.rfind(PASTE_ON), output.rfind(PASTE_OFF)
    return None if on == off == -1 else on > off


class PasteModeSwitches(PasteTestCase):
    """Bracketed paste is on while keys are read, and off on every way out;
    the switches go to the terminal, whatever standard output is."""

    def started(self, program, *arguments, **options):
        term = self.terminal()
        term.start(program, *arguments, cwd=self.folder, **options)
        term.wait_for_text((PROMPT if program == "envask" else TAPSEL_PROMPT).rstrip())
        term.wait_key_wait()
        term.record_output()
        return term

    def wait_mode(self, term, on, what):
        term.wait_until(lambda: paste_mode(term.recorded_output()) is on, what=f"paste mode {on} {what}")

    def test_off_while_stopped_on_again_after_continue_off_at_the_end(self):
        for program, arguments, key, code in [("envask", ["-v", "X", "-f", "OUT.BAT", "-p", PROMPT], "\r", 2),
                                              ("tapsel", [], "y", 1)]:
            with self.subTest(program=program):
                term = self.started(program, *arguments)
                term.signal(signal.SIGTSTP)
                term.wait_stops(1)
                self.wait_mode(term, False, "while stopped")
                term.signal(signal.SIGCONT)
                term.wait_stops(1, 1)
                self.wait_mode(term, True, "after continue")
                term.wait_key_wait()
                term.send_text(key)
                self.assertEqual(term.wait_exit(), code)
                self.wait_mode(term, False, "after the end")

    def test_off_when_a_signal_ends_the_run(self):
        for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGUSR1, signal.SIGALRM):
            with self.subTest(signal=signum.name):
                term = self.started("envask", "-v", "X", "-f", "OUT.BAT", "-p", PROMPT)
                term.signal(signum)
                self.assertEqual(term.result().signal, signum)
                self.wait_mode(term, False, "after the signal")

    def test_off_after_ctrl_c(self):
        for program, arguments, code in [("envask", ["-v", "X", "-f", "OUT.BAT", "-p", PROMPT], 1),
                                         ("tapsel", [], 255)]:
            with self.subTest(program=program):
                term = self.started(program, *arguments)
                term.send_keys("C-c")
                self.assertEqual(term.wait_exit(), code)
                self.wait_mode(term, False, "after Ctrl+C")

    def test_switches_never_go_into_redirected_output(self):
        for program, arguments, key in [("envask", ["-v", "X", "-f", "OUT.BAT", "-p", PROMPT], "\r"),
                                        ("tapsel", [], "y")]:
            with self.subTest(program=program):
                output = self.folder / f"{program}.out"
                term = self.terminal()
                term.start(program, *arguments, stdout=output, cwd=self.folder)
                # envask draws on the terminal itself, tapsel writes its prompt to the file
                term.wait_until(lambda: (output.exists() and output.stat().st_size > 0) or PROMPT.rstrip() in term.screen(),
                                what="the prompt")
                term.wait_key_wait()
                term.paste("pasted")
                term.send_text(key)
                term.wait_exit()
                self.assertNotIn(b"2004", output.read_bytes())


class WhatNoKeySends(PasteTestCase):

    def test_envask_line_is_left_alone(self):
        term = self.envask_then_cat("abc")
        send_all(term, NO_KEYS)
        time.sleep(harness.SETTLE_TIME)
        self.assertEqual(term.screen_lines()[:2], [PROMPT + "abc", ""], term.dump())
        self.assertEqual(term.cursor(), (len(PROMPT) + 4, 1))
        term.send_text("d")
        self.assert_line(term, "abcd", "typing after the stream")
        term.send_keys("Enter")
        term.wait_for_text("exit 0")
        self.assertEqual(self.answer(), b"SET X=abcd\r\n")

    def test_tapsel_picks_no_key(self):
        # Each of these ends in a byte that is a valid key when typed alone.
        term = self.tapsel_then_cat("-k", "YNMR~", prompt="[Y,N,M,R,~] ")
        send_all(term, NO_KEYS)
        time.sleep(harness.SETTLE_TIME)
        self.assertNotIn("exit", term.screen(), term.dump())
        term.send_text("N")
        term.wait_for_text("exit 2")

    def test_ctrl_c_right_after_esc_counts(self):
        term = self.envask_then_cat("abc")
        term.send_bytes(ESC + "\x03")
        term.wait_for_text("exit 1")


if __name__ == "__main__":
    unittest.main()
