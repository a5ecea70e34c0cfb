// The line editor's state, and where its line lies on the screen and how it
// is drawn there, shared by the editing (line_editor.cpp) and the drawing
// (line_drawing.cpp). One editor per process.
#pragma once

#include <cstdint>

#include "line_capacity.hpp"
#include "text.hpp"

namespace lineeditor {

// The most bytes the line can hold; a longer limit would outgrow it.
constexpr int32_t LongestLine = LineCapacity - 1;
// The redraw's scratch line, written out whenever it is full.
constexpr int32_t ScratchCapacity = LineCapacity + 1;
// The line's characters are to be counted again.
constexpr int32_t NotCounted = -1;
constexpr char MaskCharacter = '*';

struct Editor {
    char lineText[LineCapacity];
    int32_t lineBytes;
    bool utf8;
    bool mask;
    bool upperCase;
    bool numericOnly;
    int32_t maxLength;  // characters
    bool accepted;
    int32_t cursor;  // byte offset; lineBytes is just past the last character
    bool insertMode;
    bool cursorAtBeginning;
    int32_t screenColumns;
    int32_t screenRows;
    int32_t startColumn;   // the screen column of the line's first cell
    int32_t screenCell;    // the line's cell that the console cursor stands on
    int32_t displayCells;  // the most cells the line has covered during this run
    ShortText promptText;
    // A key byte read while looking for a character's continuation, to be
    // handled next.
    bool keyHeld;
    uint8_t heldKey;
    // The count holds until the line is next drawn, as every change to it
    // is: a full line turns away each byte of a long paste without counting.
    int32_t countedCharacters;
    char scratchLine[ScratchCapacity];
    int32_t scratchUsed;
};

extern Editor editor;

namespace linedrawing {

struct Character {
    int32_t length;  // bytes
    int32_t first;   // its first cell
    int32_t cells;
};

struct Place {
    int32_t cell;    // where the cursor stands at this boundary
    int32_t before;  // where the character before it ended
};

// Bytes of the character at `at` (a boundary before the end), marks included.
int32_t characterLength(int32_t at);

// The character at `at`, placed after a previous character that ended
// before cell `end`.
Character characterAt(int32_t at, int32_t end);

// The cells at a character boundary.
Place placeOf(int32_t position);

int32_t previousBoundary(int32_t position);

// The line's characters, counted once until the line is next drawn.
int32_t characterCount();

// Moves the editor's cursor to the boundary `position`, and the console
// cursor to its cell.
void moveCursorTo(int32_t position);

// Moves the console cursor to the line's cell `cell`.
void moveToCell(int32_t cell);

// Rewrites the line from the character at `position` to the display width
// and puts the console cursor back where the editor's cursor is.
void drawFrom(int32_t position);

}  // namespace linedrawing

}  // namespace lineeditor
