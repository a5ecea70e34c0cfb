#include "line_drawing.hpp"

#include "characters.hpp"
#include "console.hpp"

// Where each character of the line lies on the screen, and the drawing: the
// console cursor moved cell by cell in the PC screen's reading order, and
// the line rewritten from a change to the display width.

namespace lineeditor::linedrawing {

namespace {

constexpr char Blank = ' ';

}  // namespace

// Bytes of the character at `at` (a boundary before the end), marks included.
int32_t characterLength(int32_t at) {
    return characters::clusterLength(editor.lineText + at, editor.lineBytes - at, editor.utf8);
}

// Cells of that character: a mark without a base is shown on a blank of its
// own, so that every character has a cell to stand on.
int32_t characterCells(int32_t at, int32_t length) {
    if (editor.mask) {
        return 1;
    }
    const int32_t cells = characters::clusterWidth(editor.lineText + at, length, editor.utf8);
    return cells == 0 ? 1 : cells;
}

// The character at `at`, placed after a previous character that ended
// before cell `end`.
Character characterAt(int32_t at, int32_t end) {
    const int32_t length = characterLength(at);
    const int32_t cells = characterCells(at, length);
    const bool lastCellOfRow = (editor.startColumn - 1 + end) % editor.screenColumns == editor.screenColumns - 1;
    const bool pushed = cells == 2 && lastCellOfRow && editor.screenColumns >= 2;
    return {length, pushed ? end + 1 : end, cells};
}

// The cells at a character boundary: the cursor stands on the character's
// first cell, or just past the last one at the end of the line.
Place placeOf(int32_t position) {
    int32_t end = 0;
    for (int32_t at = 0; at < position;) {
        const Character character = characterAt(at, end);
        end = character.first + character.cells;
        at += character.length;
    }
    if (position < editor.lineBytes) {
        return {characterAt(position, end).first, end};
    }
    return {end, end};
}

int32_t previousBoundary(int32_t position) {
    int32_t previous = 0;
    for (int32_t at = 0; at < position; at += characterLength(at)) {
        previous = at;
    }
    return previous;
}

int32_t characterCount() {
    if (editor.countedCharacters == NotCounted) {
        int32_t count = 0;
        for (int32_t at = 0; at < editor.lineBytes; at += characterLength(at)) {
            ++count;
        }
        editor.countedCharacters = count;
    }
    return editor.countedCharacters;
}


// ----- The console cursor --------------------------------------------------

// Moves the console cursor `count` cells on, or back when negative, in the
// PC screen's reading order without scrolling: at the top-left and
// bottom-right cells a step still counts but the cursor stays.
void stepCells(int32_t count) {
    int32_t x = console::cursorColumn();
    int32_t y = console::cursorRow();
    for (; count < 0; ++count) {
        if (x > 1) {
            --x;
        } else if (y > 1) {
            x = editor.screenColumns;
            --y;
        }
    }
    for (; count > 0; --count) {
        if (x < editor.screenColumns) {
            ++x;
        } else if (y < editor.screenRows) {
            x = 1;
            ++y;
        }
    }
    console::placeCursor(x, y);
}

void moveToCell(int32_t cell) {
    if (cell != editor.screenCell) {
        stepCells(cell - editor.screenCell);
    }
    editor.screenCell = cell;
}

void moveCursorTo(int32_t position) {
    editor.cursor = position;
    moveToCell(placeOf(position).cell);
}

// ----- Drawing -------------------------------------------------------------

void flushScratch() {
    if (editor.scratchUsed > 0) {
        editor.scratchLine[editor.scratchUsed] = '\0';
        console::writeText(editor.scratchLine);
        editor.scratchUsed = 0;
    }
}

// Each write ends between characters: the console takes a sequence that a
// write cuts short as broken.
void put(const char* bytes, int32_t count) {
    for (int32_t index = 0; index < count; ++index) {
        const bool roomForASequence = editor.scratchUsed + characters::LongestSequence < ScratchCapacity;
        if (editor.scratchUsed == ScratchCapacity - 1 ||
            (!roomForASequence && !characters::isContinuation(static_cast<uint8_t>(bytes[index])))) {
            flushScratch();
        }
        editor.scratchLine[editor.scratchUsed++] = bytes[index];
    }
}

void putCharacter(int32_t at, const Character& character, int32_t end) {
    if (character.first > end) {
        put(&Blank, 1);  // the row's last cell, which a wide character left
    }
    if (editor.mask) {
        put(&MaskCharacter, 1);
        return;
    }
    char shown[characters::LongestShownForm];
    int32_t taken = 0;
    put(shown, characters::shownForm(editor.lineText + at, character.length, editor.utf8, shown, taken));
    put(editor.lineText + at + taken, character.length - taken);  // its marks
}

// Rewrites the line from the character at `position` to the display width,
// so that cells a longer line used are blanked, and puts the console cursor
// back where the editor's cursor is.
void drawFrom(int32_t position) {
    editor.countedCharacters = NotCounted;
    const Place start = placeOf(position);
    moveToCell(start.before);
    int32_t end = start.before;
    for (int32_t at = position; at < editor.lineBytes;) {
        const Character character = characterAt(at, end);
        putCharacter(at, character, end);
        end = character.first + character.cells;
        at += character.length;
    }
    if (end > editor.displayCells) {
        editor.displayCells = end;
    }
    for (int32_t cell = end; cell < editor.displayCells; ++cell) {
        put(&Blank, 1);
    }
    flushScratch();
    editor.screenCell = editor.displayCells;
    moveToCell(placeOf(editor.cursor).cell);
}

}  // namespace lineeditor::linedrawing
