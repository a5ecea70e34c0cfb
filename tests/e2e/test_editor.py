"""The line editor in a real terminal: wrap, scroll and cursor moves across
row ends, and freed cells blanked, checked on the screen as a user sees it.

The editor runs in edit_driver, which writes its prompt, edits the value and
puts the result into the file named by EDIT_DRIVER_RESULT. The prompt places
the line: "\\r\\n" moves to the next row, and its last row's characters push
the start of the line to the right.
"""

import os
import string
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# Longer than the editor's look for keys typed ahead, which takes 1/100 s.
TYPE_AHEAD_GRACE = 0.2

# Distinct characters, so that a shifted or lost one shows.
ALPHABET = string.ascii_letters + string.digits


def pattern(length):
    return "".join(ALPHABET[index % len(ALPHABET)] for index in range(length))


class EditorTerminal:
    """One edit_driver run on a terminal of the mixin's size."""

    def __init__(self, case, value, start_column, start_row, *options):
        self.case = case
        self.term = case.terminal(cols=case.COLS, rows=case.ROWS)
        self.result_path = self.term.dir / "result.txt"
        self.start = (start_column, start_row)
        prompt = "\r\n" * (start_row - 1) + "P" * (start_column - 1)
        args = [*options, "-p", prompt] + ([value] if value is not None else [])
        self.term.start("edit_driver", *args, env={"EDIT_DRIVER_RESULT": str(self.result_path)})

    def cell(self, position, scrolled=0):
        """The screen cell of a 1-based position of the line, after `scrolled` rows of scroll."""
        column, row = self.start
        index = (row - 1) * self.case.COLS + (column - 1) + (position - 1)
        return index % self.case.COLS + 1, index // self.case.COLS + 1 - scrolled

    def wait_cursor(self, expected, what):
        self.term.wait_until(lambda: self.term.cursor() == expected, what=f"cursor at {expected} ({what})")

    def wait_rows(self, rows, what):
        """Waits until each given row (1-based) reads as given, blanks at the end ignored."""
        def matches(lines):
            return all(lines[row - 1].rstrip() == text.rstrip() for row, text in rows.items())

        self.term.wait_for_screen(matches, what=what)

    def ready(self, text, at):
        """Waits until the value shows and the cursor stands at `at`."""
        self.term.wait_for_text(text)
        self.wait_cursor(at, "after the start")
        # Keys typed before the editor has looked for type-ahead are dropped.
        time.sleep(TYPE_AHEAD_GRACE)

    def finish(self):
        code = self.term.wait_exit()
        return code, self.result_path.read_text()


