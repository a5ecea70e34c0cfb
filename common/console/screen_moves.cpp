/*
 * Finds the way to a given cell that costs the fewest bytes on the wire, and writes it. Control
 * enters at move, which has cheapest build a few candidate paths, price each step as it is added
 * and keep the lowest; putPath then turns the winner into bytes. Pricing and writing are separate
 * code, so a change to how a sequence is written needs the same change in its cost. Printing the
 * target row's own cells counts as a move too, since it carries the cursor right.
 */
#include "screen_moves.hpp"

namespace screenupdate::moves {

namespace {

constexpr char Escape = '\x1b';
constexpr char Backspace = '\b';
constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr int32_t Decimal = 10;
constexpr int32_t LineBreakCost = 2;  // CR LF on the wire, however it is sent
constexpr int32_t EscapePairCost = 2;

int32_t digits(int32_t value) {
    int32_t count = 1;
    for (; value >= Decimal; value /= Decimal) {
        ++count;
    }
    return count;
}

void putNumber(Output* out, int32_t value) {
    // Ten places hold the largest int32_t, 2147483647. Digits come lowest first, so 40 is stored
    // as 0, 4 and read backwards; the value must not be negative.
    char reversed[Decimal];
    int32_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % Decimal);
        value /= Decimal;
    } while (value > 0);
    while (count > 0) {
        putByte(out, reversed[--count]);
    }
}

// The ways a cursor moves, as steps of a path.
enum class Way : uint8_t {
    Return,        // CR
    NewLines,      // CR LF, count times
    Backspaces,    // count times
    Index,         // ESC D, count times
    ReverseIndex,  // ESC M, count times
    Up,            // CUU
    Down,          // CUD
    Right,         // CUF
    Left,          // CUB
    Column,        // CHA
    Position,      // CUP
    Reprint,       // the cells from the cursor up to the column
};

struct Step {
    Way way;
    int32_t count;  // or the column; for Position the row
    int32_t column;
};

// add does not check this limit: a path is at most one opening step, one vertical step and the two
// that addHorizontal may append.
constexpr int32_t MostSteps = 4;

struct Path {
    Step steps[MostSteps];
    int32_t count;
    int32_t cost;
};

void add(Path& path, Way way, int32_t count, int32_t column, int32_t cost) {
    path.steps[path.count++] = Step{way, count, column};
    path.cost += cost;
}

// Counts what putPath writes for Position, which leaves out a column of 1, and the row too when
// both are 1. Row 12, column 1 takes 5 bytes (ESC [ 1 2 H); row 1, column 5 takes 6, since the row
// must then be written.
int32_t positionCost(int32_t column, int32_t row) {
    if (column == 1) {
        return row == 1 ? 3 : 3 + digits(row);
    }
    return 4 + digits(row) + digits(column);
}

int32_t columnCost(int32_t column) { return column == 1 ? 3 : 3 + digits(column); }

// Up or down `rows` rows (negative: up), keeping the column.
void addVertical(Path& path, int32_t rows) {
    if (rows == 0) {
        return;
    }
    const int32_t count = rows < 0 ? -rows : rows;
    // One or two rows go as escape pairs (2 or 4 bytes against 3 or 4); from three rows on the
    // counted sequence is shorter, 4 bytes against 6.
    if (EscapePairCost * count <= csiCost(count)) {
        add(path, rows < 0 ? Way::ReverseIndex : Way::Index, count, 0, EscapePairCost * count);
    } else {
        add(path, rows < 0 ? Way::Up : Way::Down, count, 0, csiCost(count));
    }
}

// Along the row from column `from` to column `to`, the cursor not held.
void addHorizontal(const Screen& screen, Path& path, const Cell* target, int32_t from, int32_t to) {
    if (from == to) {
        return;
    }
    // Only a starting value: without absolute columns it is priced Unreachable, and Backspaces or
    // Right below replaces it.
    Step best{Way::Column, to, 0};
    int32_t bestCost = screen.terminal.absoluteColumn ? columnCost(to) : Unreachable;
    auto consider = [&](Way way, int32_t count, int32_t cost) {
        if (cost < bestCost) {
            best = Step{way, count, 0};
            bestCost = cost;
        }
    };
    if (to < from) {
        consider(Way::Backspaces, from - to, from - to);
        consider(Way::Left, from - to, csiCost(from - to));
    } else {
        consider(Way::Right, to - from, csiCost(to - from));
        // Reprint carries the column to stop at, not a distance as Right does.
        consider(Way::Reprint, to, cellsCost(target, screen.columns, from, to));
    }
    if (to > 1) {
        // Back to the row's start, then on.
        const int32_t reprint = cellsCost(target, screen.columns, 1, to);
        const int32_t right = csiCost(to - 1);
        // From column 40 to 3, an absolute column costs 4 bytes, but a return and two one-byte
        // cells cost 3. These two steps then replace the single best one.
        if (1 + (reprint < right ? reprint : right) < bestCost) {
            add(path, Way::Return, 0, 0, 1);
            if (reprint < right) {
                add(path, Way::Reprint, to, 0, reprint);
            } else {
                add(path, Way::Right, to - 1, 0, right);
            }
            return;
        }
    } else {
        consider(Way::Return, 0, 1);
    }
    add(path, best.way, best.count, 0, bestCost);
}

