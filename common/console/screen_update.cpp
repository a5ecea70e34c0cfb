#include "screen_update.hpp"

#include "screen_moves.hpp"

namespace screenupdate {

namespace {

using moves::Output;
using moves::Unreachable;

constexpr char Blank = ' ';
constexpr char Escape = '\x1b';
constexpr int32_t EraseCost = 3;            // ESC [ K, ESC [ J
constexpr int32_t RowClearingCost = 5;      // a move to a row below and its erase, at the least
constexpr int32_t MovesWorstCost = 32;      // the dearest cursor move, with room to spare
constexpr int32_t ScratchRows = 3;          // the row worked on, the row shifted, the cells to write
constexpr char ReplacementText[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr int32_t ReplacementLength = 3;

Cell* rowOf(Cell* cells, const Screen& s, int32_t row) { return cells + (row - 1) * s.columns; }

bool same(const Cell& a, const Cell& b) {
    if (a.kind != b.kind || a.length != b.length) {
        return false;
    }
    for (int32_t index = 0; index < a.length; ++index) {
        if (a.text[index] != b.text[index]) {
            return false;
        }
    }
    return true;
}

bool isBlank(const Cell& cell) { return cell.kind == CellKind::Narrow && cell.length == 1 && cell.text[0] == Blank; }

void makeBlank(Cell& cell) {
    cell.kind = CellKind::Narrow;
    cell.length = 1;
    cell.text[0] = Blank;
}

void copyCells(Cell* to, const Cell* from, int32_t count) {
    for (int32_t index = 0; index < count; ++index) {
        to[index] = from[index];
    }
}

void blankCells(Cell* cells, int32_t count) {
    for (int32_t index = 0; index < count; ++index) {
        makeBlank(cells[index]);
    }
}

bool rowBlank(const Cell* row, int32_t columns) {
    for (int32_t index = 0; index < columns; ++index) {
        if (!isBlank(row[index])) {
            return false;
        }
    }
    return true;
}

// The screen scrolls up `count` rows; blank rows come in at the bottom.
void scrollCells(const Screen& s, Cell* cells, int32_t count) {
    const int32_t kept = (s.rows - count) * s.columns;
    copyCells(cells, cells + count * s.columns, kept);
    blankCells(cells + kept, count * s.columns);
}

// ----- The drawing ----------------------------------------------------------

// A character written over half of a wide one blanks its other half, as
// terminals do.
void clearUnder(Cell* row, int32_t columns, int32_t column) {
    const Cell& cell = row[column - 1];
    if (cell.kind == CellKind::WideTail && column > 1) {
        makeBlank(row[column - 2]);
    }
    if (cell.kind == CellKind::Wide && column < columns) {
        makeBlank(row[column]);
    }
}

void putCharacter(const Screen& s, Cell* cells, const screenfollower::Placement& p) {
    if (p.column < 1 || p.row < 1 || p.column > s.columns || p.row > s.rows) {
        return;
    }
    const char* bytes = p.replaced ? ReplacementText : p.bytes;
    const int32_t length = p.replaced ? ReplacementLength : p.length;
    Cell* row = rowOf(cells, s, p.row);
    Cell& cell = row[p.column - 1];
    if (p.cells == 0) {
        // A mark joins the character of its cell.
        if ((cell.kind == CellKind::Narrow || cell.kind == CellKind::Wide) && cell.length + length <= CellTextCapacity) {
            for (int32_t index = 0; index < length; ++index) {
                cell.text[cell.length++] = bytes[index];
            }
        }
        return;
    }
    const bool wide = p.cells == 2 && p.column < s.columns;
    clearUnder(row, s.columns, p.column);
    if (wide) {
        clearUnder(row, s.columns, p.column + 1);
        row[p.column].kind = CellKind::WideTail;
        row[p.column].length = 0;
    }
    cell.kind = wide ? CellKind::Wide : CellKind::Narrow;
    cell.length = static_cast<uint8_t>(length);
    for (int32_t index = 0; index < length; ++index) {
        cell.text[index] = bytes[index];
    }
}

// Follows bytes by the PC rule into the wanted cells, and into the shown
// ones too when they went out as they are; returns the rows scrolled.
int32_t follow(Screen& s, const char* bytes, int32_t count, bool shownToo) {
    int32_t scrolled = 0;
    auto scroll = [&]() {
        scrollCells(s, s.wanted, 1);
        ++scrolled;
        if (shownToo) {
            scrollCells(s, s.shown, 1);
        } else if (s.scrolls < s.rows) {
            ++s.scrolls;
        }
    };
    for (int32_t index = 0; index < count; ++index) {
        const screenfollower::Step step = screenfollower::follow(s.drawing, static_cast<uint8_t>(bytes[index]));
        for (int32_t at = 0; at < step.count; ++at) {
            const screenfollower::Placement& placement = step.placements[at];
            if (placement.scrollBefore) {
                scroll();
            }
            putCharacter(s, s.wanted, placement);
            if (shownToo) {
                putCharacter(s, s.shown, placement);
            }
            if (placement.scrollAfter) {
                scroll();
            }
        }
        if (step.scrolled) {
            scroll();
        }
    }
    return scrolled;
}

// ----- Planning one row -----------------------------------------------------

// How a row is brought to what is wanted: at most one shift of its cells
// (insert or delete character), the cells that still differ written, and
// the rest of the row, or of the screen, erased.
struct Plan {
    int32_t shiftAt;  // column; 0 for none
    int32_t shift;    // cells: positive inserted, negative deleted
    int32_t eraseAt;  // column; 0 for none
    bool eraseBelow;  // the rows below too
};

void applyShift(Cell* row, int32_t columns, const Plan& plan) {
    if (plan.shift > 0) {
        for (int32_t column = columns; column >= plan.shiftAt + plan.shift; --column) {
            row[column - 1] = row[column - 1 - plan.shift];
        }
        blankCells(row + plan.shiftAt - 1, plan.shift);
    } else if (plan.shift < 0) {
        const int32_t count = -plan.shift;
        for (int32_t column = plan.shiftAt; column <= columns - count; ++column) {
            row[column - 1] = row[column - 1 + count];
        }
        blankCells(row + columns - count, count);
    }
}

// Marks the cells to write (`length` 1 in `marks`): those that differ after
// the shift, and the other half of every wide character they touch.
void markCells(const Screen& s, const Cell* shifted, const Cell* wanted, const Plan& plan, Cell* marks) {
    const int32_t end = plan.eraseAt != 0 ? plan.eraseAt : s.columns + 1;
    for (int32_t column = 1; column <= s.columns; ++column) {
        const Cell& want = wanted[column - 1];
        marks[column - 1].length = static_cast<uint8_t>(column < end && want.kind != CellKind::Unknown && !same(shifted[column - 1], want));
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t column = 1; column <= s.columns; ++column) {
            if (marks[column - 1].length == 0) {
                continue;
            }
            const bool tail = wanted[column - 1].kind == CellKind::WideTail || shifted[column - 1].kind == CellKind::WideTail;
            const bool head = wanted[column - 1].kind == CellKind::Wide || shifted[column - 1].kind == CellKind::Wide;
            if (tail && column > 1 && marks[column - 2].length == 0) {
                marks[column - 2].length = 1;
                changed = true;
            }
            if (head && column + 1 < end && marks[column].length == 0) {
                marks[column].length = 1;
                changed = true;
            }
        }
    }
}

// Walks the plan from left to right and returns its cost; with `execute`
// it writes the bytes and leaves the terminal's row and cursor as it made
// them.
int32_t play(Screen& s, int32_t row, const Cell* wanted, const Plan& plan, Output* out) {
    const int32_t columns = s.columns;
    const bool execute = out != nullptr;
    Cell* shown = rowOf(s.shown, s, row);
    Cell* work = execute ? shown : s.scratch;
    Cell* shifted = s.scratch + columns;
    Cell* marks = s.scratch + 2 * columns;
    if (!execute) {
        copyCells(work, shown, columns);
    }
    copyCells(shifted, shown, columns);
    applyShift(shifted, columns, plan);
    markCells(s, shifted, wanted, plan, marks);

    Cursor cursor = s.cursor;
    int32_t cost = 0;
    bool shiftDone = plan.shift == 0;
    for (int32_t column = 1; column <= columns;) {
        if (!shiftDone && column == plan.shiftAt) {
            cost += moves::move(s, cursor, column, row, work, out);
            const int32_t count = plan.shift > 0 ? plan.shift : -plan.shift;
            cost += moves::csiCost(count);
            if (execute) {
                moves::putCsi(out, count, plan.shift > 0 ? '@' : 'P');
            }
            applyShift(work, columns, plan);
            shiftDone = true;
        }
        if (marks[column - 1].length == 0) {
            ++column;
            continue;
        }
        int32_t end = column + 1;
        while (end <= columns && marks[end - 1].length != 0 && (shiftDone || end != plan.shiftAt)) {
            ++end;
        }
        if (column == 1 && cursor.pending && cursor.row == row - 1) {
            cursor = Cursor{1, row, false};  // the terminal wraps by itself
        } else {
            cost += moves::move(s, cursor, column, row, work, out);
        }
        cost += moves::cellsCost(wanted, columns, column, end);
        if (execute) {
            moves::putCells(out, wanted, column, end);
        }
        copyCells(work + column - 1, wanted + column - 1, end - column);
        cursor = end > columns ? Cursor{columns, row, true} : Cursor{end, row, false};
        column = end;
    }
    if (plan.eraseAt != 0) {
        cost += moves::move(s, cursor, plan.eraseAt, row, work, out) + EraseCost;
        if (execute) {
            moves::putByte(out, Escape);
            moves::putByte(out, '[');
            moves::putByte(out, plan.eraseBelow ? 'J' : 'K');
        }
        blankCells(work + plan.eraseAt - 1, columns - plan.eraseAt + 1);
        if (execute && plan.eraseBelow) {
            blankCells(rowOf(s.shown, s, row) + columns, (s.rows - row) * columns);
        }
    }
    if (execute) {
        s.cursor = cursor;
    }
    return cost;
}

// Rows below `row` that show something other than blanks.
int32_t rowsToClearBelow(const Screen& s, int32_t row) {
    int32_t count = 0;
    for (int32_t below = row + 1; below <= s.rows; ++below) {
        count += rowBlank(rowOf(s.shown, s, below), s.columns) ? 0 : 1;
    }
    return count;
}

struct Choice {
    Plan plan;
    int32_t cost;
};

// The shifted row of a plan, and the erase that its blank end allows.
void considerWithErase(Screen& s, int32_t row, const Cell* wanted, Plan plan, int32_t tail, int32_t belowCost,
                       Choice& best) {
    Cell* shifted = s.scratch + s.columns;
    copyCells(shifted, rowOf(s.shown, s, row), s.columns);
    applyShift(shifted, s.columns, plan);
    int32_t cost = play(s, row, wanted, plan, nullptr) + belowCost;
    if (cost < best.cost) {
        best = Choice{plan, cost};
    }
    if (tail > s.columns && belowCost == 0) {
        return;
    }
    int32_t at = tail;
    while (at <= s.columns && same(shifted[at - 1], wanted[at - 1])) {
        ++at;
    }
    if (at > s.columns) {
        if (belowCost == 0) {
            return;
        }
        at = tail;  // the row is right from here on; the rows below are not
    }
    if (at <= s.columns && shifted[at - 1].kind == CellKind::WideTail) {
        if (at - 1 < tail) {
            return;
        }
        --at;
    }
    if (at > s.columns) {
        return;
    }
    plan.eraseAt = at;
    plan.eraseBelow = belowCost > 0;
    cost = play(s, row, wanted, plan, nullptr);
    if (cost < best.cost) {
        best = Choice{plan, cost};
    }
}

// Brings the terminal's row `row` to the wanted row; `blankBelow` tells
// that every wanted row below it is blank.
void updateRow(Screen& s, int32_t wantedRow, int32_t row, bool blankBelow, Output* out) {
    const int32_t columns = s.columns;
    const Cell* shown = rowOf(s.shown, s, row);
    const Cell* wanted = rowOf(s.wanted, s, wantedRow);
    int32_t first = 1;
    while (first <= columns &&
           (wanted[first - 1].kind == CellKind::Unknown || same(shown[first - 1], wanted[first - 1]))) {
        ++first;
    }
    const int32_t clear = blankBelow ? rowsToClearBelow(s, row) : 0;
    if (first > columns && clear == 0) {
        return;
    }
    // The wanted row is blank from `tail` on.
    int32_t tail = columns + 1;
    while (tail > 1 && isBlank(wanted[tail - 2])) {
        --tail;
    }
    const int32_t belowCost = clear * RowClearingCost;
    Choice best{Plan{}, Unreachable};
    considerWithErase(s, row, wanted, Plan{}, tail, belowCost, best);
    if (s.terminal.insertDelete && first <= columns) {
        int32_t at = first;
        while (at > 1 && (shown[at - 1].kind == CellKind::WideTail || wanted[at - 1].kind == CellKind::WideTail)) {
            --at;
        }
        bool known = true;
        for (int32_t column = at; column <= columns; ++column) {
            known = known && wanted[column - 1].kind != CellKind::Unknown;
        }
        for (int32_t count = 1; known && count <= columns - at; ++count) {
            // Inserted: nothing cut at the right margin, and the first cell
            // shifted lands where it is wanted.
            if (shown[columns - count].kind != CellKind::WideTail && same(shown[at - 1], wanted[at - 1 + count])) {
                considerWithErase(s, row, wanted, Plan{at, count, 0, false}, tail, belowCost, best);
            }
            // Deleted: nothing cut where the deleted cells end, and the
            // first cell after them lands where it is wanted.
            if (shown[at - 1 + count].kind != CellKind::WideTail && same(shown[at - 1 + count], wanted[at - 1])) {
                considerWithErase(s, row, wanted, Plan{at, -count, 0, false}, tail, belowCost, best);
            }
        }
    }
    (void)play(s, row, wanted, best.plan, out);
}

// The wanted rows from this one on are all blank.
int32_t firstBlankRow(const Screen& s) {
    int32_t row = s.rows + 1;
    while (row > 1 && rowBlank(rowOf(s.wanted, s, row - 1), s.columns)) {
        --row;
    }
    return row;
}

// The terminal scrolls `count` rows, from its bottom row.
void scrollShown(Screen& s, int32_t count, Output* out) {
    if (s.cursor.row != s.rows) {
        (void)moves::move(s, s.cursor, 1, s.rows, rowOf(s.shown, s, s.rows), out);
    }
    moves::putNewLines(s, out, count);
    scrollCells(s, s.shown, count);
    s.cursor = Cursor{1, s.rows, false};
}

}  // namespace

int32_t cellsNeeded(int32_t columns, int32_t rows) { return 2 * columns * rows + ScratchRows * columns; }

int32_t outputNeeded(int32_t columns, int32_t rows) {
    return rows * (columns * (CellTextCapacity + moves::csiCost(columns)) + MovesWorstCost) + 2 * rows +
           2 * MovesWorstCost;
}

void forget(Screen& s, Cell* cells, int32_t columns, int32_t rows, int32_t column, int32_t row) {
    s.columns = columns;
    s.rows = rows;
    s.shown = cells;
    s.wanted = cells + columns * rows;
    s.scratch = cells + 2 * columns * rows;
    for (int32_t index = 0; index < 2 * columns * rows; ++index) {
        cells[index].kind = CellKind::Unknown;
        cells[index].length = 0;
    }
    s.drawing = screenfollower::start(columns, rows, column, row, s.drawing.utf8);
    s.scrolls = 0;
    s.cursor = Cursor{column, row, false};
}

void start(Screen& s, Cell* cells, int32_t columns, int32_t rows, int32_t column, int32_t row, bool utf8,
           bool rowsKnown, const Terminal& terminal) {
    s = Screen{};
    s.drawing.utf8 = utf8;
    s.rowsKnown = rowsKnown;
    s.terminal = terminal;
    forget(s, cells, columns, rows, column, row);
    const int32_t from = (row - 1) * columns + column - 1;
    blankCells(s.shown + from, columns * rows - from);
    blankCells(s.wanted + from, columns * rows - from);
}

void draw(Screen& s, const char* bytes, int32_t count) { (void)follow(s, bytes, count, false); }

void place(Screen& s, int32_t column, int32_t row) {
    (void)screenfollower::settleBeforeMove(s.drawing);
    s.drawing.column = column;
    s.drawing.row = row;
}

int32_t shownAlready(Screen& s, const char* bytes, int32_t count) {
    const int32_t scrolled = follow(s, bytes, count, true);
    s.cursor = Cursor{s.drawing.column, s.drawing.row, false};
    return scrolled;
}

void blankFrom(Screen& s, int32_t column, int32_t row) {
    const int32_t from = (row - 1) * s.columns + column - 1;
    blankCells(s.wanted + from, s.columns * s.rows - from);
}

int32_t flush(Screen& s, char* bytes) {
    Output out{bytes, 0};
    const int32_t scrolled = s.scrolls;
    const int32_t blankFromRow = firstBlankRow(s);
    // Rows that stay on the screen are brought right before it scrolls, so
    // that a character written into the bottom row's last cell scrolls it.
    for (int32_t row = 1; row <= s.rows - scrolled; ++row) {
        updateRow(s, row, row + scrolled, row + 1 >= blankFromRow, &out);
    }
    if (scrolled > 0) {
        scrollShown(s, scrolled, &out);
    }
    for (int32_t row = s.rows - scrolled + 1; row <= s.rows; ++row) {
        updateRow(s, row, row, row + 1 >= blankFromRow, &out);
    }
    (void)moves::move(s, s.cursor, s.drawing.column, s.drawing.row, rowOf(s.shown, s, s.drawing.row), &out);
    s.scrolls = 0;
    return out.used;
}

}  // namespace screenupdate
