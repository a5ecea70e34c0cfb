/*
 * Models the receiving side of a terminal: feed sorts the bytes into characters, control bytes and
 * escape sequences, and print, control and csi apply them to a grid of cells and a cursor. An
 * unfinished sequence waits in partial, so input may be split between calls at any byte. Output
 * that the model objects to is listed in faults and the run goes on. A terminal has to come from
 * make, which creates its cells.
 */
#include "vt_screen.hpp"

#include "characters.hpp"

namespace vtscreen {

namespace {

constexpr char Escape = '\x1b';

std::string& cellAt(Terminal& t, int32_t column, int32_t row) {
    return t.cells[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
}

// Records where the cursor is at this moment, so callers report before they move it.
void fault(Terminal& t, const std::string& what) {
    t.faults.push_back(what + " at " + std::to_string(t.column) + "," + std::to_string(t.row));
}

// The column is left as it is; callers that want a new line set it to 1 themselves. On the last
// row the screen scrolls instead of the cursor moving, and scrolls counts it.
void lineFeed(Terminal& t) {
    t.pending = false;
    if (t.row < t.rows) {
        ++t.row;
        return;
    }
    t.cells.erase(t.cells.begin());
    t.cells.emplace_back(static_cast<size_t>(t.columns), " ");
    ++t.scrolls;
}

// A character written over half of a wide one blanks its other half.
void clearUnder(Terminal& t, int32_t column, int32_t row) {
    std::string& text = cellAt(t, column, row);
    if (text.empty() && column > 1) {
        cellAt(t, column - 1, row) = " ";
    }
    if (column < t.columns && cellAt(t, column + 1, row).empty()) {
        cellAt(t, column + 1, row) = " ";
    }
    text = " ";
}

void print(Terminal& t, const std::string& bytes, int32_t width) {
    if (width == 0) {
        // The character to join is left of the cursor, or under it when the cursor is held in the
        // last column. If that cell is a right half, the mark goes one further left: after a wide
        // character in columns 5 and 6 the cursor is at 7, and the mark joins cell 5. In column 1
        // with nothing held, the mark is dropped.
        int32_t column = t.pending ? t.columns : t.column - 1;
        if (column >= 1 && cellAt(t, column, t.row).empty() && column > 1) {
            --column;
        }
        if (column >= 1) {
            cellAt(t, column, t.row) += bytes;
        }
        return;
    }
    // The wrap is made only now, when another character follows, so filling the bottom-right cell
    // does not scroll by itself.
    if (t.pending) {
        t.column = 1;
        lineFeed(t);
    }
    if (width == 2 && t.column == t.columns) {
        fault(t, "wide character in the last column");
        t.column = 1;
        lineFeed(t);
    }
    for (int32_t offset = 0; offset < width; ++offset) {
        clearUnder(t, t.column + offset, t.row);
    }
    cellAt(t, t.column, t.row) = bytes;
    if (width == 2) {
        cellAt(t, t.column + 1, t.row) = "";
    }
    t.column += width;
    // After a character in column 80 of 80 the column would be 81. It is set back to 80, and
    // pending remembers the wrap that is due.
    if (t.column > t.columns) {
        t.column = t.columns;
        t.pending = true;
    }
}

// True when the column holds a right half, so that an edit starting there would part it from its
// left half. Columns off the screen give false, which lets callers ask about the one just past the
// edge.
bool cutsWide(const Terminal& t, int32_t column) {
    return column >= 1 && column <= t.columns &&
           t.cells[static_cast<size_t>(t.row - 1)][static_cast<size_t>(column - 1)].empty();
}

int32_t clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

// Notes a relative move made while a wrap is due, then drops the wrap, so the move counts from the
// last column.
void relative(Terminal& t, const char* name) {
    if (t.pending) {
        fault(t, std::string(name) + " from a held cursor");
    }
    t.pending = false;
}

void csi(Terminal& t, const std::string& parameters, char final) {
    std::vector<int32_t> numbers;
    std::string current;
    // The added semicolon closes the last number. "5;10" gives 5 and 10, and an empty string gives
    // a single 0, so numbers[0] exists in every case.
    for (const char character : parameters + ";") {
        if (character == ';') {
            numbers.push_back(current.empty() ? 0 : std::stoi(current));
            current.clear();
        } else {
            current += character;
        }
    }
    // A missing or zero parameter means 1 for moves and shifts. The erases test numbers[0] itself,
    // since 0 has its own meaning there.
    const int32_t first = numbers[0] == 0 ? 1 : numbers[0];
    auto& row = t.cells[static_cast<size_t>(t.row - 1)];
    switch (final) {
        case 'A': relative(t, "CUU"); t.row = clamp(t.row - first, 1, t.rows); break;
        case 'B': relative(t, "CUD"); t.row = clamp(t.row + first, 1, t.rows); break;
        case 'C': relative(t, "CUF"); t.column = clamp(t.column + first, 1, t.columns); break;
        case 'D': relative(t, "CUB"); t.column = clamp(t.column - first, 1, t.columns); break;
        case 'G':
            if (t.vt100) {
                fault(t, "CHA on a VT100");
            }
            t.pending = false;
            t.column = clamp(first, 1, t.columns);
            break;
        // The row comes first: "5;10" goes to row 5, column 10.
        case 'H': {
            t.pending = false;
            const int32_t second = numbers.size() > 1 && numbers[1] != 0 ? numbers[1] : 1;
            t.row = clamp(first, 1, t.rows);
            t.column = clamp(second, 1, t.columns);
            break;
        }
        case '@':
        case 'P': {
            if (t.vt100) {
                fault(t, std::string(final == '@' ? "ICH" : "DCH") + " on a VT100");
            }
            if (t.pending) {
                fault(t, "shift from a held cursor");
            }
            // Limited to the cells from the cursor to the right edge: at column 78 of 80, a count
            // of 10 becomes 3.
            const int32_t count = clamp(first, 1, t.columns - t.column + 1);
            // A shift can split a pair at the cursor, at the first cell an insertion pushes off
            // the right edge, or at the first cell kept after a deletion. Inserting 3 of 80
            // columns pushes off cells 78 to 80, so 78 must not be a right half.
            if (cutsWide(t, t.column) || (final == '@' && cutsWide(t, t.columns - count + 1)) ||
                (final == 'P' && cutsWide(t, t.column + count))) {
                fault(t, "a shift cuts a wide character");
            }
            const auto at = static_cast<size_t>(t.column - 1);
            // The row must end with exactly t.columns cells: an insertion lengthens it and the
            // surplus is cut at the right, while a deletion is filled up with blanks there.
            if (final == '@') {
                row.insert(row.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(count), " ");
                row.resize(static_cast<size_t>(t.columns));
            } else {
                row.erase(row.begin() + static_cast<std::ptrdiff_t>(at),
                          row.begin() + static_cast<std::ptrdiff_t>(at) + count);
                row.resize(static_cast<size_t>(t.columns), " ");
            }
            break;
        }
        case 'K':
        case 'J':
            if (numbers[0] != 0) {
                fault(t, "an erase other than to the end");
            }
            if (cutsWide(t, t.column)) {
                fault(t, "an erase cuts a wide character");
            }
            // Both erases blank the cursor's row from the cursor on; J then blanks the rows below
            // as well. The cursor does not move.
            for (int32_t column = t.column; column <= t.columns; ++column) {
                cellAt(t, column, t.row) = " ";
            }
            if (final == 'J') {
                for (int32_t below = t.row + 1; below <= t.rows; ++below) {
                    t.cells[static_cast<size_t>(below - 1)].assign(static_cast<size_t>(t.columns), " ");
                }
            }
            break;
        default: fault(t, "unknown sequence " + parameters + final); break;
    }
}

void control(Terminal& t, char byte) {
    switch (byte) {
        case '\r': t.column = 1; t.pending = false; break;
        case '\n':
            // A bare line feed keeps the column unless this setting adds the return.
            if (t.lineFeedAddsReturn) {
                t.column = 1;
            }
            lineFeed(t);
            break;
        case '\b':
            relative(t, "BS");
            if (t.column > 1) {
                --t.column;
            }
            break;
        default: fault(t, "control byte " + std::to_string(static_cast<int>(byte))); break;
    }
}

// Takes the escape sequence in `partial` when it is complete.
void escapeSequence(Terminal& t) {
    const std::string& s = t.partial;
    if (s.size() < 2) {
        return;
    }
    if (s[1] == 'D' || s[1] == 'M') {
        t.partial.clear();
        if (s[1] == 'D') {
            lineFeed(t);
        } else if (t.row == 1) {
            fault(t, "scroll down");
        } else {
            t.pending = false;
            --t.row;
        }
        return;
    }
    if (s[1] != '[') {
        fault(t, "unknown escape");
        t.partial.clear();
        return;
    }
    const char last = s.back();
    // The size test is needed because '[' itself lies in the range of final bytes and would
    // otherwise end the sequence at once.
    if (s.size() > 2 && last >= 0x40 && last <= 0x7E) {
        const std::string parameters = s.substr(2, s.size() - 3);
        t.partial.clear();
        csi(t, parameters, last);
    }
}

}  // namespace

Terminal make(int32_t columns, int32_t rows) {
    Terminal t;
    t.columns = columns;
    t.rows = rows;
    t.cells.assign(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(columns), " "));
    return t;
}

void feed(Terminal& t, const std::string& bytes) {
    for (const char byte : bytes) {
        // partial serves two purposes, told apart by its first byte: an escape sequence when that
        // is Escape, otherwise the start of a UTF-8 character.
        if (!t.partial.empty() && t.partial[0] == Escape) {
            t.partial += byte;
            escapeSequence(t);
            continue;
        }
        if (byte == Escape) {
            t.partial = std::string(1, byte);
            continue;
        }
        const auto value = static_cast<uint8_t>(byte);
        if (value < 0x20) {
            control(t, byte);
            continue;
        }
        if (!t.utf8) {
            print(t, std::string(1, byte), 1);
            continue;
        }
        t.partial += byte;
        const characters::Decoded decoded = characters::decodeUtf8(t.partial.data(), static_cast<int32_t>(t.partial.size()));
        if (!decoded.valid) {
            const int32_t expected = characters::sequenceLength(static_cast<uint8_t>(t.partial[0]));
            // Waits while the first byte calls for more bytes than have come. Once enough are
            // there and they still do not decode, all of them are dropped with one fault.
            if (expected > static_cast<int32_t>(t.partial.size())) {
                continue;  // not complete yet
            }
            fault(t, "invalid UTF-8");
            t.partial.clear();
            continue;
        }
        const std::string character = t.partial;
        t.partial.clear();
        print(t, character, characters::cellWidth(decoded.codePoint));
    }
}

std::string rowText(const Terminal& t, int32_t row) {
    std::string text;
    for (const std::string& cell : t.cells.at(static_cast<size_t>(row - 1))) {
        text += cell;
    }
    return text;
}

std::string screenText(const Terminal& t) {
    std::string text;
    for (int32_t row = 1; row <= t.rows; ++row) {
        // The bars make blanks at the row ends visible in a failed comparison. The last line gives
        // the column before the row, and "held" when a wrap is due.
        text += "|" + rowText(t, row) + "|\n";
    }
    return text + "cursor " + std::to_string(t.column) + "," + std::to_string(t.row) + (t.pending ? " held" : "") +
           "\n";
}

}  // namespace vtscreen
