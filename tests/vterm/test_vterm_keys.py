"""Keys as an xterm-like terminal (libvterm, through vterm_run) sends them:
every key counts, in order, also right after Esc (vterm_run types each step
in one write, as a terminal multiplexer sends a key typed within its wait
after an Esc), Enter comes from a line feed (Ctrl+J) and from ESC O M (the
keypad's Enter in application mode) too, and a paste that ends in a stray
ESC still ends. The screen and cursor after each step, at 80x24, 40x10 and
20x3."""

import os
import pathlib
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_vterm import ENTER, ESC, LEFT, ScreenCase, program, run_program  # noqa: E402

PROMPT = "V> "
TAPSEL_PROMPT = "[Y,N] "
ALT_LEFT = b"\x1b[1;3D"
LINE_FEED = b"\n"
KEYPAD_ENTER = b"\x1bOM"


class KeyCases:
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="utils-vterm-keys-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.output = self.folder / "OUT.BAT"

    def envask(self, value, steps):
        self.output.unlink(missing_ok=True)
        argv = [program("envask"), "-v", "X", "-f", str(self.output), "-p", PROMPT]
        return run_program(self.COLS, self.ROWS, argv, steps, env={"X": value}, cwd=self.folder)

    def tapsel(self, arguments, steps):
        return run_program(self.COLS, self.ROWS, [program("tapsel"), *arguments], steps)

    def answer(self):
        return self.output.read_bytes() if self.output.exists() else None

    def test_envask_takes_every_key_after_esc(self):
        cases = [
            (ESC + b"xy", "xy"),
            (ESC + ESC + LEFT + b"ab", "ab"),
            (ALT_LEFT + b"q", "q"),
            (ESC + b"]x", "]x"),
            (ESC + b"]0;title\x07", "hello"),
        ]
        for keys, line in cases:
            with self.subTest(keys=keys):
                run = self.envask("hello", [keys, ("show", "typed"), ENTER])
                self.assertScreen(run.screen("typed"), {1: PROMPT + line}, (len(PROMPT + line) + 1, 1))
                self.assertEqual(run.exit_code, 0)
                self.assertEqual(self.answer(), b"SET X=" + line.encode() + b"\r\n")

    def test_alt_enter_clears_and_confirms_the_empty_line(self):
        run = self.envask("hello", [ESC + ENTER])
        self.assertScreen(run.screen("end"), {1: PROMPT}, (1, 2))
        self.assertEqual(run.exit_code, 2)
        self.assertIsNone(self.answer())

    def test_tapsel_takes_the_key_after_esc(self):
        for keys, echo, code in [(ESC + b"y", "Y", 1), (ESC + ESC + LEFT + b"n", "N", 2), (b"\x1b[1;3Ay", "Y", 1)]:
            with self.subTest(keys=keys):
                run = self.tapsel([], [keys])
                self.assertScreen(run.screen("end"), {1: TAPSEL_PROMPT + echo}, (1, 2))
                self.assertEqual(run.exit_code, code)


    def test_line_feed_and_keypad_enter_confirm(self):
        for key in (LINE_FEED, KEYPAD_ENTER, ESC + b"x" + LINE_FEED):
            with self.subTest(key=key):
                run = self.envask("abc", [key])
                line = "x" if key.startswith(ESC + b"x") else "abc"
                self.assertScreen(run.screen("end"), {1: PROMPT + line}, (1, 2))
                self.assertEqual(run.exit_code, 0)
                self.assertEqual(self.answer(), b"SET X=" + line.encode() + b"\r\n")

    def test_line_feed_and_keypad_enter_take_the_default_key(self):
        for key in (LINE_FEED, KEYPAD_ENTER):
            with self.subTest(key=key):
                run = self.tapsel(["-d", "N"], [key])
                self.assertScreen(run.screen("end"), {1: TAPSEL_PROMPT + "N"}, (1, 2))
                self.assertEqual(run.exit_code, 2)
        run = self.tapsel([], [LINE_FEED, KEYPAD_ENTER, ("show", "ignored"), b"y"])
        self.assertScreen(run.screen("ignored"), {1: TAPSEL_PROMPT}, (len(TAPSEL_PROMPT) + 1, 1))
        self.assertEqual(run.exit_code, 1)


    def test_a_paste_that_ends_in_a_stray_escape_still_ends(self):
        run = self.envask("x", [("paste", b"ab" + ESC), ("show", "pasted"), ENTER])
        self.assertScreen(run.screen("pasted"), {1: PROMPT + "xab"}, (len(PROMPT) + 4, 1))
        self.assertEqual(run.exit_code, 0)
        self.assertEqual(self.answer(), b"SET X=xab\r\n")
        run = self.tapsel([], [("paste", b"y" + ESC), ("show", "pasted"), b"n"])
        self.assertScreen(run.screen("pasted"), {1: TAPSEL_PROMPT}, (len(TAPSEL_PROMPT) + 1, 1))
        self.assertEqual(run.exit_code, 2)


class Keys80x24(KeyCases, ScreenCase):
    COLS = 80
    ROWS = 24


class Keys40x10(KeyCases, ScreenCase):
    COLS = 40
    ROWS = 10


class Keys20x3(KeyCases, ScreenCase):
    COLS = 20
    ROWS = 3


if __name__ == "__main__":
    unittest.main()