Path cheapest(const Screen& screen, const Cursor& cursor, int32_t column, int32_t row, const Cell* target) {
    Path best{};
    best.cost = Unreachable;
    auto keep = [&](const Path& path) {
        // On a tie the path offered first stays.
        if (path.cost < best.cost) {
            best = path;
        }
    };
    const int32_t rows = row - cursor.row;
    if (screen.rowsKnown) {
        Path absolute{};
        add(absolute, Way::Position, row, column, positionCost(column, row));
        keep(absolute);
    }
    if (cursor.pending) {
        // Only a carriage return, a line break or an absolute column are
        // taken alike by every terminal from a held cursor.
        Path back{};
        add(back, Way::Return, 0, 0, 1);
        // The vertical step comes before the horizontal one because a reprint must happen on the
        // target row, whose cells it prints.
        addVertical(back, rows);
        addHorizontal(screen, back, target, 1, column);
        keep(back);
        if (screen.terminal.absoluteColumn) {
            Path absolute{};
            add(absolute, Way::Column, column, 0, columnCost(column));
            addVertical(absolute, rows);
            keep(absolute);
        }
    } else {
        Path plain{};
        addVertical(plain, rows);
        addHorizontal(screen, plain, target, cursor.column, column);
        keep(plain);
    }
    if (rows > 0) {
        Path down{};
        // Line breaks end in column 1, so the horizontal part starts there. To column 1 of the
        // next row this costs 2, where an index and a return cost 3.
        add(down, Way::NewLines, rows, 0, LineBreakCost * rows);
        addHorizontal(screen, down, target, 1, column);
        keep(down);
    }
    return best;
}

void putRepeated(Output* out, char first, char second, int32_t count) {
    for (int32_t index = 0; index < count; ++index) {
        putByte(out, first);
        if (second != '\0') {
            putByte(out, second);
        }
    }
}

// Follows the column in `at` because Reprint needs to know where to start. From a held cursor the
// first step always sets the column outright, so the starting value does no harm.
void putPath(const Screen& screen, Output* out, const Path& path, int32_t& at, const Cell* target) {
    for (int32_t index = 0; index < path.count; ++index) {
        const Step& step = path.steps[index];
        switch (step.way) {
            case Way::Return: putByte(out, CarriageReturn); at = 1; break;
            case Way::NewLines: putNewLines(screen, out, step.count); at = 1; break;
            case Way::Backspaces: putRepeated(out, Backspace, '\0', step.count); at -= step.count; break;
            case Way::Index: putRepeated(out, Escape, 'D', step.count); break;
            case Way::ReverseIndex: putRepeated(out, Escape, 'M', step.count); break;
            case Way::Up: putCsi(out, step.count, 'A'); break;
            case Way::Down: putCsi(out, step.count, 'B'); break;
            case Way::Right: putCsi(out, step.count, 'C'); at += step.count; break;
            case Way::Left: putCsi(out, step.count, 'D'); at -= step.count; break;
            case Way::Column: putCsi(out, step.count, 'G'); at = step.count; break;
            case Way::Position:
                putByte(out, Escape);
                putByte(out, '[');
                if (step.count != 1 || step.column != 1) {
                    putNumber(out, step.count);
                }
                if (step.column != 1) {
                    putByte(out, ';');
                    putNumber(out, step.column);
                }
                putByte(out, 'H');
                at = step.column;
                break;
            case Way::Reprint: putCells(out, target, at, step.count); at = step.count; break;
        }
    }
}

}  // namespace

// With no buffer the byte is only counted, so the same code can measure output.
void putByte(Output* out, char byte) {
    if (out->bytes != nullptr) {
        out->bytes[out->used] = byte;
    }
    ++out->used;
}

// A count of 1 is the default and is left out, as putCsi does: 3 bytes for 1, 5 for 12.
int32_t csiCost(int32_t count) { return count == 1 ? 3 : 3 + digits(count); }

void putCsi(Output* out, int32_t count, char final) {
    putByte(out, Escape);
    putByte(out, '[');
    if (count != 1) {
        putNumber(out, count);
    }
    putByte(out, final);
}

int32_t cellsCost(const Cell* row, int32_t columns, int32_t from, int32_t to) {
    // A reprint may neither start nor stop inside a wide character. `to` is exclusive and may be
    // one past the last column, where there is no cell to look at.
    if (row[from - 1].kind == CellKind::WideTail || (to <= columns && row[to - 1].kind == CellKind::WideTail)) {
        return Unreachable;
    }
    int32_t cost = 0;
    for (int32_t column = from; column < to; ++column) {
        if (row[column - 1].kind == CellKind::Unknown) {
            return Unreachable;
        }
        // Bytes, not cells: a character of three bytes costs 3.
        cost += row[column - 1].length;
    }
    return cost;
}

void putCells(Output* out, const Cell* row, int32_t from, int32_t to) {
    for (int32_t column = from; column < to; ++column) {
        const Cell& cell = row[column - 1];
        for (int32_t index = 0; index < cell.length; ++index) {
            putByte(out, cell.text[index]);
        }
    }
}

void putNewLines(const Screen& screen, Output* out, int32_t count) {
    // The return is added after the output leaves here, so three breaks put 3 bytes in the buffer
    // but are still priced at 6.
    if (screen.terminal.lineFeedAddsReturn) {
        putRepeated(out, LineFeed, '\0', count);
    } else {
        putRepeated(out, CarriageReturn, LineFeed, count);
    }
}

int32_t move(const Screen& screen, Cursor& cursor, int32_t column, int32_t row, const Cell* target, Output* out) {
    // A held cursor is never taken as already there, even at the same cell: the hold has to be
    // ended first.
    if (!cursor.pending && cursor.column == column && cursor.row == row) {
        return 0;
    }
    const Path path = cheapest(screen, cursor, column, row, target);
    if (out != nullptr) {
        int32_t at = cursor.column;
        putPath(screen, out, path, at, target);
    }
    // Updated even when `out` is null, so a caller that only wants the price should pass a copy of
    // its cursor.
    cursor = Cursor{column, row, false};
    return path.cost;
}

}  // namespace screenupdate::moves