class EditorScreenCases:
    """The cases, for a terminal of COLS x ROWS cells."""

    COLS = 80
    ROWS = 25

    def editor(self, value, start_column, start_row, *options):
        return EditorTerminal(self, value, start_column, start_row, *options)

    def test_line_near_the_right_edge_wraps_and_moves_cross_the_row_end(self):
        start = self.COLS - 5  # column 75 of 80
        ed = self.editor("0123456789", start, 3)
        ed.ready("0123", ed.cell(11))
        ed.wait_rows({3: "P" * (start - 1) + "012345", 4: "6789"}, "the wrapped line")
        self.assertEqual(ed.cell(11), (5, 4))
        steps = [
            ("Home", 1), ("Right", 2), ("Right", 3), ("Right", 4), ("Right", 5), ("Right", 6),
            ("Right", 7), ("Left", 6), ("Right", 7), ("End", 11), ("Left", 10), ("Left", 9),
            ("Left", 8), ("Left", 7), ("Left", 6), ("Home", 1), ("End", 11),
        ]
        for key, position in steps:
            ed.term.send_keys(key)
            ed.wait_cursor(ed.cell(position), f"{key} to position {position}")
        ed.term.send_keys("Enter")
        self.assertEqual(ed.finish(), (0, "0123456789"))
        self.assertEqual(ed.term.cursor(), (1, 5))

    def test_left_at_column_one_goes_to_the_last_column_of_the_row_above(self):
        start = self.COLS - 2
        ed = self.editor("abcdef", start, 4)
        ed.ready("abc", (4, 5))
        for expected in [(3, 5), (2, 5), (1, 5), (self.COLS, 4), (self.COLS - 1, 4)]:
            ed.term.send_keys("Left")
            ed.wait_cursor(expected, "Left")
        ed.term.send_keys("Right", "Right")
        ed.wait_cursor((1, 5), "Right back over the row end")

    def test_word_moves_cross_the_row_end(self):
        # "foo bar;baz" from four columns before the edge: "bar" begins the next row.
        start = self.COLS - 3
        ed = self.editor("foo bar;baz", start, 2)
        ed.ready("foo", ed.cell(12))
        for key, position in [("C-Left", 9), ("C-Left", 5), ("C-Left", 1), ("C-Left", 1),
                              ("C-Right", 5), ("C-Right", 9), ("C-Right", 12), ("C-Right", 12)]:
            ed.term.send_keys(key)
            ed.wait_cursor(ed.cell(position), f"{key} to position {position}")
        self.assertEqual(ed.cell(5), (1, 3))

    def test_deletions_blank_the_freed_cells(self):
        start = self.COLS - 5
        prompt_row = "P" * (start - 1)
        ed = self.editor("0123456789", start, 3)
        ed.ready("0123", ed.cell(11))
        ed.term.send_keys("Home", "DC", "DC", "DC")
        ed.wait_rows({3: prompt_row + "345678", 4: "9"}, "three characters deleted at the start")
        ed.wait_cursor(ed.cell(1), "Delete keeps the cursor")
        ed.term.send_keys("End", "BSpace")
        ed.wait_rows({3: prompt_row + "345678", 4: ""}, "Backspace at the end")
        ed.wait_cursor(ed.cell(7), "Backspace moves left")
        ed.term.send_keys("Left", "Left", "C-End")
        ed.wait_rows({3: prompt_row + "3456", 4: ""}, "Ctrl+End")
        ed.term.send_keys("Left", "C-Home")
        ed.wait_rows({3: prompt_row + "6", 4: ""}, "Ctrl+Home")
        ed.wait_cursor(ed.cell(1), "Ctrl+Home")
        ed.term.send_keys("Escape")
        ed.wait_rows({3: prompt_row, 4: ""}, "Esc")
        ed.term.send_text("ab")
        ed.wait_rows({3: prompt_row + "ab", 4: ""}, "typing after Esc")
        ed.wait_cursor(ed.cell(3), "typing after Esc")
        ed.term.send_keys("Enter")
        self.assertEqual(ed.finish(), (0, "ab"))

    def test_restore_blanks_what_a_longer_line_left(self):
        start = self.COLS - 5
        prompt_row = "P" * (start - 1)
        ed = self.editor("abc", start, 3)
        ed.ready("abc", ed.cell(4))
        ed.term.send_text("defghij")
        ed.wait_rows({3: prompt_row + "abcdef", 4: "ghij"}, "typed past the row end")
        ed.term.send_keys("C-u")
        ed.wait_rows({3: prompt_row + "abc", 4: ""}, "Ctrl+U")
        ed.wait_cursor(ed.cell(4), "Ctrl+U puts the cursor at the end")
        ed.term.send_keys("Enter")
        self.assertEqual(ed.finish(), (0, "abc"))

    def test_line_that_scrolls_the_screen_keeps_its_cursor(self):
        value = pattern(2 * self.COLS)
        ed = self.editor(value, 3, self.ROWS)
        scrolled = 2
        ed.ready(value[2 * self.COLS - 2:], ed.cell(len(value) + 1, scrolled))
        top = self.ROWS - scrolled
        ed.wait_rows({top: "PP" + value[:self.COLS - 2], top + 1: value[self.COLS - 2:2 * self.COLS - 2],
                      top + 2: value[2 * self.COLS - 2:]}, "the scrolled line")
        ed.term.send_keys("Home")
        ed.wait_cursor((3, top), "Home in the scrolled picture")
        ed.term.send_text("X")
        ed.wait_rows({top: "PPX" + value[:self.COLS - 3], top + 2: value[2 * self.COLS - 3:]}, "insert at the start")
        ed.wait_cursor((4, top), "after X")
        ed.term.send_keys("C-Right")  # no delimiter: to the end
        ed.wait_cursor(ed.cell(len(value) + 2, scrolled), "Ctrl+Right to the end")
        ed.term.send_keys("Enter")
        self.assertEqual(ed.finish(), (0, "X" + value))

    def test_typing_over_the_bottom_right_cell_scrolls(self):
        ed = self.editor("", self.COLS - 1, self.ROWS)
        ed.ready("P" * (self.COLS - 2), (self.COLS - 1, self.ROWS))
        ed.term.send_text("ab")
        ed.wait_cursor((1, self.ROWS), "the wrap after the last column")
        ed.wait_rows({self.ROWS - 1: "P" * (self.COLS - 2) + "ab", self.ROWS: ""}, "scrolled up")
        ed.term.send_text("c")
        ed.wait_cursor((2, self.ROWS), "c on the new row")
        ed.term.send_keys("Left", "Left")
        ed.wait_cursor((self.COLS, self.ROWS - 1), "back over the row end")
        ed.term.send_text("X")
        ed.wait_rows({self.ROWS - 1: "P" * (self.COLS - 2) + "aX", self.ROWS: "bc"}, "insert before the row end")
        ed.wait_cursor((1, self.ROWS), "after X")
        ed.term.send_keys("Enter")
        self.assertEqual(ed.finish(), (0, "aXbc"))

    def test_line_ending_in_the_last_column(self):
        # The terminal holds its cursor in the last column after the value;
        # the editor's cursor must still be on the next row, as on the PC.
        start = self.COLS - 5
        ed = self.editor("012345", start, 3)
        ed.ready("012345", (1, 4))
        ed.term.send_keys("Home")
        ed.wait_cursor((start, 3), "Home")
        ed.term.send_keys("End")
        ed.wait_cursor((1, 4), "End")
        ed.term.send_text("6")
        ed.wait_rows({3: "P" * (start - 1) + "012345", 4: "6"}, "typed on the next row")
        ed.wait_cursor((2, 4), "after 6")

    def test_top_left_cell_holds_the_cursor_while_the_position_goes_on(self):
        # Typing a whole screen of characters and one more from the bottom
        # row scrolls the line's first row off; the top-left cell then holds
        # position COLS + 1.
        length = self.COLS * self.ROWS + 1
        value = pattern(length)
        # The first character comes as the value, so that the console asks
        # for the cursor before the flood of typed keys.
        ed = self.editor(value[0], 1, self.ROWS)
        ed.ready(value[0], (2, self.ROWS))
        ed.term.send_text(value[1:])
        ed.wait_rows({1: value[self.COLS:2 * self.COLS], self.ROWS: value[-1]}, "the first row scrolled off")
        ed.wait_cursor((2, self.ROWS), "after the typing")
        # In runs that fit the terminal's input buffer, so that no key's
        # bytes are parted by a pause on a busy machine.
        index = length
        while index > self.COLS:
            step = min(200, index - self.COLS)
            ed.term.send_keys("-N", str(step), "Left")
            index -= step
            ed.wait_cursor((index % self.COLS + 1, index // self.COLS), "moving left")
        ed.wait_cursor((1, 1), "at the top-left cell")
        # One more Left: the cursor stays, but the position is now COLS, so
        # Delete removes the last character of the first row.
        ed.term.send_keys("Left")
        ed.term.send_keys("DC")
        ed.term.send_keys("Enter")
        code, result = ed.finish()
        self.assertEqual(code, 0)
        self.assertEqual(result, value[:self.COLS - 1] + value[self.COLS:])

    def test_ctrl_c_inside_a_wrapped_line(self):
        start = self.COLS - 3
        ed = self.editor("hello", start, 2)
        ed.ready("hell", (2, 3))
        ed.term.send_keys("Home", "Right", "Right", "C-c")
        self.assertEqual(ed.finish(), (1, ""))
        ed.wait_rows({2: "P" * (start - 1) + "he^C", 3: "o"}, "the ^C over the third and fourth characters")
        # The cursor moved on past the line, then the line break followed.
        self.assertEqual(ed.term.cursor(), (1, 4))

    def test_enter_inside_a_wrapped_line_breaks_after_the_whole_line(self):
        start = self.COLS - 4
        ed = self.editor("hello world", start, 2)
        ed.ready("hello", ed.cell(12))
        ed.term.send_keys("Home")
        ed.wait_cursor((start, 2), "Home")
        ed.term.send_keys("Enter")
        self.assertEqual(ed.finish(), (0, "hello world"))
        self.assertEqual(ed.term.cursor(), (1, 4))

    def test_keys_the_editor_ignores_leave_the_line_alone(self):
        ed = self.editor("abc", 3, 1)
        ed.ready("abc", (6, 1))
        ed.term.send_text("\t")
        ed.term.send_bytes(bytes([1, 2, 11, 31]))
        ed.term.send_keys("Up", "Down", "PageUp", "F5")
        ed.term.send_text("d")
        ed.wait_rows({1: "PPabcd"}, "only d typed")
        ed.term.send_keys("Enter")
        self.assertEqual(ed.finish(), (0, "abcd"))

    def test_redirections_are_typed(self):
        ed = self.editor("a", 3, 1)
        ed.ready("a", (4, 1))
        ed.term.send_text("<b>|")
        ed.wait_rows({1: "PPa<b>|"}, "the redirections typed")
        ed.term.send_keys("Enter")
        self.assertEqual(ed.finish(), (0, "a<b>|"))


class Screen80x25(EditorScreenCases, harness.TerminalTestCase):
    COLS = 80
    ROWS = 25


class Screen20x5(EditorScreenCases, harness.TerminalTestCase):
    COLS = 20
    ROWS = 5


class EditorModes(harness.TerminalTestCase):
    """Settings that change what shows."""

    def test_mask_shows_asterisks_and_returns_the_characters(self):
        term = self.terminal(cols=40, rows=10)
        result = term.dir / "result.txt"
        term.start("edit_driver", "-m", "-p", "Password: ", "secret", env={"EDIT_DRIVER_RESULT": str(result)})
        term.wait_for_text("Password:")
        term.wait_until(lambda: term.cursor() == (11, 1), what="the cursor after the prompt")
        time.sleep(TYPE_AHEAD_GRACE)
        term.send_text("pw1")
        term.wait_for_text("Password: ***")
        self.assertNotIn("secret", term.screen())
        self.assertNotIn("pw1", term.screen())
        term.send_keys("Enter")
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual(result.read_text(), "pw1")

    def test_overtype_digits_and_upper_case(self):
        term = self.terminal(cols=40, rows=10)
        result = term.dir / "result.txt"
        term.start("edit_driver", "-o", "-n", "-u", "-b", "-l", "4", "-p", "> ", "1234",
                   env={"EDIT_DRIVER_RESULT": str(result)})
        term.wait_for_text("> 1234")
        term.wait_until(lambda: term.cursor() == (3, 1), what="the cursor at the beginning")
        time.sleep(TYPE_AHEAD_GRACE)
        term.send_text("9x8")
        term.wait_for_text("> 9834")
        term.send_keys("End")
        term.send_text("7")  # the line is full: nothing is appended
        term.send_keys("IC")
        term.send_keys("Home")
        term.send_text("5")  # insert mode on a full line: ignored
        term.send_keys("Enter")
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual(result.read_text(), "9834")
        self.assertIn("> 9834", term.screen())


if __name__ == "__main__":
    unittest.main()
