// Random key sequences on random screens, in UTF-8 and in single bytes: the
// screen must show exactly the edited line, laid out by a plain reference of
// the terminal's rule, with nothing left over from earlier drawings, and the
// cursor on its character; after Enter the cursor is on the row after it.
// And the same drawing sent through the screen update to a terminal must
// show there, after every key, just what the PC screen shows, also where
// the line is taller than the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "characters.hpp"
#include "keys.hpp"
#include "line_editor.hpp"
#include "screen_update.hpp"
#include "test_console.hpp"

namespace {

using testconsole::key;

// One random case, complete enough to repeat it: the editor, the reference layout and the failure
// message all read the same record. The row the line starts on is not in it; `edit` begins on row
// 1, and the terminal test draws a start row of its own.
struct EditRun {
    int32_t columns;
    int32_t startColumn;
    bool utf8;
    bool mask;
    bool upperCase;
    bool overtype;
    int32_t limit;
    std::string value;
    std::vector<std::string> presses;
};

// Prints the presses as hex bytes, one bracket for each press, because the keys hold control
// bytes, zero bytes and broken UTF-8. The press "é" appears as [c3a9], and a paste of several
// characters stays in one bracket.
std::string describe(const EditRun& run) {
    std::string text = "columns " + std::to_string(run.columns) + " from " + std::to_string(run.startColumn) +
                       (run.utf8 ? " utf8" : " bytes") + (run.mask ? " mask" : "") + (run.upperCase ? " upper" : "") +
                       (run.overtype ? " overtype" : "") + " limit " + std::to_string(run.limit) + " value \"" + run.value +
                       "\" keys:";
    for (const std::string& press : run.presses) {
        text += " [";
        for (const char byte : press) {
            char hex[4];
            // Without the cast a byte such as 0xC3 could become a negative int and print as
            // ffffffc3, which the four-byte buffer would cut to "fff".
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(byte));
            text += hex;
        }
        text += "]";
    }
    return text;
}

// The rows the line takes on the screen, by the terminal's rule, and the
// cell just past its end.
struct Expected {
    // Full rows, with a blank for each untouched cell. There can be fewer rows than `endRow`: a
    // line that ends exactly in the last column has its end on a row that holds no character yet.
    std::vector<std::string> rows;
    int32_t endColumn;
    int32_t endRow;
    std::vector<int32_t> starts;  // each character's first byte
    std::vector<std::pair<int32_t, int32_t>> cursors;  // the cursor before each character, and at the end
};

// Lays the line out from row 1 without any scrolling, one character cluster at a time. Columns
// count from 1 as on the console; `row` counts from 0 as an index into `cells`, hence the `row +
// 1` wherever a cursor is recorded.
Expected layOut(const std::string& line, const EditRun& run) {
    std::vector<std::vector<std::string>> cells;
    int32_t column = run.startColumn;
    int32_t row = 0;
    // Adds blank rows on demand, so a row comes into being only when a character is put on it.
    auto cell = [&](int32_t at, int32_t onRow) -> std::string& {
        while (static_cast<int32_t>(cells.size()) <= onRow) {
            cells.emplace_back(static_cast<size_t>(run.columns), " ");
        }
        return cells[static_cast<size_t>(onRow)][static_cast<size_t>(at - 1)];
    };
    const auto count = static_cast<int32_t>(line.size());
    std::vector<int32_t> starts;
    std::vector<std::pair<int32_t, int32_t>> cursors;
    for (int32_t at = 0; at < count;) {
        const int32_t length = characters::clusterLength(line.data() + at, count - at, run.utf8);
        int32_t width = run.mask ? 1 : characters::clusterWidth(line.data() + at, length, run.utf8);
        // A cluster without a width of its own, such as a lone combining mark, still gets a cell,
        // so that the cursor can stand on it.
        width = width == 0 ? 1 : width;
        std::string view = "*";
        if (!run.mask) {
            char shown[characters::LongestShownForm];
            int32_t taken = 0;
            // Only the first `taken` bytes of the cluster are replaced by the shown form; the
            // bytes after them follow unchanged.
            const int32_t shownLength = characters::shownForm(line.data() + at, length, run.utf8, shown, taken);
            view = std::string(shown, static_cast<size_t>(shownLength)) +
                   line.substr(static_cast<size_t>(at + taken), static_cast<size_t>(length - taken));
        }
        // A wide character is not split over two rows. With 5 columns and the cursor in column 5
        // it goes to column 1 of the next row, and column 5 stays blank. The cursor is recorded
        // after this step, so it belongs to the cell where the character really stands.
        if (width == 2 && column == run.columns) {
            column = 1;
            ++row;
        }
        starts.push_back(at);
        cursors.emplace_back(column, row + 1);
        cell(column, row) = view;
        // The second cell of a wide character holds an empty string, not a blank: joined into row
        // text, the character then appears once with nothing after it.
        if (width == 2) {
            cell(column + 1, row) = "";
        }
        column += width;
        // The wrap comes at once, not with the next character: five letters from column 1 on 5
        // columns leave the cursor in column 1 of the second row.
        if (column > run.columns) {
            column = 1;
            ++row;
        }
        at += length;
    }
    // The entry for the end of the line keeps `starts` and `cursors` equally long and lets a
    // cursor past the last character be looked up like the others.
    starts.push_back(count);
    cursors.emplace_back(column, row + 1);
    Expected expected{{}, column, row + 1, starts, cursors};
    for (const std::vector<std::string>& each : cells) {
        std::string text;
        for (const std::string& part : each) {
            text += part;
        }
        expected.rows.push_back(text);
    }
    return expected;
}

