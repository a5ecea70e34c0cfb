"""envask's line under an xterm-like terminal emulator (libvterm, run in
memory by vterm_run), after every key of an editing script: the screen must
show exactly what the editor's model says, however few bytes the console
sent for the change. On screens of 80x24, 40x10 and 20x3, with ASCII and
mixed ASCII, accented and CJK lines, short ones and ones taller than the
screen, as TERM=xterm and as TERM=vt100 (whose terminals lack insert and
delete character and an absolute column).

The model: the prompt and the line start at column 1 of row 1 and are laid
out by the PC rule (a wide character that finds only the last cell of a
row free goes to the next row); the screen scrolls up once the drawing has
gone past the bottom row, and stays so; the cursor stands on its character,
or at the top-left cell when that character has scrolled away.
"""

import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from cell_widths import width  # noqa: E402
from test_vterm import (BACKSPACE, CTRL_END, CTRL_HOME, CTRL_LEFT, CTRL_RIGHT, DELETE, END, ESC, HOME,  # noqa: E402
                        LEFT, RIGHT, program, run_program)

PROMPT = "> "
CTRL_U = b"\x15"
ENTER = b"\r"
DELIMITERS = " \t;"


class Model:
    """The editor's line and cursor, and the screen it calls for."""

    def __init__(self, columns, rows, value):
        self.columns, self.rows = columns, rows
        self.initial = list(value)
        self.line = list(value)
        self.cursor = len(self.line)
        self.widest = 0      # the most cells the line has covered (the editor blanks up to it)
        self.scrolled = 0
        self.lay_out()

    def places(self):
        """Each character's first cell (0-based, in reading order from the
        top-left cell), and the cell after the last."""
        cell = len(PROMPT)
        places = []
        for character in self.line:
            if width(character) == 2 and cell % self.columns == self.columns - 1:
                cell += 1
            places.append(cell)
            cell += width(character)
        return places + [cell]

    def lay_out(self):
        places = self.places()
        self.widest = max(self.widest, places[-1])
        # Writing up to the widest cell moves the cursor there; past the
        # bottom row the screen scrolls.
        self.scrolled = max(self.scrolled, self.widest // self.columns + 1 - self.rows)

    def word_starts(self):
        return [index for index in range(1, len(self.line))
                if self.line[index - 1] in DELIMITERS and self.line[index] not in DELIMITERS]

    def key(self, key):
        line, cursor = self.line, self.cursor
        if key == HOME:
            self.cursor = 0
        elif key == END:
            self.cursor = len(line)
        elif key == LEFT:
            self.cursor = max(0, cursor - 1)
        elif key == RIGHT:
            self.cursor = min(len(line), cursor + 1)
        elif key == CTRL_LEFT:
            self.cursor = max([0] + [start for start in self.word_starts() if start < cursor])
        elif key == CTRL_RIGHT:
            self.cursor = min([len(line)] + [start for start in self.word_starts() if start > cursor])
        elif key == DELETE:
            del line[cursor:cursor + 1]
        elif key == BACKSPACE:
            if cursor > 0:
                del line[cursor - 1]
                self.cursor -= 1
        elif key == CTRL_END:
            del line[cursor:]
        elif key == CTRL_HOME:
            del line[:cursor]
            self.cursor = 0
        elif key == ESC:
            self.line, self.cursor = [], 0
        elif key == CTRL_U:
            self.line = list(self.initial)
            self.cursor = len(self.line)
        else:
            for character in key.decode():
                self.line.insert(self.cursor, character)
                self.cursor += 1
        self.lay_out()

    def screen(self):
        """The rows as text, and the cursor (column, row)."""
        cells = {}
        for index, character in enumerate(PROMPT):
            cells[index] = character
        places = self.places()
        for character, cell in zip(self.line, places):
            cells[cell] = character
            if width(character) == 2:
                cells[cell + 1] = " "  # vterm_run shows the right half of a wide character as a blank
        top = self.scrolled * self.columns
        rows = []
        for row in range(self.rows):
            text = ""
            for column in range(self.columns):
                cell = top + row * self.columns + column
                text += cells.get(cell, " ")
            rows.append(text)
        at = places[self.cursor] - top
        cursor = (1, 1) if at < 0 else (at % self.columns + 1, at // self.columns + 1)
        return rows, cursor


def script(text, tall):
    """Keys that take the cursor across row ends and change the line in the
    middle, at its end and as a whole. On a line taller than the screen they
    stay in its last rows, which are on the screen."""
    piece = ("語X" if any(width(character) == 2 for character in text) else "XY").encode()
    if tall:
        return ([LEFT] * 7 + [piece, DELETE, BACKSPACE, CTRL_LEFT, CTRL_RIGHT, b"Z", LEFT, LEFT, END, b"e", b"f",
                BACKSPACE, CTRL_LEFT, CTRL_LEFT, CTRL_END, b"tail", LEFT, LEFT, LEFT, piece, END])
    return ([HOME] + [RIGHT] * 7 + [piece, DELETE, BACKSPACE, CTRL_RIGHT, CTRL_RIGHT, b"Z", LEFT, LEFT,
            CTRL_LEFT, END, b"e", b"f", BACKSPACE, HOME, CTRL_RIGHT, CTRL_END, b"tail", CTRL_U, LEFT, CTRL_HOME,
            ESC, b"new", CTRL_U])


ASCII = "alpha beta;gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho "
MIXED = "abc éàü 日本語 中文字 déjà vu 漢字表 über "


class EditingAfterEveryKey(unittest.TestCase):

    def check(self, columns, rows, value, term, tall):
        model = Model(columns, rows, value)
        keys = script(value, tall)
        steps = [("show", "0")]
        for number, key in enumerate(keys, 1):
            steps += [key, ("show", str(number))]
        steps.append(ENTER)
        with tempfile.TemporaryDirectory() as folder:
            answer = pathlib.Path(folder) / "a.bat"
            run = run_program(columns, rows, [program("envask"), "-v", "X", "-f", str(answer), "-p", PROMPT], steps,
                              env={"X": value, "TERM": term, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None})
            for number in range(len(keys) + 1):
                if number > 0:
                    model.key(keys[number - 1])
                shown = run.screen(str(number))
                rows_wanted, cursor = model.screen()
                what = f"{columns}x{rows} {term}, after key {number} ({keys[number - 1]!r})" if number else \
                    f"{columns}x{rows} {term}, at the start"
                self.assertEqual(shown.rows, rows_wanted, f"{what}\n{shown}")
                self.assertEqual(shown.cursor, cursor, f"{what}\n{shown}")
            self.assertEqual(run.exit_code, 0)
            self.assertEqual(answer.read_bytes().decode(), "SET X=" + "".join(model.line) + "\r\n")

    def test_every_size_text_and_terminal(self):
        for columns, rows in ((80, 24), (40, 10), (20, 3)):
            for name, text in (("ascii", ASCII), ("mixed", MIXED)):
                for tall in (False, True):
                    # A tall line takes about one and a half screens, where
                    # envask's longest line allows.
                    length = min(3 * columns * rows // 2, 2000) if tall else min(len(text), columns + columns // 2)
                    value = (text * (length // len(text) + 1))[:length]
                    while len(value.encode()) > 2000:  # the line holds 2048 bytes
                        value = value[:-1]
                    for term in ("xterm", "vt100"):
                        with self.subTest(size=f"{columns}x{rows}", text=name, tall=tall, term=term):
                            self.check(columns, rows, value, term, tall)


if __name__ == "__main__":
    unittest.main()
