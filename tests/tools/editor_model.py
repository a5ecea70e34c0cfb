"""The line editor's model for end-to-end tests: envask's line and cursor
after each key of an editing script, and the screen that calls for. The
prompt and the line start at column 1 of row 1 and are laid out by the PC
rule (a wide character that finds only the last cell of a row free goes to
the next row); the screen scrolls up once the drawing has gone past the
bottom row, and stays so; the cursor stands on its character, or at the
top-left cell when that character has scrolled away."""

from cell_widths import width

HOME = b"\x1b[H"
END = b"\x1b[F"
LEFT = b"\x1b[D"
RIGHT = b"\x1b[C"
CTRL_LEFT = b"\x1b[1;5D"
CTRL_RIGHT = b"\x1b[1;5C"
CTRL_HOME = b"\x1b[1;5H"
CTRL_END = b"\x1b[1;5F"
DELETE = b"\x1b[3~"
BACKSPACE = b"\x7f"
ESC = b"\x1b"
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

    def screen(self, tail):
        """The rows as text, `tail` standing for the right half of a wide
        character, and the cursor (column, row)."""
        cells = {}
        for index, character in enumerate(PROMPT):
            cells[index] = character
        places = self.places()
        for character, cell in zip(self.line, places):
            cells[cell] = character
            if width(character) == 2:
                cells[cell + 1] = tail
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


def value(text, columns, rows, tall):
    """A line of `text`: one and a half rows, or, when `tall`, one and a
    half screens where envask's longest line (2048 bytes) allows."""
    length = min(3 * columns * rows // 2, 2000) if tall else min(len(text), columns + columns // 2)
    line = (text * (length // len(text) + 1))[:length]
    while len(line.encode()) > 2000:
        line = line[:-1]
    return line