// For an empty or all-blank row `find_last_not_of` returns npos, and npos + 1 wraps to 0, so the
// whole text is erased.
std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Each entry is one press, even when it has several bytes. Left and Backspace stand twice so that
// they are drawn more often, which gives more editing inside the line. Lone combining marks and
// stray bytes such as 0xFF are there to form odd clusters next to whatever is already in the line.
const std::vector<std::string>& pool() {
    static const std::vector<std::string> keysToPress = {
        "a", "b", "Z", " ", ";", "1", "\xC3\xA9", "\xC3\xA4", "\xE6\x97\xA5", "\xE8\xAA\x9E", "\xF0\x9F\x98\x80",
        "\xCC\x81", "\xCC\xA3", "\xFF", "\xC3", "\xC2\x85", "\xC4\xB1", "\xC9\x90",
        key(scan::Home), key(scan::End), key(scan::Left), key(scan::Left), key(scan::Right), key(scan::CtrlLeft),
        key(scan::CtrlRight), key(scan::Delete), key(scan::Insert), key(scan::CtrlHome), key(scan::CtrlEnd),
        std::string(1, static_cast<char>(keys::Backspace)), std::string(1, static_cast<char>(keys::Backspace)),
        std::string(1, static_cast<char>(keys::Escape)), std::string(1, static_cast<char>(keys::CtrlU)),
    };
    return keysToPress;
}

constexpr int32_t Rows = 80;  // room for every line: nothing scrolls

// Runs the editor on a fresh screen with the run's keys and then `more`;
// returns the edited text (empty when the keys ran out first).
std::string edit(const EditRun& run, const std::vector<std::string>& more) {
    testconsole::reset(run.columns, Rows);
    testconsole::setUtf8(run.utf8);
    lineeditor::start();
    testconsole::setCursor(run.startColumn, 1);
    for (const std::string& press : run.presses) {
        testconsole::press(press);
    }
    for (const std::string& press : more) {
        testconsole::press(press);
    }
    std::vector<char> buffer(LineCapacity, '\0');
    // `copy` writes no terminator; the zeros the buffer was filled with end the value.
    run.value.copy(buffer.data(), run.value.size());
    try {
        lineeditor::editLine(buffer.data(), run.limit, run.mask, run.upperCase, false, run.overtype, false);
    } catch (const testconsole::OutOfKeys&) {
        // The expected way out when `more` holds no Enter: the screen and the cursor stay as the
        // last key left them.
        return "";
    }
    return std::string(buffer.data());
}

void expectScreen(const Expected& expected, const EditRun& run, int32_t rows) {
    for (int32_t row = 1; row <= rows; ++row) {
        const auto index = static_cast<size_t>(row - 1);
        // Rows below the line must be blank, which finds cells left over from a longer earlier
        // drawing.
        const std::string want = index < expected.rows.size() ? trimmed(expected.rows[index]) : "";
        ASSERT_EQ(trimmed(testconsole::screenRow(row)), want) << "row " << row << ", " << describe(run);
    }
}

