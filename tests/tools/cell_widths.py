"""How many cells a character takes on a UTF-8 terminal, from Python's own
Unicode data, independent of the programs' tables: the oracle the tmux and
libvterm tests build their expected screens from.

A character takes two cells when it is East Asian wide or full-width, none
when it is a combining mark (or a format character), one otherwise. A byte
that is no UTF-8 (as the surrogateescape error handler gives it) takes one
cell and shows as the replacement character. Only the Python standard
library is used.
"""

import unicodedata

REPLACEMENT = "\ufffd"


def is_invalid_byte(character):
    """Whether `character` stands for a byte that is no UTF-8."""
    return "\udc80" <= character <= "\udcff"


def width(character):
    """The cells of one code point: 0, 1 or 2."""
    if is_invalid_byte(character):
        return 1
    if unicodedata.category(character) in ("Mn", "Me", "Cf"):
        return 0
    return 2 if unicodedata.east_asian_width(character) in ("W", "F") else 1


def characters(text):
    """The editor's characters: each code point with the marks that follow
    it (a mark at the start stands alone)."""
    result = []
    for character in text:
        if result and width(character) == 0:
            result[-1] += character
        else:
            result.append(character)
    return result


def shown(character):
    """What the screen shows for one of characters(), and its cells: a
    byte that is no UTF-8 as the replacement character, a mark with nothing
    before it on a blank of its own."""
    first = character[0]
    if is_invalid_byte(first):
        return REPLACEMENT + character[1:], 1
    if width(first) == 0:
        return " " + character, 1
    return character, width(first)


def cells(text):
    """The cells a text takes on one row."""
    return sum(shown(character)[1] for character in characters(text))
