// Where text written to a terminal lands: the console follows its own writes
// with this, to know the cursor without asking the terminal. Pure: the
// caller holds the state and writes the bytes.
//
// The cursor is kept by the PC rule: after a character in the last column it
// is already at the start of the next row (the screen scrolls at the bottom).
// A terminal instead holds its cursor in the last column until the next
// character comes, and wraps then; wrapOwed marks that state, so that the
// console can settle it ("\r\n") before anything that is not a character.
//
// An escape sequence (a colour, a window title) takes no cell: the follower
// passes over it as terminals do.
//
// In UTF-8 a character takes the cells its width gives: a wide character
// that finds only the last cell of a row free goes to the next row, leaving
// that cell empty, and a zero-width one joins the cell before it. Bytes that
// form no valid character take one cell each.
#pragma once

#include <cstdint>

#include "characters.hpp"

namespace screenfollower {

struct Follower {
    int32_t columns;
    int32_t rows;
    int32_t column;  // 1-based, by the PC rule
    int32_t row;
    bool wrapOwed;   // the terminal still holds its cursor in the last column
    bool utf8;
    int32_t lastColumn;  // the first cell of the last character placed
    int32_t lastRow;
    int32_t lastCells;
    char partial[characters::LongestSequence];  // a character begun in UTF-8
    int32_t partialCount;
    uint8_t escape;  // how far into an escape sequence (none, after ESC, CSI, string)
};

// One character put on the screen.
struct Placement {
    int32_t column;     // its first cell; for a zero-width one the cell it joins
    int32_t row;        // (column 0: there is none on this row)
    int32_t cells;      // 0, 1 or 2
    bool scrollBefore;  // the screen scrolled up one row before it was placed
    bool scrollAfter;   // ... after it, as the cursor moved on past the bottom row
    bool replaced;      // invalid bytes: the terminal shows a replacement mark
    char bytes[characters::LongestSequence];
    int32_t length;
};

// What one written byte did. At most the bytes of a broken sequence and the
// byte itself are placed at once.
constexpr int32_t MostPlacements = characters::LongestSequence + 1;
struct Step {
    bool settleFirst;  // the console must write "\r\n" before this byte
    bool scrolled;     // a line feed at the bottom row scrolled the screen
    int32_t count;
    Placement placements[MostPlacements];
};

// Whether the byte at `bytes`, the first of the `count` still to write, is
// one that terminals show as they like (a replacement mark, or nothing at
// all): in UTF-8, a byte that begins no whole character within the write and
// continues none begun before. The console writes U+FFFD in its place, which
// every terminal shows in the one cell the follower gives it; its writes
// while drawing end between characters, so a sequence that the end of one
// cuts short is broken.
bool showsAsReplacement(const Follower& follower, const char* bytes, int32_t count);

// A follower for a screen of that size with the cursor at column, row.
Follower start(int32_t columns, int32_t rows, int32_t column, int32_t row, bool utf8);

// Follows one byte written to the terminal.
Step follow(Follower& follower, uint8_t byte);

// At the end of a write, or before the console moves the cursor itself:
// whether "\r\n" must go out to settle an owed wrap. A character still
// incomplete at the end of a write stays pending (the next write may finish
// it); before a cursor move it is taken as invalid bytes, as the terminal
// will when the move's escape sequence comes.
bool settleAtEnd(Follower& follower);
bool settleBeforeMove(Follower& follower);

}  // namespace screenfollower
