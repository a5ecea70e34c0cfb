"""tapsel and envask under a second terminal emulator, an xterm-like one
(libvterm, run in memory by vterm_run), so that the wrap after the last
column, the scroll and the cursor moves across row ends are shown to hold on
a terminal that defers the wrap the way xterm does, not only under tmux.

Every expected screen follows the PC rule: a character fills the cursor's
cell and moves the cursor on, to column 1 of the next row after the last
column, and the screen scrolls up after the bottom-right cell. Rows not named
in an expectation must be blank, so stray characters show too.

vterm_run types each group of keys only once the program waits for a key
(keys typed while the program still drops type-ahead would be lost) and
shows the screen only once the program has read them and waits again.
"""

import os
import pathlib
import shutil
import string
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))
from programs import program_path as program  # noqa: E402

RUN_LIMIT = 120  # seconds for one whole run; a run normally takes well under one

from editor_model import (BACKSPACE, CTRL_END, CTRL_HOME, CTRL_LEFT, CTRL_RIGHT, DELETE, END, ENTER,  # noqa: E402
                          ESC, HOME, LEFT, RIGHT)

CTRL_C = b"\x03"

KEY_NAMES = {HOME: "Home", END: "End", LEFT: "Left", RIGHT: "Right", CTRL_LEFT: "Ctrl+Left",
             CTRL_RIGHT: "Ctrl+Right", CTRL_HOME: "Ctrl+Home", CTRL_END: "Ctrl+End", DELETE: "Delete",
             BACKSPACE: "Backspace", ENTER: "Enter", CTRL_C: "Ctrl+C", ESC: "Esc"}

# Distinct characters, so that a shifted or lost one shows.
ALPHABET = string.ascii_letters + string.digits


def pattern(length):
    return "".join(ALPHABET[index % len(ALPHABET)] for index in range(length))


class Screen:
    def __init__(self, label, cursor, rows):
        self.label = label
        self.cursor = cursor
        self.rows = rows

    def __str__(self):
        framed = "\n".join(f"{number:2} |{row}|" for number, row in enumerate(self.rows, 1))
        return f"screen {self.label!r}, cursor {self.cursor}:\n{framed}"


class Run:
    """What vterm_run printed: the screens by label, and how the program ended."""

    def __init__(self, output):
        self.output = output
        self.screens = {}
        self.errors = []
        self.exit_code = None
        self.signal = None
        lines = output.split("\n")
        index = 0
        while index < len(lines):
            line = lines[index]
            index += 1
            if line.startswith("screen "):
                column, row = (int(number) for number in lines[index].split()[1:3])
                index += 1
                rows = []
                while index < len(lines) and lines[index].startswith("|"):
                    rows.append(lines[index][1:-1])
                    index += 1
                self.screens[line[len("screen "):]] = Screen(line[len("screen "):], (column, row), rows)
            elif line.startswith("exit "):
                self.exit_code = int(line.split()[1])
            elif line.startswith("signal "):
                self.signal = int(line.split()[1])
            elif line.startswith("error "):
                self.errors.append(line)

    def screen(self, label):
        if label not in self.screens:
            raise AssertionError(f"no screen {label!r} in:\n{self.output}")
        return self.screens[label]


