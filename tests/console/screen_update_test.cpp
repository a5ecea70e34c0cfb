// The screen update against a terminal: the bytes it sends must leave the
// terminal showing what was drawn, as the plain way of sending the drawing
// (its text, a line break after a last column, an absolute move for every
// placement) leaves it, with nothing a terminal might take otherwise; and
// for the changes a line editor makes they must be the few bytes that
// standard sequences need.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "screen_update.hpp"
#include "vt_screen.hpp"

namespace {

using screenupdate::Terminal;

constexpr Terminal Full{true, true, false};
constexpr Terminal Vt100{false, false, false};

struct Pair {
    screenupdate::Screen screen{};
    std::vector<screenupdate::Cell> cells;
    std::vector<char> out;
    vtscreen::Terminal updated;    // fed with the update
    vtscreen::Terminal reference;  // fed with the drawing sent the plain way
    screenfollower::Follower follower{};
    std::string sent;  // the update's bytes since the last look

    Pair(int32_t columns, int32_t rows, int32_t column, int32_t row, const Terminal& terminal = Full,
         bool rowsKnown = true)
        : cells(static_cast<size_t>(screenupdate::cellsNeeded(columns, rows))),
          out(static_cast<size_t>(screenupdate::outputNeeded(columns, rows))),
          updated(vtscreen::make(columns, rows)),
          reference(vtscreen::make(columns, rows)) {
        screenupdate::start(screen, cells.data(), columns, rows, column, row, true, rowsKnown, terminal);
        updated.vt100 = !terminal.insertDelete;
        updated.lineFeedAddsReturn = terminal.lineFeedAddsReturn;
        follower = screenfollower::start(columns, rows, column, row, true);
        // What stood before the start: the program leaves it alone.
        const std::string before = "$ run" + std::string(static_cast<size_t>(columns * rows), '.');
        const int32_t cellsBefore = (row - 1) * columns + column - 1;
        vtscreen::feed(updated, before.substr(0, static_cast<size_t>(cellsBefore)));
        vtscreen::feed(reference, before.substr(0, static_cast<size_t>(cellsBefore)));
        if (cellsBefore > 0 && updated.pending) {
            vtscreen::feed(updated, "\r\n");
            vtscreen::feed(reference, "\r\n");
        }
        updated.faults.clear();
    }

    void draw(const std::string& text) {
        screenupdate::draw(screen, text.data(), static_cast<int32_t>(text.size()));
        std::string plain;
        for (const char byte : text) {
            if (screenfollower::follow(follower, static_cast<uint8_t>(byte)).settleFirst) {
                plain += "\r\n";
            }
            plain += byte;
        }
        if (screenfollower::settleAtEnd(follower)) {
            plain += "\r\n";
        }
        vtscreen::feed(reference, plain);
    }

