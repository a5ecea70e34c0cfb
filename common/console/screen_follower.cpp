#include "screen_follower.hpp"

namespace screenfollower {

namespace {

constexpr uint8_t FirstPrintable = 0x20;
constexpr uint8_t DeleteByte = 0x7F;
constexpr int32_t TabWidth = 8;

constexpr uint8_t EscapeByte = 0x1B;
constexpr uint8_t BellByte = 0x07;
// Where the follower is in an escape sequence.
constexpr uint8_t NoEscape = 0;
constexpr uint8_t AfterEscape = 1;   // ESC, then intermediates (0x20..0x2F) or the final byte
constexpr uint8_t InCsi = 2;         // ESC [, parameters, then a final byte 0x40..0x7E
constexpr uint8_t InString = 3;      // ESC ] P X ^ _ ..., ended by BEL or ESC backslash
constexpr uint8_t FirstIntermediate = 0x20;
constexpr uint8_t LastIntermediate = 0x2F;
constexpr uint8_t FirstCsiFinal = 0x40;
constexpr uint8_t LastCsiFinal = 0x7E;

using characters::isContinuation;

// Bytes of the sequence a byte of 0x80 or more begins; 0 for one that begins none.
int32_t sequenceLength(uint8_t lead) { return characters::sequenceLength(lead); }

// Moves the cursor to the next row; true when the screen scrolled instead.
bool lineFeed(Follower& f) {
    if (f.row < f.rows) {
        ++f.row;
        return false;
    }
    return true;
}

void place(Follower& f, Step& step, const char* bytes, int32_t length, int32_t cells, bool replaced) {
    Placement& p = step.placements[step.count++];
    p = Placement{};
    for (int32_t index = 0; index < length; ++index) {
        p.bytes[index] = bytes[index];
    }
    p.length = length;
    p.cells = cells;
    p.replaced = replaced;
    if (cells == 0) {
        // Joins the cell before the cursor, which the owed wrap leaves in the
        // last column of the row above; when that is the right half of a
        // wide character, the character itself.
        if (f.wrapOwed) {
            p.column = f.columns;
            p.row = f.row > 1 ? f.row - 1 : 1;
        } else {
            p.column = f.column - 1;
            p.row = f.row;
        }
        if (p.row == f.lastRow && p.column > f.lastColumn && p.column < f.lastColumn + f.lastCells) {
            p.column = f.lastColumn;
        }
        return;
    }
    f.wrapOwed = false;  // the terminal wraps by itself before a character
    if (cells == 2 && f.column == f.columns && f.columns >= 2) {
        f.column = 1;
        p.scrollBefore = lineFeed(f);
    }
    p.column = f.column;
    p.row = f.row;
    f.lastColumn = f.column;
    f.lastRow = f.row;
    f.lastCells = cells;
    f.column += cells;
    if (f.column > f.columns) {
        f.column = 1;
        p.scrollAfter = lineFeed(f);
        f.lastRow = f.row - 1;  // moved up with the scroll, or the cursor moved down
        f.wrapOwed = true;
    }
}

// The bytes of a sequence that did not come whole: one cell each.
void placeBroken(Follower& f, Step& step, const char* bytes, int32_t count) {
    for (int32_t index = 0; index < count; ++index) {
        place(f, step, bytes + index, 1, 1, true);
    }
}

void finishPartial(Follower& f, Step& step) {
    const characters::Decoded decoded = characters::decodeUtf8(f.partial, f.partialCount);
    if (decoded.valid && decoded.length == f.partialCount) {
        if (!characters::isControl(decoded.codePoint)) {
            place(f, step, f.partial, f.partialCount, characters::cellWidth(decoded.codePoint), false);
        }
    } else {
        placeBroken(f, step, f.partial, f.partialCount);
    }
    f.partialCount = 0;
}

void control(Follower& f, Step& step, uint8_t byte) {
    if (f.wrapOwed) {
        f.wrapOwed = false;
        step.settleFirst = true;
    }
    switch (byte) {
        case '\r':
            f.column = 1;
            break;
        case '\n':
            step.scrolled = lineFeed(f);
            break;
        case '\b':
            if (f.column > 1) {
                --f.column;
            }
            break;
        case '\t':
            f.column = ((f.column - 1) / TabWidth + 1) * TabWidth + 1;
            if (f.column > f.columns) {
                f.column = f.columns;
            }
            break;
        default:
            break;  // other control bytes take no cell
    }
}

// Follows a byte of an escape sequence; true when it was one.
bool followEscape(Follower& f, uint8_t byte) {
    switch (f.escape) {
        case AfterEscape:
            if (byte == '[') {
                f.escape = InCsi;
            } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
                f.escape = InString;
            } else if (byte < FirstIntermediate || byte > LastIntermediate) {
                f.escape = NoEscape;
            }
            return true;
        case InCsi:
            if (byte >= FirstCsiFinal && byte <= LastCsiFinal) {
                f.escape = NoEscape;
            }
            return true;
        case InString:
            if (byte == BellByte) {
                f.escape = NoEscape;
            } else if (byte == EscapeByte) {
                f.escape = AfterEscape;  // the backslash after it ends the string
            }
            return true;
        default:
            if (byte == EscapeByte) {
                f.escape = AfterEscape;
                return true;
            }
            return false;
    }
}

}  // namespace

bool showsAsReplacement(const Follower& f, const char* bytes, int32_t count) {
    const uint8_t byte = static_cast<uint8_t>(bytes[0]);
    if (!f.utf8 || byte < 0x80 || (f.partialCount > 0 && isContinuation(byte))) {
        return false;
    }
    return !characters::decodeUtf8(bytes, count).valid;
}

Follower start(int32_t columns, int32_t rows, int32_t column, int32_t row, bool utf8) {
    Follower f{};
    f.columns = columns;
    f.rows = rows;
    f.column = column;
    f.row = row;
    f.utf8 = utf8;
    return f;
}

Step follow(Follower& f, uint8_t byte) {
    Step step{};
    const char asText = static_cast<char>(byte);
    if (f.partialCount > 0) {
        if (isContinuation(byte)) {
            f.partial[f.partialCount++] = asText;
            if (f.partialCount == sequenceLength(static_cast<uint8_t>(f.partial[0]))) {
                finishPartial(f, step);
            }
            return step;
        }
        placeBroken(f, step, f.partial, f.partialCount);
        f.partialCount = 0;
    }
    if (followEscape(f, byte)) {
        return step;
    }
    if (byte < FirstPrintable || byte == DeleteByte) {
        control(f, step, byte);
    } else if (byte < 0x80 || !f.utf8) {
        place(f, step, &asText, 1, 1, false);
    } else if (sequenceLength(byte) > 0) {
        f.partial[0] = asText;
        f.partialCount = 1;
    } else {
        place(f, step, &asText, 1, 1, true);
    }
    return step;
}

bool settleAtEnd(Follower& f) {
    if (!f.wrapOwed || f.partialCount > 0) {
        return false;
    }
    f.wrapOwed = false;
    return true;
}

bool settleBeforeMove(Follower& f) {
    if (f.partialCount > 0) {
        Step ignored{};
        placeBroken(f, ignored, f.partial, f.partialCount);
        f.partialCount = 0;
    }
    return settleAtEnd(f);
}

}  // namespace screenfollower
