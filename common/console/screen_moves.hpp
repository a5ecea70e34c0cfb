// The bytes of a screen update: cursor moves, by the cheapest way to get
// there, and the sequences that change cells. Every cost is in bytes on the
// wire. Part of the screen update; nothing else uses it.
#pragma once

#include <cstdint>

#include "screen_update.hpp"

namespace screenupdate::moves {

// More than any update costs: a way that cannot be taken.
constexpr int32_t Unreachable = 1 << 28;

// Where the bytes go; with `bytes` null they are only counted.
struct Output {
    char* bytes;
    int32_t used;
};

void putByte(Output* out, char byte);

// ESC [ n final, the count left out when it is 1.
int32_t csiCost(int32_t count);
void putCsi(Output* out, int32_t count, char final);

// Bytes of the cells from column `from` up to `to` (not included) of a row
// when they are written as they stand; Unreachable when one is unknown or a
// wide character would be cut at either end.
int32_t cellsCost(const Cell* row, int32_t columns, int32_t from, int32_t to);
void putCells(Output* out, const Cell* row, int32_t from, int32_t to);

// Line feeds with a carriage return each: `count` rows down, column 1 (the
// screen scrolls at the bottom row).
void putNewLines(const Screen& screen, Output* out, int32_t count);

// Moves the cursor to column, row the cheapest way and returns the cost;
// `target` is that row's cells as the terminal shows them (they may be
// written again on the way).
int32_t move(const Screen& screen, Cursor& cursor, int32_t column, int32_t row, const Cell* target, Output* out);

}  // namespace screenupdate::moves
