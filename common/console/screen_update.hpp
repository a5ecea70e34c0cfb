// The smallest update of a terminal's screen. The program draws as on a PC
// screen (text at the cursor, cursor placements); the drawing goes into the
// cells wanted, and at each flush the update works out, row by row, the
// fewest bytes that bring the cells shown to the cells wanted: only the cells
// that differ, insert and delete character where a row's cells shift, erase
// to the end of the row or screen where blanks are needed, and the shortest
// cursor move between the changes. Pure: the caller holds the state and the
// memory, and writes the bytes.
//
// A cell the update has no knowledge of (what stood on the screen before the
// program, or after the terminal changed size) is unknown: it is rewritten
// only when the drawing puts something there, and nothing is shifted over it
// or erased on it. The cells from where the program starts to the end of the
// screen are taken as blank, as a shell leaves them after its prompt.
//
// Rows move relatively unless the terminal told where the cursor stands, so
// a wrong guess of the row still updates the right cells.
#pragma once

#include <cstdint>

#include "screen_follower.hpp"

namespace screenupdate {

// Bytes of a cell's character with its marks. Terminals keep only a few
// marks to a cell; marks beyond this are dropped.
constexpr int32_t CellTextCapacity = 30;

enum class CellKind : uint8_t { Unknown, Narrow, Wide, WideTail };

struct Cell {
    CellKind kind;
    uint8_t length;
    char text[CellTextCapacity];
};

// What the terminal understands beyond the VT100's cursor moves, erases,
// index and reverse index.
struct Terminal {
    bool insertDelete;        // ICH and DCH
    bool absoluteColumn;      // CHA
    bool lineFeedAddsReturn;  // the terminal driver sends CR LF for LF
};

struct Cursor {
    int32_t column;  // 1-based
    int32_t row;
    bool pending;    // held in the last column until the next character
};

struct Screen {
    int32_t columns;
    int32_t rows;
    Cell* shown;    // rows * columns cells, row by row
    Cell* wanted;
    Cell* scratch;  // a row being planned, and the row it came from
    screenfollower::Follower drawing;  // the wanted cursor, by the PC rule
    int32_t scrolls;  // rows the drawing scrolled since the last flush
    Cursor cursor;    // the terminal's cursor
    bool rowsKnown;   // absolute rows may be used
    Terminal terminal;
};

// Cells of memory and bytes of output a screen of that size needs.
int32_t cellsNeeded(int32_t columns, int32_t rows);
int32_t outputNeeded(int32_t columns, int32_t rows);

// Starts following a screen with the cursor at column, row; the cells before
// it are unknown, the rest blank. `cells` holds cellsNeeded cells.
void start(Screen& screen, Cell* cells, int32_t columns, int32_t rows, int32_t column, int32_t row, bool utf8,
           bool rowsKnown, const Terminal& terminal);

// Nothing of what the screen shows is known any more (its size changed);
// the cursor stands at column, row. `cells` may be the old memory when it
// is large enough.
void forget(Screen& screen, Cell* cells, int32_t columns, int32_t rows, int32_t column, int32_t row);

// The drawing: text at the wanted cursor, by the PC rule (invalid bytes
// already replaced), and cursor placements.
void draw(Screen& screen, const char* bytes, int32_t count);
void place(Screen& screen, int32_t column, int32_t row);

// Text that went to the terminal as it stands, not through the update (while
// the cursor was not yet known): the cells shown take it from the cursor
// on, by the PC rule (the wrap owed after a last column was settled), and
// the cells wanted with them. Returns the rows it scrolled the screen.
int32_t shownAlready(Screen& screen, const char* bytes, int32_t count);

// Sets the cells wanted from column, row to the end of the screen blank.
void blankFrom(Screen& screen, int32_t column, int32_t row);

// Writes the update into `bytes` (outputNeeded of room) and returns its
// length; afterwards the terminal shows what was drawn.
int32_t flush(Screen& screen, char* bytes);

}  // namespace screenupdate
