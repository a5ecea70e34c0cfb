"""envask's line in a UTF-8 terminal (tmux, LANG=C.UTF-8), key by key: the
screen and the cursor after every key, the exit code and the SET file's
bytes, with accents, CJK, combining marks and bytes that are no UTF-8, at 80
and at 20 columns, and after the terminal is resized.

The expected screens come from a small model of the terminal: a character
takes the cells tests/tools/cell_widths.py gives it (two when it is East
Asian wide, none when it is a combining mark, one otherwise); a wide
character that finds only the last cell of a row free goes to the next row
and leaves that cell blank. tmux shows a wide character once (no blank for
its second cell) and a mark inside its base's cell.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from cell_widths import characters, shown  # noqa: E402

UTF8 = {"LC_ALL": "", "LC_CTYPE": "", "LANG": "C.UTF-8"}
ACUTE = "\u0301"


class Layout:
    """The prompt from column 1 of `row`, then the line, on `cols` columns:
    the rows' text and the cursor's cell at every character boundary."""

    def __init__(self, cols, row, prompt, text, mask=False):
        self.cols = cols
        self.cells = {}
        self.index = (row - 1) * cols
        for character in characters(prompt):
            self.put(*shown(character))
        self.positions = []
        for character in characters(text):
            view, cells = ("*", 1) if mask else shown(character)
            if cells == 2 and self.index % cols == cols - 1:
                self.index += 1  # the row's last cell stays blank
            self.positions.append(self.cell(self.index))
            self.put(view, cells)
        self.positions.append(self.cell(self.index))

    def cell(self, index):
        return index % self.cols + 1, index // self.cols + 1

    def put(self, view, cells):
        if cells == 2 and self.index % self.cols == self.cols - 1:
            self.index += 1
        self.cells[self.index] = view
        for extra in range(1, cells):
            self.cells[self.index + extra] = ""
        self.index += cells

    def rows(self):
        rows = {}
        for index, view in sorted(self.cells.items()):
            row = index // self.cols + 1
            column = index % self.cols
            line = rows.setdefault(row, [" "] * self.cols)
            line[column] = view
        return {row: "".join(cells).rstrip() for row, cells in rows.items()}


class Utf8EditingCases:
    COLS = 80
    ROWS = 25

    def setUp(self):
        self.folder = self.temporary_dir()

    def envask(self, prompt, value, *options, top=1, breaks=None):
        term = self.terminal(self.COLS, self.ROWS)
        term.env["LANG"] = "C.UTF-8"  # tmux itself reads and shows UTF-8
        env = dict(UTF8)
        if value is not None:
            env["X"] = value.decode("utf-8", "surrogateescape") if isinstance(value, bytes) else value
        # Line breaks before the prompt put it on a lower row; `top` is the
        # row where it shows once the line is drawn (higher when it scrolled).
        breaks = top - 1 if breaks is None else breaks
        term.start("envask", "-v", "X", "-f", "OUT.BAT", "-p", "\r\n" * breaks + prompt, *options, env=env,
                   cwd=self.folder)
        self.prompt = prompt
        self.top = top
        return term

    def expect(self, term, text, position, what, mask=False):
        """Waits until the screen shows the prompt and `text`, with the cursor
        on the boundary before character `position` (0-based)."""
        layout = Layout(self.COLS, self.top, self.prompt, text, mask)
        rows = layout.rows()
        cursor = layout.positions[position]

        def holds():
            lines = term.screen_lines()
            return all(lines[row - 1] == rows.get(row, "") for row in range(1, self.ROWS + 1)) and \
                term.cursor() == cursor

        term.wait_until(holds, what=f"{what}: {rows} with the cursor at {cursor}")

    def key(self, term, key):
        if isinstance(key, tuple):
            term.send_keys(*key)
        else:
            term.send_text(key)

    def walk(self, term, text, steps, mask=False):
        """Sends each key and checks the screen after it: steps of (key, text
        afterwards, cursor position afterwards)."""
        for key, after, position in steps:
            if after is None:
                after = text
            self.key(term, key)
            self.expect(term, after, position, f"after {key!r}", mask)
            text = after
        return text

    def finish(self, term, expected):
        term.send_keys("Enter")
        self.assertEqual(term.wait_exit(), 0, term.dump())
        self.assertEqual((self.folder / "OUT.BAT").read_bytes(), b"SET X=" + expected + b"\r\n")
        self.assertSttyUnchanged(term.stty_before(), term.stty_after())

    def started(self, prompt, value, *options, shows=None, mask=False, top=1):
        """Starts envask and waits for the line as it starts: the value, or
        `shows` where the options change it."""
        term = self.envask(prompt, value, *options, top=top)
        text = value.decode("utf-8", "surrogateescape") if isinstance(value, bytes) else (value or "")
        if mask:
            text = ""
        elif shows is not None:
            text = shows
        self.expect(term, text, len(characters(text)), "start", mask)
        term.wait_key_wait()
        return term, text

    def test_accents_and_wide_characters(self):
        value = "Zürich 日本 café"
        term, text = self.started("Größe: ", value)
        text = self.walk(term, text, [
            (("Home",), None, 0), (("Right",), None, 1), (("Right",), None, 2), (("C-Right",), None, 7),
            (("Right",), None, 8), (("Right",), None, 9), (("Left",), None, 8), (("BSpace",), "Zürich 本 café", 7),
            ("語", "Zürich 語本 café", 8), (("End",), None, 14), (("BSpace",), "Zürich 語本 caf", 13),
            ("é", "Zürich 語本 café", 14), (("C-Left",), None, 10), (("DC",), "Zürich 語本 afé", 10),
            (("Insert",), None, 10), ("中", "Zürich 語本 中fé", 11), ("ß", "Zürich 語本 中ßé", 12),
        ])
        self.finish(term, text.encode())

    def test_combining_marks_belong_to_their_base(self):
        value = "e" + ACUTE + "te" + ACUTE + "\u0323"  # été, decomposed, a second mark on the last e
        term, text = self.started("> ", value)
        text = self.walk(term, text, [
            (("Left",), None, 2), (("Left",), None, 1), (("Left",), None, 0), (("Right",), None, 1),
            (("DC",), "e" + ACUTE + "e" + ACUTE + "\u0323", 1), (("End",), None, 2),
            (("BSpace",), "e" + ACUTE, 1), ("a", "e" + ACUTE + "a", 2), ("\u0308", "e" + ACUTE + "a\u0308", 2),
            (("Home",), None, 0), (("Insert",), None, 0), ("o", "oa\u0308", 1),
        ])
        self.finish(term, text.encode())

    def test_bytes_that_are_no_utf8_are_kept_unless_deleted(self):
        value = b"a\xffb\xc3(c\xe4\xb8"
        term, text = self.started("> ", value)
        text = self.walk(term, text, [
            (("Home",), None, 0), (("Right",), None, 1), (("Right",), None, 2), (("Left",), None, 1),
            (("DC",), "ab\udcc3(c\udce4\udcb8", 1), (("End",), None, 7), (("BSpace",), "ab\udcc3(c\udce4", 6),
        ])
        self.finish(term, b"ab\xc3(c\xe4")

    def test_typed_bytes_that_are_no_utf8(self):
        term, text = self.started("> ", None)
        term.send_bytes(b"\xff")
        self.expect(term, "\udcff", 1, "a typed invalid byte")
        term.send_bytes(b"x\xc2\x85y")  # the C1 control NEL is refused
        self.expect(term, "\udcffxy", 3, "typed text with a C1 control")
        self.finish(term, b"\xffxy")

    def test_bytes_that_are_no_utf8_in_the_prompt(self):
        # Terminals differ on such bytes (tmux shows nothing): each goes out
        # as a replacement mark, the cell the line is placed after.
        prompt = "a\udcc3:\udcff\udce4\udcb8 "
        term, text = self.started(prompt, "xyz")
        text = self.walk(term, text, [
            (("Home",), None, 0), ("Q", "Qxyz", 1), (("End",), None, 4), (("BSpace",), "Qxy", 3),
        ])
        self.finish(term, b"Qxy")

    def test_prompt_that_ends_inside_a_character(self):
        for value, keys, after in (("abc", [(("Home",), None, 0), ("Q", "Qabc", 1)], b"Qabc"),
                                   (None, [("é", "é", 1), (("BSpace",), "", 0), ("x", "x", 1)], b"x")):
            with self.subTest(value=value):
                term, text = self.started("x\udcc3", value)
                self.walk(term, text, keys)
                self.finish(term, after)

    def test_wide_character_at_the_row_end_goes_to_the_next_row(self):
        prompt = "P" * (self.COLS - 6)  # the line starts six cells before the edge
        term, text = self.started(prompt, "abcde日f")
        self.assertEqual(Layout(self.COLS, 1, prompt, text).positions[5], (1, 2))
        text = self.walk(term, text, [
            (("Left",), None, 6), (("Left",), None, 5), (("Left",), None, 4), (("Right",), None, 5),
            (("Home",), None, 0), ("x", "xabcde日f", 1),      # 日 now starts in the row's last cell... pushed on
            (("BSpace",), "abcde日f", 0), ("本", "本abcde日f", 1),  # ... and back
            (("End",), None, 8), (("Left",), None, 7), (("Left",), None, 6),
        ])
        self.finish(term, text.encode())

    def test_wide_character_pushed_onto_a_new_bottom_row_scrolls(self):
        # The prompt starts on the bottom row; the wide character finds only
        # the last cell free, so the line takes a new row and the screen
        # scrolls once: the prompt then stands on the row above the bottom.
        prompt = "P" * (self.COLS - 6)
        term = self.envask(prompt, "abcde日f", top=self.ROWS - 1, breaks=self.ROWS - 1)
        text = "abcde日f"
        self.expect(term, text, 7, "start")
        term.wait_key_wait()
        text = self.walk(term, text, [
            (("Left",), None, 6), (("Left",), None, 5), (("Left",), None, 4), (("Home",), None, 0),
            ("x", "xabcde日f", 1), (("BSpace",), "abcde日f", 0), (("End",), None, 7), ("本", "abcde日f本", 8),
        ])
        self.finish(term, text.encode())

    def test_typed_wide_characters_across_the_row_end(self):
        prompt = "P" * (self.COLS - 3)
        term, text = self.started(prompt, None)
        text = self.walk(term, text, [
            ("a", "a", 1), ("日", "a日", 2), ("本", "a日本", 3), (("Left",), None, 2), (("Left",), None, 1),
            (("BSpace",), "日本", 0), (("End",), None, 2), (("BSpace",), "日", 1),
        ])
        self.finish(term, text.encode())

    def test_mask_shows_one_star_a_character(self):
        term, _ = self.started("Secret: ", "old", "-m", mask=True)
        for typed, shown_text in [("p", "p"), ("é", "pé"), ("1", "pé1"), ("日", "pé1日")]:
            term.send_text(typed)
            self.expect(term, shown_text, len(shown_text), f"typed {typed}", mask=True)
        term.send_text(ACUTE)  # a mark adds no star
        self.expect(term, "pé1日", 4, "a mark", mask=True)
        self.finish(term, ("pé1日" + ACUTE).encode())

    def test_limit_counts_characters(self):
        term, text = self.started("> ", "éé日", "-l", "4")
        self.assertEqual(text, "éé日")
        for typed in ["x", "ü", "y"]:
            term.send_text(typed)
        self.expect(term, "éé日x", 4, "the limit reached")
        term.send_text(ACUTE)  # a mark joins the last character and counts nothing
        self.expect(term, "éé日x" + ACUTE, 4, "a mark at the limit")
        self.finish(term, ("éé日x" + ACUTE).encode())

    def test_limit_cuts_the_value_between_characters(self):
        term, text = self.started("> ", "e" + ACUTE + "é日x", "-l", "2", shows="e" + ACUTE + "é")
        self.finish(term, ("e" + ACUTE + "é").encode())

    def test_upper_case_and_digits(self):
        term, _ = self.started("> ", "straße", "-u", shows="STRAßE")
        term.send_text("äjж")
        self.expect(term, "STRAßEÄJЖ", 9, "typed letters folded")
        self.finish(term, "STRAßEÄJЖ".encode())

        term, _ = self.started("> ", None, "-n")
        term.send_text("١5٥x7")
        self.expect(term, "57", 2, "only ASCII digits")
        self.finish(term, b"57")


class Utf8Editing80x25(Utf8EditingCases, harness.TerminalTestCase):
    COLS = 80
    ROWS = 25


class Utf8Editing20x5(Utf8EditingCases, harness.TerminalTestCase):
    COLS = 20
    ROWS = 5


class Resize(harness.TerminalTestCase):
    """The terminal changes size while the user edits. tmux reflows the rows
    and keeps the cursor's row, moving what stands above; wherever the line
    ends up, it must show whole from its start with the cursor in place."""

    def test_the_line_is_drawn_again_at_the_new_width(self):
        folder = self.temporary_dir()
        term = self.terminal(80, 10)
        term.env["LANG"] = "C.UTF-8"
        value = "abcdefghij日本語klmnopqrstuvw"
        term.start("envask", "-v", "X", "-f", "OUT.BAT", "-p", "\r\n\r\n\r\nName: ", env=dict(UTF8, X=value),
                   cwd=folder)
        term.wait_for_text("Name: abc")
        term.wait_key_wait()
        term.send_keys("Left")

        def shows(cols, text, position):
            lines = term.screen_lines()
            for row in range(1, term.rows + 1):
                layout = Layout(cols, row, "Name: ", text)
                rows = layout.rows()
                if max(rows) <= term.rows and all(lines[number - 1] == rows[number] for number in rows) and \
                        term.cursor() == layout.positions[position]:
                    return True
            return False

        def expect(cols, text, position, what):
            term.wait_until(lambda: shows(cols, text, position), what=what)

        expect(80, value, 25, "before the resize")
        for cols in (20, 13, 80, 31):
            term.tmux("resize-window", "-t", term.target, "-x", str(cols), "-y", "10")
            expect(cols, value, 25, f"the line at {cols} columns")
        term.send_text("X")
        value = value[:25] + "X" + value[25:]
        expect(31, value, 26, "typed after the resizes")
        term.send_keys("Enter")
        self.assertEqual(term.wait_exit(), 0, term.dump())
        self.assertEqual((folder / "OUT.BAT").read_bytes(), b"SET X=" + value.encode() + b"\r\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