    void place(int32_t column, int32_t row) {
        screenupdate::place(screen, column, row);
        std::string plain = screenfollower::settleBeforeMove(follower) ? "\r\n" : "";
        follower.column = column;
        follower.row = row;
        vtscreen::feed(reference, plain + "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
    }

    std::string flush() {
        const int32_t length = screenupdate::flush(screen, out.data());
        const std::string bytes(out.data(), static_cast<size_t>(length));
        vtscreen::feed(updated, bytes);
        sent += bytes;
        return bytes;
    }

    // The terminal shows what the plain way shows, with the cursor there too.
    void expectSame(const std::string& context) const {
        ASSERT_EQ(vtscreen::screenText(updated), vtscreen::screenText(reference)) << context;
        ASSERT_TRUE(updated.faults.empty()) << updated.faults.front() << "; " << context;
    }
};

std::string visible(const std::string& bytes) {
    std::string text;
    for (const char byte : bytes) {
        if (byte == '\x1b') {
            text += "ESC";
        } else if (byte == '\r') {
            text += "CR";
        } else if (byte == '\n') {
            text += "LF";
        } else if (byte == '\b') {
            text += "BS";
        } else {
            text += byte;
        }
    }
    return text;
}

// One change of a line editor, drawn as the editor draws it: the rest of
// the line from the change on, blanks where it was longer, the cursor back.
struct Change {
    const char* name;
    int32_t columns;
    std::string before;  // the line, from column 1 of row 1
    int32_t cursorBefore;  // a cell of the line, 0-based
    std::string drawn;     // written at `drawFrom`
    int32_t drawFrom;
    int32_t cursorAfter;
    Terminal terminal;
    std::string expected;  // the update's bytes
};

void place(Pair& pair, int32_t columns, int32_t cell) { pair.place(cell % columns + 1, cell / columns + 1); }

TEST(ScreenUpdate, AnEditorsChangesTakeTheFewBytesStandardSequencesNeed) {
    const std::string line = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";  // 46 cells: 3 rows of 20
    const Change changes[] = {
        {"typing at the end", 80, "abc", 3, "d", 3, 4, Full, "d"},
        {"one step left", 80, "abc", 3, "", 3, 2, Full, "\b"},
        {"one step right, over the cell passed", 80, "abc", 1, "", 1, 2, Full, "b"},
        {"insert", 80, "abcdef", 2, "Xcdef", 2, 3, Full, "\x1b[@X"},
        {"delete", 80, "abcdef", 2, "def ", 2, 2, Full, "\x1b[P"},
        {"overtype", 80, "abcdef", 2, "Y", 2, 3, Full, "Y"},
        {"backspace at the end", 80, "abcdef", 6, " ", 5, 5, Full, "\b \b"},
        {"home", 80, "abcdef", 6, "", 0, 0, Full, "\r"},
        {"word left", 80, "abc def ghi", 11, "", 4, 4, Full, "\x1b[5G"},
        {"a row up", 20, line, 25, "", 5, 5, Full, "\x1bM"},
        {"a row down", 20, line, 5, "", 25, 25, Full, "\x1b" "D"},
        {"delete to the end over rows", 20, line, 10, std::string(36, ' '), 10, 10, Full, "\x1b[J"},
        {"insert on a VT100", 80, "abcdef", 2, "Xcdef", 2, 3, Vt100, "Xcdef\b\b\b\b"},
        {"delete on a VT100", 80, "abcdef", 2, "def ", 2, 2, Vt100, "def \rab"},
        {"insert over rows", 20, line, 5, "X" + line.substr(5), 5, 6, Full,
         "\x1b[@X\r\n\x1b[@t\r\n\x1b[@D\x1b[1;7H"},
        {"delete over rows", 20, line, 5, line.substr(6) + " ", 5, 5, Full,
         "\x1b[P\x1b[20Gu\r\n\x1b[P\x1b[20GE\r\n\x1b[P\x1b[1;6H"},
        {"a wide character for a narrow one", 20, "日本語", 2, "X語 ", 2, 3, Full, "X語 \b\b\b"},
    };
    for (const Change& change : changes) {
        Pair pair(change.columns, 24, 1, 1, change.terminal);
        pair.draw(change.before);
        place(pair, change.columns, change.cursorBefore);
        pair.flush();
        place(pair, change.columns, change.drawFrom);
        pair.draw(change.drawn);
        place(pair, change.columns, change.cursorAfter);
        const std::string bytes = pair.flush();
        EXPECT_EQ(visible(bytes), visible(change.expected)) << change.name;
        pair.expectSame(change.name);
    }
}

// A drawing like a line editor's, at random: text of every width at the
// cursor, rewrites from a cell, blanks, cursor placements, line breaks and
// scrolls at the bottom, on screens down to a few cells.
uint32_t draw32(std::mt19937& random) { return static_cast<uint32_t>(random()); }

std::string randomText(std::mt19937& random, int32_t length) {
    static const std::vector<std::string> pieces = {"a", "b", "z", " ", " ", ";", "é", "ß", "日", "本", "語",
                                                    "e\xCC\x81", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"};
    std::string text;
    for (int32_t index = 0; index < length; ++index) {
        text += pieces[draw32(random) % pieces.size()];
    }
    return text;
}

void randomDrawing(const Terminal& terminal, bool rowsKnown, uint32_t seed) {
    std::mt19937 random(seed);
    const int32_t sizes[][2] = {{80, 24}, {40, 10}, {20, 3}, {7, 2}, {2, 2}};
    for (int round = 0; round < 400; ++round) {
        const auto& size = sizes[draw32(random) % std::size(sizes)];
        const int32_t columns = size[0];
        const int32_t rows = size[1];
        const int32_t column = static_cast<int32_t>(draw32(random) % static_cast<uint32_t>(columns)) + 1;
        const int32_t row = static_cast<int32_t>(draw32(random) % static_cast<uint32_t>(rows)) + 1;
        Pair pair(columns, rows, column, row, terminal, rowsKnown);
        std::string context = std::to_string(columns) + "x" + std::to_string(rows) + " from " +
                              std::to_string(column) + "," + std::to_string(row) + ":";
        for (int step = 0; step < 30; ++step) {
            const int32_t ops = static_cast<int32_t>(draw32(random) % 4) + 1;
            for (int32_t op = 0; op < ops; ++op) {
                const uint32_t kind = draw32(random) % 10;
                if (kind < 4) {
                    const std::string text = randomText(random, static_cast<int32_t>(draw32(random) % static_cast<uint32_t>(2 * columns)) + 1);
                    context += " draw \"" + text + "\"";
                    pair.draw(text);
                } else if (kind < 6) {
                    const std::string blanks(draw32(random) % static_cast<uint32_t>(columns) + 1, ' ');
                    context += " blanks " + std::to_string(blanks.size());
                    pair.draw(blanks);
                } else if (kind < 9) {
                    const int32_t to = static_cast<int32_t>(draw32(random) % static_cast<uint32_t>(columns)) + 1;
                    const int32_t down = static_cast<int32_t>(draw32(random) % static_cast<uint32_t>(rows)) + 1;
                    context += " place " + std::to_string(to) + "," + std::to_string(down);
                    pair.place(to, down);
                } else {
                    context += " break";
                    pair.draw("\r\n");
                }
            }
            const std::string bytes = pair.flush();
            context += " -> " + visible(bytes) + ";";
            pair.expectSame(context);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST(ScreenUpdate, RandomDrawingsShowAsSentThePlainWay) { randomDrawing(Full, true, 19); }

TEST(ScreenUpdate, RandomDrawingsOnAVt100UseOnlyItsSequences) { randomDrawing(Vt100, true, 20); }

TEST(ScreenUpdate, RandomDrawingsWithRowsUnknownAndLineFeedsThatReturn) {
    randomDrawing(Terminal{true, true, true}, false, 21);
}

}  // namespace