// Runs each random case three times, since one run cannot give the cursor's place, the text and
// the screen in the middle of editing. The fixed seed and plain remainders, without the library's
// distributions, make a failing round come back with the same keys.
TEST(LineEditorRandom, TheScreenAlwaysShowsTheLineAsTheTerminalLaysItOut) {
    std::mt19937 random(20261224);
    const int32_t widths[] = {3, 5, 7, 10, 20, 80};
    // The literals are split where a letter that is also a hex digit follows an escape; otherwise
    // "\xFF" and the "b" after it would be read as a single escape.
    const std::vector<std::string> values = {"", "abc def", "Zürich 日本 café", "e\xCC\x81t\xE6\x97\xA5;x",
                                             "a\xFF" "b\xC3(", "\xCC\x81" "a"};
    for (int round = 0; round < 5000; ++round) {
        EditRun run{};
        run.columns = widths[random() % std::size(widths)];
        run.startColumn = static_cast<int32_t>(random() % static_cast<uint32_t>(run.columns)) + 1;
        run.utf8 = random() % 4 != 0;
        run.mask = random() % 8 == 0;
        run.upperCase = random() % 4 == 0;
        run.overtype = random() % 4 == 0;
        run.limit = random() % 3 == 0 ? static_cast<int32_t>(random() % 12) + 1 : LineCapacity - 1;
        run.value = values[random() % values.size()];
        const int32_t presses = static_cast<int32_t>(random() % 40);
        for (int32_t index = 0; index < presses; ++index) {
            run.presses.push_back(pool()[random() % pool().size()]);
        }

        // Enter gives the line; Ctrl+End and Enter the part before the
        // cursor; the keys alone the screen and the cursor while editing.
        const std::string enter(1, static_cast<char>(keys::Enter));
        const std::string beforeCursor = edit(run, {key(scan::CtrlEnd), enter});
        const std::string line = edit(run, {enter});
        // The layout starts from the text the editor returned, so this test judges the drawing and
        // the cursor, not whether the keys made the right text.
        const Expected expected = layOut(line, run);
        expectScreen(expected, run, Rows);
        // Enter leaves the cursor at the start of the row after the line.
        ASSERT_EQ(testconsole::row(), expected.endRow + 1) << describe(run);
        ASSERT_EQ(testconsole::column(), 1) << describe(run);

        (void)edit(run, {});
        expectScreen(expected, run, Rows);
        // The text before the cursor is as long as the cursor's byte offset. For "abc" with Left
        // pressed twice it is "a", so byte 1, which is the second entry of `starts`.
        const auto cursorByte = static_cast<int32_t>(beforeCursor.size());
        size_t index = 0;
        while (index < expected.starts.size() && expected.starts[index] != cursorByte) {
            ++index;
        }
        // Running past the table means that the cursor stands inside a cluster, between a letter
        // and its accent for instance.
        ASSERT_LT(index, expected.starts.size()) << "no character starts at byte " << cursorByte << ", "
                                                  << describe(run);
        ASSERT_EQ(testconsole::column(), expected.cursors[index].first) << describe(run);
        ASSERT_EQ(testconsole::row(), expected.cursors[index].second) << describe(run);
    }
}

// Uses no reference layout, as the lines may scroll: the test console compares its own screen with
// the watched terminal and returns the difference as text, empty when there is none.
TEST(LineEditorRandom, TheTerminalShowsAfterEveryKeyWhatTheEditorDrew) {
    std::mt19937 random(20260119);
    const int32_t sizes[][2] = {{80, 24}, {40, 10}, {20, 3}};
    const screenupdate::Terminal terminals[] = {{true, true, false}, {false, false, false}, {true, true, true}};
    const std::string ascii = "abcdefghi jklmnopq;rstuvwxyz ";
    const std::string mixed = "abc éàü 日本語 e\xCC\x81t ";
    std::vector<std::string> presses = pool();
    for (const std::string word : {"word ", "日本 ", "xy"}) {
        presses.push_back(word);  // several characters in one read, as a paste gives them
    }
    for (int round = 0; round < 1500; ++round) {
        const auto& size = sizes[random() % std::size(sizes)];
        EditRun run{};
        run.columns = size[0];
        const int32_t rows = size[1];
        run.startColumn = static_cast<int32_t>(random() % static_cast<uint32_t>(run.columns)) + 1;
        const int32_t startRow = static_cast<int32_t>(random() % static_cast<uint32_t>(rows)) + 1;
        run.utf8 = random() % 4 != 0;
        run.mask = random() % 10 == 0;
        run.overtype = random() % 4 == 0;
        run.limit = LineCapacity - 1;
        // Lines from empty to several times the screen.
        const std::string& text = run.utf8 && random() % 2 == 0 ? mixed : ascii;
        // Up to three screens of bytes, less one: at most 179 on the 20x3 screen.
        const auto length = static_cast<size_t>(random() % static_cast<uint32_t>(3 * run.columns * rows));
        // Bytes are taken singly, so a UTF-8 value may end in the middle of a character, which is
        // one more case for the drawing.
        for (size_t at = 0; run.value.size() < length; at = (at + 1) % text.size()) {
            run.value += text[at];
        }
        if (!run.utf8) {
            run.value = std::string(run.value.size(), 'x');
        }
        const int32_t count = static_cast<int32_t>(random() % 60);
        for (int32_t index = 0; index < count; ++index) {
            run.presses.push_back(presses[random() % presses.size()]);
        }
        const screenupdate::Terminal& terminal = terminals[random() % std::size(terminals)];
        testconsole::reset(run.columns, rows);
        testconsole::setUtf8(run.utf8);
        lineeditor::start();
        testconsole::setCursor(run.startColumn, startRow);
        testconsole::watchTerminal(terminal);
        for (const std::string& press : run.presses) {
            testconsole::press(press);
        }
        testconsole::press(std::string(1, static_cast<char>(keys::Enter)));
        std::vector<char> buffer(LineCapacity, '\0');
        // On the 80x24 screen the value can have 5759 bytes, more than a line holds; the copy
        // stops one byte short of the buffer so that a terminator remains.
        run.value.copy(buffer.data(), std::min(run.value.size(), buffer.size() - 1));
        lineeditor::editLine(buffer.data(), run.limit, run.mask, false, false, run.overtype, false);
        const std::string mismatch = testconsole::terminalMismatch();
        ASSERT_EQ(mismatch, "") << rows << " rows, " << (terminal.insertDelete ? "" : "VT100, ") << describe(run);
    }
}

}  // namespace
