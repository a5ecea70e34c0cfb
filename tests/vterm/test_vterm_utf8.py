"""envask's line in UTF-8 (LANG=C.UTF-8) under libvterm, an xterm-like
emulator that defers the wrap: the screen and the cursor after every key,
with accents, CJK, combining marks and bytes that are no UTF-8, the row-end
rule for wide characters at 80 and 20 columns, masks and limits, and the SET
file's bytes.

vterm_run shows a wide character's second cell as a blank and a combining
mark inside its base's cell. libvterm, like tmux, puts a wide character that
finds only the last cell of a row free on the next row and leaves that cell
blank.
"""

import os
import pathlib
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_vterm import (BACKSPACE, CTRL_LEFT, CTRL_RIGHT, DELETE, END, ENTER, HOME, LEFT, RIGHT,  # noqa: E402
                        ScreenCase, program, run_program)
from cell_widths import characters, shown  # noqa: E402

UTF8 = {"LC_ALL": None, "LC_CTYPE": None, "LANG": "C.UTF-8"}
INSERT = b"\x1b[2~"
ACUTE = "\u0301"


def layout(cols, prompt, text, mask=False):
    """The rows (1-based) of the prompt from the top-left cell and the line
    after it, as vterm_run prints them, and the cursor at every character
    boundary of the line."""
    cells = {}
    index = 0

    def put(view, count):
        nonlocal index
        if count == 2 and index % cols == cols - 1:
            index += 1  # the row's last cell stays blank
        cells[index] = view
        if count == 2:
            cells[index + 1] = " "
        index += count

    def cursor():
        return index % cols + 1, index // cols + 1

    for character in characters(prompt):
        put(*shown(character))
    positions = []
    for character in characters(text):
        view, count = ("*", 1) if mask else shown(character)
        pushed = count == 2 and index % cols == cols - 1
        positions.append(((index + pushed) % cols + 1, (index + pushed) // cols + 1))
        put(view, count)
    positions.append(cursor())
    rows = {}
    for cell, view in cells.items():
        rows.setdefault(cell // cols + 1, [" "] * cols)[cell % cols] = view
    return {row: "".join(line) for row, line in rows.items()}, positions


class Utf8EnvaskCases:
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="utils-vterm-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.output = self.folder / "OUT.BAT"

    def envask(self, prompt, value, keys, *options, feed=b""):
        """Runs envask, typing each key alone and showing the screen after it."""
        env = dict(UTF8)
        env["X"] = value.decode("utf-8", "surrogateescape") if isinstance(value, bytes) else value
        steps = [("show", "0")]
        for number, key in enumerate(keys, 1):
            steps += [key.encode() if isinstance(key, str) else key, ("show", str(number))]
        argv = [program("envask"), "-v", "X", "-f", str(self.output), "-p", prompt, *options]
        return run_program(self.COLS, self.ROWS, argv, steps + [ENTER], env=env, cwd=self.folder, feed=feed)

    def assertWalk(self, run, prompt, states, mask=False, top=1):
        """states[n]: (text, cursor position) after the n-th key (0: at the
        start), the prompt on row `top`."""
        for number, (text, position) in enumerate(states):
            rows, positions = layout(self.COLS, prompt, text, mask)
            rows = {row + top - 1: line for row, line in rows.items()}
            column, row = positions[position]
            self.assertScreen(run.screen(str(number)), rows, (column, row + top - 1), f"after key {number}")

    def test_accents_and_wide_characters(self):
        prompt = "Größe: "
        keys = [HOME, RIGHT, RIGHT, CTRL_RIGHT, RIGHT, LEFT, BACKSPACE, "語", END, BACKSPACE, CTRL_LEFT, DELETE,
                INSERT, "中"]
        run = self.envask(prompt, "Zürich 日本 café", keys)
        start, joined = "Zürich 日本 café", "Zürich語日本 café"
        self.assertWalk(run, prompt, [
            (start, 14), (start, 0), (start, 1), (start, 2), (start, 7), (start, 8), (start, 7),
            ("Zürich日本 café", 6), (joined, 7), (joined, 14), ("Zürich語日本 caf", 13), ("Zürich語日本 caf", 10),
            ("Zürich語日本 af", 10), ("Zürich語日本 af", 10), ("Zürich語日本 中f", 11),
        ])
        self.assertEqual(run.exit_code, 0)
        self.assertFile("Zürich語日本 中f")

    def test_combining_marks_belong_to_their_base(self):
        value = "e" + ACUTE + "te" + ACUTE + "\u0323"
        run = self.envask("> ", value, [LEFT, LEFT, RIGHT, DELETE, "a", "\u0308", HOME, DELETE])
        self.assertWalk(run, "> ", [
            (value, 3), (value, 2), (value, 1), (value, 2), ("e" + ACUTE + "t", 2), ("e" + ACUTE + "ta", 3),
            ("e" + ACUTE + "ta\u0308", 3), ("e" + ACUTE + "ta\u0308", 0), ("ta\u0308", 0),
        ])
        self.assertEqual(run.exit_code, 0)
        self.assertFile("ta\u0308")

    def test_bytes_that_are_no_utf8(self):
        run = self.envask("> ", b"a\xffb\xc3(", [HOME, RIGHT, DELETE, b"\xfe", b"x\xc2\x85y"])
        self.assertWalk(run, "> ", [
            ("a\udcffb\udcc3(", 5), ("a\udcffb\udcc3(", 0), ("a\udcffb\udcc3(", 1), ("ab\udcc3(", 1),
            ("a\udcfeb\udcc3(", 2), ("a\udcfexyb\udcc3(", 4),
        ])
        self.assertEqual(run.exit_code, 0)
        self.assertFile(b"a\xfexyb\xc3(")

    def test_wide_character_at_the_row_end_goes_to_the_next_row(self):
        prompt = "P" * (self.COLS - 6)
        run = self.envask(prompt, "abcde日f", [LEFT, LEFT, LEFT, HOME, "x", BACKSPACE, END, "本"])
        self.assertWalk(run, prompt, [
            ("abcde日f", 7), ("abcde日f", 6), ("abcde日f", 5), ("abcde日f", 4), ("abcde日f", 0),
            ("xabcde日f", 1), ("abcde日f", 0), ("abcde日f", 7), ("abcde日f本", 8),
        ])
        rows, positions = layout(self.COLS, prompt, "abcde日f")
        self.assertEqual(positions[5], (1, 2))
        self.assertEqual(rows[1], prompt + "abcde ")
        self.assertFile("abcde日f本")

    def test_wide_character_pushed_onto_a_new_bottom_row_scrolls(self):
        # The prompt fills the bottom row but six cells; the line's wide
        # character finds only the last cell free, so the line needs a new
        # row and the screen scrolls once.
        prompt = "P" * (self.COLS - 6)
        feed = b"\r\n" * (self.ROWS - 1)
        run = self.envask(prompt, "abcde日f", [LEFT, LEFT, LEFT, HOME, "x", BACKSPACE, END, "本"], feed=feed)
        self.assertWalk(run, prompt, [
            ("abcde日f", 7), ("abcde日f", 6), ("abcde日f", 5), ("abcde日f", 4), ("abcde日f", 0),
            ("xabcde日f", 1), ("abcde日f", 0), ("abcde日f", 7), ("abcde日f本", 8),
        ], top=self.ROWS - 1)
        self.assertFile("abcde日f本")

    def test_mask_limit_upper_case_and_digits(self):
        cases = [
            # options, value, keys, text shown at the end, masked, bytes written
            (["-m"], "old", ["p", "é", "1", "日", ACUTE], "pé1日", True, "pé1日" + ACUTE),
            (["-l", "3"], "é", ["日", "x", "y", ACUTE], "é日x" + ACUTE, False, "é日x" + ACUTE),
            (["-u"], "straße", ["ä", "ж"], "STRAßEÄЖ", False, "STRAßEÄЖ"),
            (["-n"], None, ["١", "5", "x"], "5", False, "5"),
        ]
        for options, value, keys, shown, mask, written in cases:
            with self.subTest(options=options):
                self.output.unlink(missing_ok=True)
                run = self.envask("> ", value, keys, *options)
                rows, positions = layout(self.COLS, "> ", shown, mask)
                self.assertScreen(run.screen(str(len(keys))), rows, positions[-1])
                self.assertEqual(run.exit_code, 0)
                self.assertFile(written)

    def assertFile(self, value):
        written = value if isinstance(value, bytes) else value.encode()
        self.assertEqual(self.output.read_bytes(), b"SET X=" + written + b"\r\n")


class Utf8Envask80x25(Utf8EnvaskCases, ScreenCase):
    COLS = 80
    ROWS = 25


class Utf8Envask20x5(Utf8EnvaskCases, ScreenCase):
    COLS = 20
    ROWS = 5


if __name__ == "__main__":
    unittest.main()

