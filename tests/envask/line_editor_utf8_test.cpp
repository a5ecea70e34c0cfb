/*
 * Drives the line editor against a simulated console and checks the drawn rows, the cursor and the
 * edited text, mostly in UTF-8. Keys are queued before editLine is called; it consumes them until
 * Enter ends the edit, or until the queue is empty and the console throws OutOfKeys, which leaves
 * the unfinished line on screen to be inspected. A table of cases is played through run(), each
 * from a freshly reset console. The separate tests after it cover byte capacity, split writes,
 * prompts, single-byte text and resizing. The edited text lives in one shared buffer, refilled
 * before each edit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.hpp"
#include "keys.hpp"
#include "line_editor.hpp"
#include "test_console.hpp"

namespace {

using testconsole::key;

const std::string Enter(1, static_cast<char>(keys::Enter));
const std::string Backspace(1, static_cast<char>(keys::Backspace));
const std::string Home = key(scan::Home);
const std::string End = key(scan::End);
const std::string Left = key(scan::Left);
const std::string Right = key(scan::Right);
const std::string Insert = key(scan::Insert);
const std::string Delete = key(scan::Delete);
const std::string CtrlLeft = key(scan::CtrlLeft);
const std::string CtrlRight = key(scan::CtrlRight);
const std::string Resized = key(scan::ScreenResized);
const std::string PasteBegin = key(scan::PasteBegin);
const std::string PasteEnd = key(scan::PasteEnd);

struct Settings {
    int32_t maxLength = 80;
    bool mask = false;
    bool upperCase = false;
    bool numericOnly = false;
    bool overtype = false;
};

// One key press a character, as the console queues a typed sequence whole.
std::vector<std::string> typed(const std::string& text) {
    std::vector<std::string> presses;
    for (const char byte : text) {
        // Bytes of the form 10xxxxxx continue a character, so they join the press already begun:
        // "é" is C3 A9, where C3 opens a press and A9 is added to it. A continuation byte at the
        // very start has nothing to join and becomes a press of its own.
        if ((static_cast<unsigned char>(byte) & 0xC0) == 0x80 && !presses.empty()) {
            presses.back() += byte;
        } else {
            presses.emplace_back(1, byte);
        }
    }
    return presses;
}

// Lets a case mix typed text with special keys in one expression, such as typed("中") followed by
// Backspace. The first list is taken by value, so the caller's list is not changed.
std::vector<std::string> operator+(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::string rowText(int32_t row) {
    std::string text = testconsole::screenRow(row);
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row is
    // erased and the result is "". Cases that expect an emptied row rely on this.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::vector<char> buffer;

// Runs the editor in UTF-8 on a fresh screen from the given cell. With
// `confirm` Enter follows the keys and the edited text is returned; without
// it the run stops when the keys run out, to look at the screen.
std::string run(int32_t columns, int32_t column, const std::string& value, const std::vector<std::string>& presses,
                const Settings& s, bool confirm) {
    testconsole::reset(columns, 25);
    testconsole::setUtf8(true);
    lineeditor::start();
    testconsole::setCursor(column, 1);
    for (const std::string& bytes : presses) {
        testconsole::press(bytes);
    }
    if (confirm) {
        testconsole::press(Enter);
    }
    // Zeroing the whole buffer removes the previous run's text and supplies the terminator,
    // because string::copy writes none. A value must therefore be at most LineCapacity - 1 bytes
    // long.
    buffer.assign(LineCapacity, '\0');
    value.copy(buffer.data(), value.size());
    if (!confirm) {
        // The exception is the expected ending here: the editor asks for a key after the last
        // queued one. There is no finished text to return, so the caller looks at the console
        // instead.
        EXPECT_THROW(lineeditor::editLine(buffer.data(), s.maxLength, s.mask, s.upperCase, s.numericOnly, s.overtype,
                                          false),
                     testconsole::OutOfKeys);
        return "";
    }
    EXPECT_TRUE(
        lineeditor::editLine(buffer.data(), s.maxLength, s.mask, s.upperCase, s.numericOnly, s.overtype, false));
    return std::string(buffer.data());
}

struct EditCase {
    const char* name;
    int32_t columns;
    int32_t startColumn;
    std::string value;
    std::vector<std::string> presses;
    // Only the rows listed are compared, so a case that must prove a row was blanked lists it as
    // "".
    std::vector<std::string> rows;  // from row 1, trailing blanks dropped
    int32_t column;                 // the cursor after the keys
    int32_t row;
    std::string result;             // the text after Enter
    Settings settings = {};
};

// An empty fixture that only carries the parameter. Its cases are registered as Cases/Utf8Editing,
// so the plain tests further down can share the name without using this class.
class Utf8Editing : public testing::TestWithParam<EditCase> {};

TEST_P(Utf8Editing, ScreenCursorAndText) {
    const EditCase& c = GetParam();
    // The first run stops before Enter so that the screen and cursor can be checked. These checks
    // must come before the second run, which resets the console and replays the same keys with
    // Enter to get the text.
    run(c.columns, c.startColumn, c.value, c.presses, c.settings, false);
    for (size_t index = 0; index < c.rows.size(); ++index) {
        EXPECT_EQ(rowText(static_cast<int32_t>(index) + 1), c.rows[index]) << "row " << index + 1;
    }
    EXPECT_EQ(testconsole::column(), c.column);
    EXPECT_EQ(testconsole::row(), c.row);
    EXPECT_EQ(run(c.columns, c.startColumn, c.value, c.presses, c.settings, true), c.result);
}

// The limit counts characters, not bytes: with 3, four typed "é" leave three, which are six bytes.
// A base with its combining marks counts as one, so a mark can still be typed when the limit is
// reached.
Settings limit(int32_t characters) {
    Settings s;
    s.maxLength = characters;
    return s;
}
// Masking changes the drawing only. "pé1中" followed by a combining mark shows four stars, one cell
// each even for the wide character, while the returned text keeps every byte.
Settings masked() {
    Settings s;
    s.mask = true;
    return s;
}
// Only ASCII 0 to 9 pass; Arabic-Indic digits, letters and combining marks are dropped.
Settings digits() {
    Settings s;
    s.numericOnly = true;
    return s;
}
// Folding applies to the starting value as well as to typed keys. It can change the byte length:
// "ı" shrinks from two bytes to one, "ɐ" grows from two to three. "ß" stays as it is.
Settings upper() {
    Settings s;
    s.upperCase = true;
    return s;
}

const std::string Acute = "\xCC\x81";      // U+0301, a combining mark
const std::string DotBelow = "\xCC\xA3";   // U+0323
// U+FFFD, drawn in one cell for each invalid byte while the text keeps the original byte.
const std::string Replacement = "\xEF\xBF\xBD";
// Fills all but the last cell of a 20-column row, so that a two-cell character no longer fits
// there.
const std::string Row19 = "abcdefghijklmnopqrs";

// Editing starts with the cursor after the last character. At a row end, Row19 fills cells 1 to 19
// and "中" needs two, so cell 20 stays empty and "中" takes cells 1 and 2 of row 2, leaving the
// cursor at column 3. One Left goes to column 1 of row 2, the next to column 19 of row 1, skipping
// the empty cell. With "中" removed, the cursor is back at column 20 of row 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Editing,
    testing::Values(
        EditCase{"AccentTypedAtTheEnd", 80, 1, "Zürich", typed("é"), {"Züriché"}, 8, 1, "Züriché"},
        EditCase{"BackspaceTakesTheWholeCharacter", 80, 1, "Zürich", {Left, Left, Left, Backspace}, {"Züich"}, 3, 1,
                 "Züich"},
        EditCase{"BackspaceAfterAnAccent", 80, 1, "café", {Backspace}, {"caf"}, 4, 1, "caf"},
        EditCase{"WideCharactersMoveByTwoCells", 80, 3, "中文字", {Left}, {"  中文字"}, 7, 1, "中文字"},
        EditCase{"WideBackspace", 80, 1, "中文字", {Left, Backspace}, {"中字"}, 3, 1, "中字"},
        EditCase{"InsertBetweenWideCharacters", 80, 1, "中文", {Home, Right, "x"}, {"中x文"}, 4, 1, "中x文"},
        EditCase{"MarksBelongToTheirBase", 80, 1, "e" + Acute + "a", {Left, Left}, {"e" + Acute + "a"}, 1, 1,
                 "e" + Acute + "a"},
        EditCase{"DeleteTakesBaseAndMarks", 80, 1, "e" + Acute + DotBelow + "a", {Home, Delete}, {"a"}, 1, 1, "a"},
        EditCase{"TypedMarkJoinsTheCharacterBefore", 80, 1, "e", {Acute}, {"e" + Acute}, 2, 1, "e" + Acute,
                 limit(1)},
        EditCase{"TypedMarkInTheMiddle", 80, 1, "ab", {Left, Acute}, {"a" + Acute + "b"}, 2, 1, "a" + Acute + "b"},
        EditCase{"OvertypeReplacesBaseAndMarks", 80, 1, "e" + Acute + "x", {Home, Insert, "a"}, {"ax"}, 2, 1, "ax"},
        EditCase{"WideAtTheRowEndGoesToTheNextRow", 20, 1, Row19 + "中", {}, {Row19, "中"}, 3, 2, Row19 + "中"},
        EditCase{"LeftOntoAPushedWideCharacter", 20, 1, Row19 + "中", {Left}, {Row19, "中"}, 1, 2, Row19 + "中"},
        EditCase{"LeftOverTheEmptyCell", 20, 1, Row19 + "中", {Left, Left}, {Row19, "中"}, 19, 1, Row19 + "中"},
        EditCase{"RightOverTheEmptyCell", 20, 1, Row19 + "中x", {End, Left, Left, Left, Right}, {Row19, "中x"}, 1, 2,
                 Row19 + "中x"},
        EditCase{"WideTypedAtTheRowEnd", 20, 1, Row19, typed("中"), {Row19, "中"}, 3, 2, Row19 + "中"},
        EditCase{"WideTypedAtTheRowEndThenRemoved", 20, 1, Row19, typed("中") + std::vector<std::string>{Backspace},
                 {Row19, ""}, 20, 1, Row19},
        EditCase{"InsertPushesAWideCharacterOn", 20, 1, "abcdefghijklmnopqr中", {Home, "x"},
                 {"xabcdefghijklmnopqr", "中"}, 2, 1, "xabcdefghijklmnopqr中"},
        EditCase{"DeletePullsAWideCharacterBack", 20, 1, "xabcdefghijklmnopqr中", {Home, Delete},
                 {"abcdefghijklmnopqr中", ""}, 1, 1, "abcdefghijklmnopqr中"},
        EditCase{"WideRowEndAfterAPrompt", 20, 15, "abcde中", {}, {"              abcde", "中"}, 3, 2, "abcde中"},
        EditCase{"WordMovesOverWideCharacters", 80, 1, "中文 字;ab", {CtrlLeft}, {"中文 字;ab"}, 9, 1, "中文 字;ab"},
        EditCase{"WordMovesOverWideCharactersTwice", 80, 1, "中文 字;ab", {CtrlLeft, CtrlLeft}, {"中文 字;ab"}, 6, 1,
                 "中文 字;ab"},
        EditCase{"WordRightOverAccents", 80, 1, "été là", {Home, CtrlRight}, {"été là"}, 5, 1, "été là"},
        EditCase{"InvalidBytesAreKeptAndShownReplaced", 80, 1, "a\xFF" "b", {}, {"a" + Replacement + "b"}, 4, 1,
                 "a\xFF" "b"},
        EditCase{"InvalidByteDeleted", 80, 1, "a\xFF" "b", {Left, Backspace}, {"ab"}, 2, 1, "ab"},
        EditCase{"CutSequenceInTheValue", 80, 1, "\xE4\xB8" "x", {Home, Delete}, {Replacement + "x"}, 1, 1,
                 "\xB8" "x"},
        EditCase{"TypedInvalidByte", 80, 1, "", {"\xFF"}, {Replacement}, 2, 1, "\xFF"},
        EditCase{"LeadByteAlone", 80, 1, "", {"\xC3", "x"}, {Replacement + "x"}, 3, 1, "\xC3x"},
        EditCase{"LeadByteThenAKey", 80, 1, "ab", {"\xC3" + Left}, {"ab" + Replacement}, 3, 1, "ab\xC3"},
        EditCase{"LeadByteThenAnInvalidByte", 80, 1, "", {"\xC3\xFF"}, {Replacement + Replacement}, 3, 1,
                 "\xC3\xFF"},
        EditCase{"C1ControlRefused", 80, 1, "", {"\xC2\x85", "a"}, {"a"}, 2, 1, "a"},
        EditCase{"PasteMarkersIgnored", 80, 1, "", std::vector<std::string>{PasteBegin} + typed("ü") +
                 std::vector<std::string>{PasteEnd}, {"ü"}, 2, 1, "ü"},
        EditCase{"LimitCountsCharacters", 80, 1, "", typed("éééé"), {"ééé"}, 4, 1, "ééé", limit(3)},
        EditCase{"LimitCutsTheValueBetweenCharacters", 80, 1, "ééé", {}, {"éé"}, 3, 1, "éé", limit(2)},
        EditCase{"LimitCountsBaseAndMarksAsOne", 80, 1, "e" + Acute + "e" + Acute + "x", {}, {"e" + Acute + "e" + Acute},
                 3, 1, "e" + Acute + "e" + Acute, limit(2)},
        EditCase{"MaskShowsOneStarACharacter", 80, 1, "", typed("pé1中") + std::vector<std::string>{Acute}, {"****"},
                 5, 1, "pé1中" + Acute, masked()},
        EditCase{"DigitsOnlyTakesAsciiDigits", 80, 1, "", typed("١5٥x") + std::vector<std::string>{Acute}, {"5"}, 2,
                 1, "5", digits()},
        EditCase{"UpperCaseFoldsTyped", 80, 1, "", typed("äéжßaı"), {"ÄÉЖßAI"}, 7, 1, "ÄÉЖßAI", upper()},
        EditCase{"UpperCaseFoldsTheValue", 80, 1, "straße ɐ", {}, {"STRAßE Ɐ"}, 9, 1, "STRAßE Ɐ", upper()},
        EditCase{"MarkWithoutBaseStandsOnABlank", 80, 1, Acute + "a", {Home, Right}, {" " + Acute + "a"}, 2, 1,
                 Acute + "a"},
        EditCase{"MarkWithoutBaseJoinsATypedBase", 80, 1, Acute + "a", {Home, "e"}, {"e" + Acute + "a"}, 2, 1,
                 "e" + Acute + "a"}),
    [](const testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

TEST(Utf8Editing, TheByteBufferStillBoundsTheLine) {
    Settings s;
    s.maxLength = LineCapacity - 1;
    const std::string full(LineCapacity - 2, 'a');
    // The value leaves room for one more byte before the terminator. The two bytes of "é" do not
    // fit and are refused whole, while "x" still goes in. The character limit would have allowed
    // "é", so only the byte bound can refuse it.
    EXPECT_EQ(run(80, 1, full, typed("éx"), s, true), full + "x");
    // A fold that would outgrow the buffer leaves the character as it is.
    s.upperCase = true;
    // Two free bytes plus the terminator: "ɐ" fits exactly, but its three-byte capital would take
    // the terminator's place. The same must hold whether the character is typed or already in the
    // value.
    const std::string nearlyFull(LineCapacity - 3, 'A');
    EXPECT_EQ(run(80, 1, nearlyFull, typed("ɐ"), s, true), nearlyFull + "ɐ");
    EXPECT_EQ(run(80, 1, nearlyFull + "ɐ", {}, s, true), nearlyFull + "ɐ");
}

// A line whose shown form outgrows the drawing's scratch line goes out in
// several writes, each of them ending between characters.
TEST(Utf8Editing, EveryWriteEndsBetweenCharacters) {
    Settings s;
    s.maxLength = LineCapacity - 1;
    // The 1001 bytes are drawn as 3001. LineCapacity has to be greater than 1001 for the value to
    // fit the buffer.
    const std::string value = "a" + std::string(1000, '\xFF');  // each 0xFF shown as the three bytes of U+FFFD
    EXPECT_EQ(run(80, 1, value, {}, s, true), value);
    const std::vector<std::string>& writes = testconsole::textWrites();
    // With a single write there would be no split to examine and the loop would prove nothing, so
    // the test stops here.
    ASSERT_GT(writes.size(), 1U);
    const std::string replacement = "\xEF\xBF\xBD";
    for (const std::string& text : writes) {
        // A write that ends in EF or EF BF was cut inside a replacement character. The size check
        // comes first because size() - 3 would wrap around for a shorter text.
        const bool whole = text.back() == 'a' || text.back() == '\r' ||
                           (text.size() >= 3 && text.compare(text.size() - 3, 3, replacement) == 0);
        EXPECT_TRUE(whole) << text.size();
    }
}

TEST(Utf8Editing, ThePromptsCellsPlaceTheLine) {
    testconsole::reset(80, 25);
    testconsole::setUtf8(true);
    lineeditor::start();
    // The prompt takes 10 cells but 13 bytes, as "中" fills two cells and "ö" and "ß" one each. The
    // line must therefore start at column 11, which puts the cursor at column 12 after the "X".
    console::writeText("Größe 中: ");
    testconsole::press(Home);
    testconsole::press("X");
    buffer.assign(LineCapacity, '\0');
    std::string("ab").copy(buffer.data(), 2);
    EXPECT_THROW(lineeditor::editLine(buffer.data(), 80, false, false, false, false, false), testconsole::OutOfKeys);
    EXPECT_EQ(rowText(1), "Größe 中: Xab");
    EXPECT_EQ(testconsole::column(), 12);
}

// UTF-8 is not switched on after the reset, so "é" counts as two characters and Backspace removes
// only its last byte, A9, leaving C3.
TEST(Utf8Editing, SingleByteTextKeepsOneCellAByte) {
    testconsole::reset(80, 25);
    lineeditor::start();
    testconsole::press(Backspace);
    testconsole::press(Enter);
    buffer.assign(LineCapacity, '\0');
    std::string("caf\xC3\xA9").copy(buffer.data(), 5);
    EXPECT_TRUE(lineeditor::editLine(buffer.data(), 80, false, false, false, false, false));
    EXPECT_EQ(std::string(buffer.data()), "caf\xC3");
}

TEST(Utf8Editing, AResizeDrawsTheLineAgainAtTheNewWidth) {
    // "Name: " and 29 cells on row 3 of 80 columns, the cursor one character
    // back from the end. The terminal narrows to 20 columns and reflows the
    // line as tmux does: the cursor keeps its row, the line's start moves up.
    testconsole::reset(80, 25);
    testconsole::setUtf8(true);
    lineeditor::start();
    testconsole::setCursor(1, 3);
    console::writeText("Name: ");
    const std::string value = "abcdefghij中文字klmnopqrstuvw";
    testconsole::press(Left);
    // The new size is 20 by 25 with the cursor reported at column 15 of row 3. The prompt and the
    // text before the cursor take 6 + 28 = 34 cells, one full row of 20 and 14 more, so the line
    // must be found to start on row 2.
    testconsole::pressResize(20, 25, 15, 3);
    buffer.assign(LineCapacity, '\0');
    value.copy(buffer.data(), value.size());
    EXPECT_THROW(lineeditor::editLine(buffer.data(), 80, false, false, false, false, false), testconsole::OutOfKeys);
    // The first six cells belong to the prompt and are left out of the comparison. The text then
    // fills row 2 exactly: 6 + 10 + 4 = 20 cells.
    EXPECT_EQ(rowText(2).substr(6), "abcdefghij中文");
    EXPECT_EQ(rowText(3), "字klmnopqrstuvw");  // what the old drawing left there is blanked
    EXPECT_EQ(testconsole::column(), 15);
    EXPECT_EQ(testconsole::row(), 3);
}

}  // namespace