def run_program(cols, rows, argv, steps, env=None, feed=b"", cwd=None):
    """Runs argv under vterm_run on a COLS x ROWS screen.

    `feed`: bytes on the screen before the program starts (they place the
    cursor). `steps`: bytes to type, ("paste", bytes) to paste them, or
    ("show", label) to record the screen.
    """
    script = []
    if feed:
        script.append(f"feed {feed.hex()}")
    for step in steps:
        if isinstance(step, tuple) and step[0] == "paste":
            script.append(f"paste {step[1].hex()}")
        elif isinstance(step, tuple):
            script.append(f"show {step[1]}")
        else:
            script.append(f"keys {step.hex()}")
    environment = {key: value for key, value in os.environ.items() if key not in (env or {})}
    environment.update({key: value for key, value in (env or {}).items() if value is not None})
    completed = subprocess.run(
        [program("vterm_run"), str(cols), str(rows), "-", "--", *argv],
        input="\n".join(script) + "\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        text=True, errors="surrogateescape", env=environment, cwd=cwd, timeout=RUN_LIMIT)
    if completed.returncode != 0:
        raise AssertionError(f"vterm_run failed ({completed.returncode}): {completed.stderr}\n{completed.stdout}")
    run = Run(completed.stdout)
    if run.errors:
        raise AssertionError(f"vterm_run: {run.errors}\n{completed.stdout}")
    return run


def walk(keys):
    """Steps that type each key alone and show the screen after it, as "1", "2", ..."""
    steps = []
    for number, key in enumerate(keys, 1):
        steps += [key, ("show", str(number))]
    return steps


class ScreenCase(unittest.TestCase):
    COLS = 80
    ROWS = 25

    def assertScreen(self, screen, rows, cursor, what=""):
        """Each row named in `rows` (1-based) reads as given, blanks after it;
        every other row is blank; the cursor is at `cursor` (column, row)."""
        expected = [rows.get(number, "").ljust(self.COLS) for number in range(1, self.ROWS + 1)]
        message = f"{what}\n{screen}"
        self.assertEqual(len(screen.rows), self.ROWS, message)
        for number, (seen, wanted) in enumerate(zip(screen.rows, expected), 1):
            self.assertEqual(seen, wanted, f"row {number}: {message}")
        self.assertEqual(screen.cursor, cursor, f"cursor: {message}")


# ---------------------------------------------------------------- tapsel

class TapselCases:
    """tapsel's prompt, echo and exit code on a COLS x ROWS screen."""

    def tapsel(self, arguments, steps, feed=b""):
        return run_program(self.COLS, self.ROWS, [program("tapsel"), *arguments], steps, feed=feed)

    def test_default_prompt_echo_and_exit_code(self):
        cases = [
            (b"y", "Y", 1),
            (b"N", "N", 2),
            (CTRL_C, "^C", 255),
        ]
        for key, echo, code in cases:
            with self.subTest(key=key):
                # Keys that are not in the list, a cursor key among them, leave
                # the prompt as it is.
                run = self.tapsel([], [("show", "prompt"), b"x", LEFT, b"\r", ("show", "ignored"), key])
                self.assertScreen(run.screen("prompt"), {1: "[Y,N] "}, (7, 1))
                self.assertScreen(run.screen("ignored"), {1: "[Y,N] "}, (7, 1))
                self.assertScreen(run.screen("end"), {1: "[Y,N] " + echo}, (1, 2))
                self.assertEqual(run.exit_code, code)

    # tapsel never asks the terminal where the cursor is, so it cannot follow
    # the PC's wrap: the terminal holds the cursor in the last column after a
    # prompt that fills the row, and the echo wraps by the terminal's rule.
    def test_prompt_that_fills_the_row_puts_the_echo_on_the_next_row(self):
        prompt = "P" * (self.COLS - len(" [Y,N] "))
        full = prompt + " [Y,N] "
        self.assertEqual(len(full), self.COLS)
        run = self.tapsel(["-p", prompt], [("show", "prompt"), b"n"], feed=b"\r\n")
        self.assertScreen(run.screen("prompt"), {2: full}, (self.COLS, 2))
        self.assertScreen(run.screen("end"), {2: full, 3: "N"}, (1, 4))
        self.assertEqual(run.exit_code, 2)

    def test_prompt_that_fills_the_bottom_row_scrolls(self):
        prompt = "P" * (self.COLS - len(" [Y,N] "))
        full = prompt + " [Y,N] "
        above = "earlier output"
        feed = b"\r\n" * (self.ROWS - 2) + above.encode() + b"\r\n"
        run = self.tapsel(["-p", prompt], [("show", "prompt"), b"y"], feed=feed)
        # The screen scrolls when the echo comes, not before.
        self.assertScreen(run.screen("prompt"), {self.ROWS - 1: above, self.ROWS: full}, (self.COLS, self.ROWS))
        self.assertScreen(run.screen("end"), {self.ROWS - 3: above, self.ROWS - 2: full, self.ROWS - 1: "Y"},
                          (1, self.ROWS))
        self.assertEqual(run.exit_code, 1)

    def test_prompt_one_longer_than_the_row_wraps(self):
        prompt = "P" * (self.COLS - len(" [Y,N] ") + 1)
        full = prompt + " [Y,N] "
        run = self.tapsel(["-p", prompt], [("show", "prompt"), CTRL_C])
        self.assertScreen(run.screen("prompt"), {1: full[:self.COLS], 2: full[self.COLS:]}, (2, 2))
        self.assertScreen(run.screen("end"), {1: full[:self.COLS], 2: " ^C"}, (1, 3))
        self.assertEqual(run.exit_code, 255)

    def test_echo_in_the_last_column(self):
        # The prompt stops one cell short of the edge: the echo fills the last
        # cell, and the line break after it goes to the next row, as after a
        # bare C program's echo.
        prompt = "P" * (self.COLS - len(" [Y,N] ") - 1)
        full = prompt + " [Y,N] "
        run = self.tapsel(["-p", prompt], [("show", "prompt"), b"y"])
        self.assertScreen(run.screen("prompt"), {1: full}, (self.COLS, 1))
        self.assertScreen(run.screen("end"), {1: full + "Y"}, (1, 2))
        self.assertEqual(run.exit_code, 1)

    def test_a_paste_is_no_answer(self):
        run = self.tapsel([], [("paste", b"y\r"), ("show", "pasted"), b"n"])
        self.assertScreen(run.screen("pasted"), {1: "[Y,N] "}, (7, 1))
        self.assertScreen(run.screen("end"), {1: "[Y,N] N"}, (1, 2))
        self.assertEqual(run.exit_code, 2)

    def test_keys_beyond_ascii(self):
        # vterm_run shows a wide character's second cell as a blank.
        utf8 = {"LC_ALL": None, "LC_CTYPE": None, "LANG": "C.UTF-8"}
        cases = [
            (["-k", "äöü"], "[Ä,Ö,Ü] ", 9, ["ü".encode()], "Ü", 3),
            (["-k", "ÄÖÜ", "-s"], "[Ä,Ö,Ü] ", 9, ["ü".encode(), "Ö".encode()], "Ö", 2),
            (["-k", "日本"], "[日 ,本 ] ", 9, ["x".encode(), "本".encode()], "本 ", 2),
        ]
        for arguments, prompt, column, keys, echo, code in cases:
            with self.subTest(arguments=arguments):
                steps = [("show", "prompt")]
                for key in keys:
                    steps += [key]
                run = run_program(self.COLS, self.ROWS, [program("tapsel"), *arguments], steps, env=utf8)
                self.assertScreen(run.screen("prompt"), {1: prompt}, (column, 1))
                self.assertScreen(run.screen("end"), {1: prompt + echo}, (1, 2))
                self.assertEqual(run.exit_code, code)


class Tapsel80x25(TapselCases, ScreenCase):
    COLS = 80
    ROWS = 25


class Tapsel20x5(TapselCases, ScreenCase):
    COLS = 20
    ROWS = 5


# ---------------------------------------------------------------- envask

class EnvaskCases:
    """envask's line on a COLS x ROWS screen. The prompt, after `start_row` - 1
    line breaks of earlier output, places the line: it is start_column - 1
    characters long."""

    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="utils-vterm-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.output = self.folder / "OUT.BAT"

    def envask(self, value, start_column, start_row, steps, *options):
        self.start = (start_column, start_row)
        self.prompt = "P" * (start_column - 1)
        env = {"X": value}  # None: X is not set
        argv = [program("envask"), "-v", "X", "-f", str(self.output), "-p", self.prompt, *options]
        return run_program(self.COLS, self.ROWS, argv, [("show", "start"), *steps], env=env,
                           feed=b"\r\n" * (start_row - 1), cwd=self.folder)

    def cell(self, position, scrolled=0):
        """The screen cell of a 1-based position of the line, after `scrolled` rows of scroll."""
        column, row = self.start
        index = (row - 1) * self.COLS + (column - 1) + (position - 1)
        return index % self.COLS + 1, index // self.COLS + 1 - scrolled

    def line_rows(self, text, scrolled=0):
        """The rows that show the prompt and then `text` from the line's start."""
        column, row = self.start
        shown = self.prompt + text
        rows = {}
        for offset in range(0, max(len(shown), 1), self.COLS):
            rows[row + offset // self.COLS - scrolled] = shown[offset:offset + self.COLS]
        return rows

    def assertFile(self, expected):
        if expected is None:
            self.assertFalse(self.output.exists(), "the answer file is left")
        else:
            self.assertEqual(self.output.read_bytes(), expected)

    def assertWalk(self, run, text, keys_and_positions, scrolled=0):
        """After each key of a walk the line is unchanged and the cursor is on
        the cell of the given position."""
        for number, (key, position) in enumerate(keys_and_positions, 1):
            self.assertScreen(run.screen(str(number)), self.line_rows(text, scrolled),
                              self.cell(position, scrolled), f"{KEY_NAMES.get(key, key)} to position {position}")

    def test_line_from_column_75_wraps_and_the_cursor_crosses_the_row_end(self):
        start = self.COLS - 5  # column 75 of 80
        walk_keys = [
            (HOME, 1), (RIGHT, 2), (RIGHT, 3), (RIGHT, 4), (RIGHT, 5), (RIGHT, 6), (RIGHT, 7),
            (LEFT, 6), (RIGHT, 7), (END, 11), (LEFT, 10), (LEFT, 9), (LEFT, 8), (LEFT, 7), (LEFT, 6),
            (HOME, 1), (END, 11), (RIGHT, 11), (HOME, 1), (LEFT, 1),
        ]
        run = self.envask("0123456789", start, 3, walk([key for key, _ in walk_keys]) + [ENTER])
        self.assertEqual(self.cell(11), (5, 4))
        self.assertScreen(run.screen("start"), {3: self.prompt + "012345", 4: "6789"}, (5, 4))
        self.assertWalk(run, "0123456789", walk_keys)
        # Enter with the cursor at the start: the line break follows the whole line.
        self.assertScreen(run.screen("end"), self.line_rows("0123456789"), (1, 5))
        self.assertEqual(run.exit_code, 0)
        self.assertFile(b"SET X=0123456789\r\n")

    def test_left_at_column_one_goes_to_the_last_column_of_the_row_above(self):
        start = self.COLS - 2
        walk_keys = [(LEFT, 6), (LEFT, 5), (LEFT, 4), (LEFT, 3), (LEFT, 2), (RIGHT, 3), (RIGHT, 4)]
        run = self.envask("abcdef", start, 4, walk([key for key, _ in walk_keys]) + [ENTER])
        self.assertScreen(run.screen("start"), self.line_rows("abcdef"), (4, 5))
        self.assertEqual([self.cell(position) for position in (4, 3)], [(1, 5), (self.COLS, 4)])
        self.assertWalk(run, "abcdef", walk_keys)
        self.assertFile(b"SET X=abcdef\r\n")

    def test_word_moves_cross_the_row_end(self):
        # "foo bar;baz" from four columns before the edge: "bar" begins the next row.
        start = self.COLS - 3
        walk_keys = [(CTRL_LEFT, 9), (CTRL_LEFT, 5), (CTRL_LEFT, 1), (CTRL_LEFT, 1),
                     (CTRL_RIGHT, 5), (CTRL_RIGHT, 9), (CTRL_RIGHT, 12), (CTRL_RIGHT, 12)]
        run = self.envask("foo bar;baz", start, 2, walk([key for key, _ in walk_keys]) + [ENTER])
        self.assertEqual(self.cell(5), (1, 3))
        self.assertWalk(run, "foo bar;baz", walk_keys)
        self.assertFile(b"SET X=foo bar;baz\r\n")

    def test_value_that_ends_in_the_last_column(self):
        # The terminal holds its cursor in the last column after the value;
        # the line's cursor must be on the next row, as on the PC.
        start = self.COLS - 5
        run = self.envask("012345", start, 3, [
            HOME, ("show", "home"), END, ("show", "end key"), b"6", ("show", "typed"),
            BACKSPACE, ("show", "backspace"), LEFT, ("show", "left"), ENTER])
        self.assertScreen(run.screen("start"), {3: self.prompt + "012345"}, (1, 4))
        self.assertScreen(run.screen("home"), {3: self.prompt + "012345"}, (start, 3))
        self.assertScreen(run.screen("end key"), {3: self.prompt + "012345"}, (1, 4))
        self.assertScreen(run.screen("typed"), {3: self.prompt + "012345", 4: "6"}, (2, 4))
        self.assertScreen(run.screen("backspace"), {3: self.prompt + "012345"}, (1, 4))
        self.assertScreen(run.screen("left"), {3: self.prompt + "012345"}, (self.COLS, 3))
        self.assertScreen(run.screen("end"), {3: self.prompt + "012345"}, (1, 5))
        self.assertFile(b"SET X=012345\r\n")

    def test_typed_line_that_ends_in_the_last_column(self):
        # Typed one key at a time, the last character fills the last cell.
        start = self.COLS - 3
        run = self.envask(None, start, 1, walk([b"a", b"b", b"c", b"d"]) + [ENTER])
        for number, text in enumerate(["a", "ab", "abc", "abcd"], 1):
            self.assertScreen(run.screen(str(number)), self.line_rows(text), self.cell(len(text) + 1), text)
        self.assertEqual(self.cell(5), (1, 2))
        self.assertScreen(run.screen("end"), self.line_rows("abcd"), (1, 3))
        self.assertFile(b"SET X=abcd\r\n")

    def test_line_that_scrolls_the_screen_keeps_its_cursor(self):
        value = pattern(2 * self.COLS)
        scrolled = 2
        run = self.envask(value, 3, self.ROWS, [
            HOME, ("show", "home"), b"X", ("show", "typed"), CTRL_RIGHT, ("show", "word"),
            LEFT, ("show", "left"), ENTER])
        top = self.ROWS - scrolled
        self.assertScreen(run.screen("start"), self.line_rows(value, scrolled), self.cell(len(value) + 1, scrolled))
        self.assertEqual(self.cell(len(value) + 1, scrolled), (3, self.ROWS))
        self.assertScreen(run.screen("home"), self.line_rows(value, scrolled), (3, top))
        changed = "X" + value
        self.assertScreen(run.screen("typed"), self.line_rows(changed, scrolled), (4, top))
        self.assertScreen(run.screen("word"), self.line_rows(changed, scrolled), (4, self.ROWS))
        self.assertScreen(run.screen("left"), self.line_rows(changed, scrolled), (3, self.ROWS))
        # The line ends on the bottom row: the line break scrolls once more.
        self.assertScreen(run.screen("end"), self.line_rows(changed, scrolled + 1), (1, self.ROWS))
        self.assertFile(f"SET X={changed}\r\n".encode())

    def test_typing_over_the_bottom_right_cell_scrolls(self):
        start = self.COLS - 1
        prompt_row = "P" * (start - 1)
        run = self.envask(None, start, self.ROWS, [
            b"a", ("show", "a"), b"b", ("show", "b"), b"c", ("show", "c"),
            LEFT, LEFT, ("show", "left"), b"X", ("show", "X"), ENTER])
        self.assertScreen(run.screen("start"), {self.ROWS: prompt_row}, (start, self.ROWS))
        self.assertScreen(run.screen("a"), {self.ROWS: prompt_row + "a"}, (self.COLS, self.ROWS))
        self.assertScreen(run.screen("b"), {self.ROWS - 1: prompt_row + "ab"}, (1, self.ROWS))
        self.assertScreen(run.screen("c"), {self.ROWS - 1: prompt_row + "ab", self.ROWS: "c"}, (2, self.ROWS))
        self.assertScreen(run.screen("left"), {self.ROWS - 1: prompt_row + "ab", self.ROWS: "c"},
                          (self.COLS, self.ROWS - 1))
        self.assertScreen(run.screen("X"), {self.ROWS - 1: prompt_row + "aX", self.ROWS: "bc"}, (1, self.ROWS))
        self.assertScreen(run.screen("end"), {self.ROWS - 2: prompt_row + "aX", self.ROWS - 1: "bc"},
                          (1, self.ROWS))
        self.assertFile(b"SET X=aXbc\r\n")

    def test_insert_that_pushes_the_line_into_the_bottom_right_cell_scrolls(self):
        # The redraw after the inserted X ends in the bottom-right cell: the
        # screen scrolls, and the step back lands on the scrolled row.
        start = self.COLS - 3
        run = self.envask("abc", start, self.ROWS, [
            HOME, ("show", "home"), b"X", ("show", "typed"), RIGHT, ("show", "right"), ENTER])
        self.assertScreen(run.screen("home"), self.line_rows("abc"), (start, self.ROWS))
        self.assertScreen(run.screen("typed"), self.line_rows("Xabc", 1), self.cell(2, 1))
        self.assertEqual(self.cell(2, 1), (start + 1, self.ROWS - 1))
        self.assertScreen(run.screen("right"), self.line_rows("Xabc", 1), self.cell(3, 1))
        self.assertScreen(run.screen("end"), self.line_rows("Xabc", 2), (1, self.ROWS))
        self.assertFile(b"SET X=Xabc\r\n")

    def test_top_left_cell_holds_the_cursor_while_the_position_goes_on(self):
        # A whole screen of characters and one more, typed from the bottom
        # row, scroll the line's first row off; the top-left cell then holds
        # position COLS + 1.
        length = self.COLS * self.ROWS + 1
        value = pattern(length)
        scrolled = self.ROWS
        back = length - self.COLS
        run = self.envask(value[0], 1, self.ROWS, [
            value[1:].encode(), ("show", "typed"), LEFT * back, ("show", "top left"),
            LEFT, ("show", "one more"), DELETE, ("show", "deleted"), ENTER])
        self.assertScreen(run.screen("typed"), self.line_rows(value, scrolled), (2, self.ROWS))
        self.assertScreen(run.screen("top left"), self.line_rows(value, scrolled), (1, 1))
        self.assertScreen(run.screen("one more"), self.line_rows(value, scrolled), (1, 1))
        # The position is COLS now, off the screen: Delete removes the last
        # character of the first row and redraws the rest from the top-left
        # cell, which is what the screen showed there already.
        self.assertScreen(run.screen("deleted"), self.line_rows(value, scrolled), (1, 1))
        result = value[:self.COLS - 1] + value[self.COLS:]
        self.assertEqual(run.exit_code, 0)
        self.assertFile(f"SET X={result}\r\n".encode())

    def test_deletions_blank_the_freed_cells(self):
        start = self.COLS - 5
        prompt_row = "P" * (start - 1)
        run = self.envask("0123456789", start, 3, [
            HOME, DELETE, DELETE, DELETE, ("show", "delete"),
            END, BACKSPACE, ("show", "backspace"),
            LEFT, LEFT, CTRL_END, ("show", "ctrl end"),
            LEFT, CTRL_HOME, ("show", "ctrl home"),
            ESC, ("show", "esc"), b"ab", ("show", "typed"), ENTER])
        self.assertScreen(run.screen("delete"), {3: prompt_row + "345678", 4: "9"}, self.cell(1))
        self.assertScreen(run.screen("backspace"), {3: prompt_row + "345678"}, self.cell(7))
        self.assertEqual(self.cell(7), (1, 4))
        self.assertScreen(run.screen("ctrl end"), {3: prompt_row + "3456"}, self.cell(5))
        self.assertScreen(run.screen("ctrl home"), {3: prompt_row + "6"}, self.cell(1))
        self.assertScreen(run.screen("esc"), {3: prompt_row}, self.cell(1))
        self.assertScreen(run.screen("typed"), {3: prompt_row + "ab"}, self.cell(3))
        self.assertFile(b"SET X=ab\r\n")

    def test_deleting_inside_a_wrapped_line_pulls_the_next_row_back(self):
        start = self.COLS - 3
        value = "abcdefghij"
        run = self.envask(value, start, 2, [
            HOME, RIGHT, RIGHT, DELETE, ("show", "delete"), BACKSPACE, ("show", "backspace"), ENTER])
        self.assertScreen(run.screen("delete"), self.line_rows("abdefghij"), self.cell(3))
        self.assertScreen(run.screen("backspace"), self.line_rows("adefghij"), self.cell(2))
        self.assertScreen(run.screen("end"), self.line_rows("adefghij"), (1, 4))
        self.assertFile(b"SET X=adefghij\r\n")

    def test_ctrl_c_shows_at_the_cursor_and_breaks_the_line_after_it(self):
        start = self.COLS - 3  # positions 1 to 4 fill the row to its last column
        cases = [
            # Inside the line, the "^C" ending in the last column; the cursor
            # moves on past the line before the line break.
            ("hello", [HOME, RIGHT, RIGHT], "he^Co"),
            # Across the row end.
            ("hello", [HOME, RIGHT, RIGHT, RIGHT], "hel^C"),
            # Past the end of a line that ends in the last column.
            ("hell", [], "hell^C"),
        ]
        for value, keys, shown in cases:
            with self.subTest(value=value, keys=[KEY_NAMES[key] for key in keys]):
                self.output.unlink(missing_ok=True)
                run = self.envask(value, start, 2, [*keys, CTRL_C])
                self.assertScreen(run.screen("end"), self.line_rows(shown), (1, 4))
                self.assertEqual(run.exit_code, 1)
                self.assertFile(None)

    def test_multi_line_paste_is_typed_across_the_row_end_and_never_confirms(self):
        start = self.COLS - 3
        run = self.envask("ab", start, 2, [("paste", b"cd\nef\tgh\r\n"), ("show", "pasted"), ENTER])
        self.assertScreen(run.screen("pasted"), self.line_rows("abcd ef gh"), self.cell(11), "after the paste")
        self.assertEqual(run.exit_code, 0)
        self.assertFile(b"SET X=abcd ef gh\r\n")

    def test_utf8_value_and_redirections_reach_the_file_as_they_are(self):
        value = "Zürich <a|b> 日本"
        argv = [program("envask"), "-v", "X", "-f", str(self.output), "-p", "P"]
        env = {"X": value, "LC_ALL": None, "LC_CTYPE": None, "LANG": "C.UTF-8"}
        run = run_program(self.COLS, self.ROWS, argv, ["€".encode(), ENTER], env=env, cwd=self.folder)
        self.assertEqual(run.exit_code, 0)
        self.assertFile(("SET X=" + value + "€\r\n").encode())


class Envask80x25(EnvaskCases, ScreenCase):
    COLS = 80
    ROWS = 25


class Envask20x5(EnvaskCases, ScreenCase):
    COLS = 20
    ROWS = 5


if __name__ == "__main__":
    unittest.main()
