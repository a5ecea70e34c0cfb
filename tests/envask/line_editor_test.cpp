/*
 * Feeds key presses to a test console, runs the line editor on them and checks the returned text,
 * the screen cells, the cursor and the raw output. The editor runs within one call, so the keys
 * must be queued before it starts. `edit` needs a closing Enter or Ctrl+C and returns the text;
 * `editUntilKeysRunOut` lets the queue run dry to show the state in the middle of editing. The
 * console keeps its cells, cursor and output between runs, so a test that looks at them after a
 * second run calls `screen` first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console.hpp"
#include "keys.hpp"
#include "line_editor.hpp"
#include "test_console.hpp"

namespace {

using testconsole::key;

const std::string Enter(1, static_cast<char>(keys::Enter));
const std::string CtrlC(1, static_cast<char>(keys::CtrlC));
const std::string CtrlU(1, static_cast<char>(keys::CtrlU));
const std::string Escape(1, static_cast<char>(keys::Escape));
const std::string Backspace(1, static_cast<char>(keys::Backspace));
// Extended keys are written with a leading zero byte; `press` relies on it to tell them from text
// to be typed.
const std::string Home = key(scan::Home);
const std::string End = key(scan::End);
const std::string Left = key(scan::Left);
const std::string Right = key(scan::Right);
const std::string Insert = key(scan::Insert);
const std::string Delete = key(scan::Delete);
const std::string CtrlLeft = key(scan::CtrlLeft);
const std::string CtrlRight = key(scan::CtrlRight);
const std::string CtrlHome = key(scan::CtrlHome);
const std::string CtrlEnd = key(scan::CtrlEnd);

// The fields stand in the order of `editLine`'s arguments. The defaults give plain insert mode
// with the cursor past the end of the value.
struct Settings {
    int32_t maxLength = 80;
    bool mask = false;
    bool upperCase = false;
    bool numericOnly = false;
    bool overtype = false;
    bool cursorAtBeginning = false;
};

// After Ctrl+C `accepted` is false and the text is empty, so an empty text alone does not tell
// whether the line was given up.
struct Result {
    bool accepted;
    std::string text;
};

// Repeated text is split into single keys by `press`, but a repeated extended key begins with a
// zero byte and is passed on whole: 21 times Left reaches the test console as one string.
std::string repeat(const std::string& keysToRepeat, int count) {
    std::string all;
    for (int index = 0; index < count; ++index) {
        all += keysToRepeat;
    }
    return all;
}

// The helpers are static and share the test console and one buffer, so a test has one editor run
// at a time to look at.
class LineEditor : public ::testing::Test {
protected:
    void SetUp() override { screen(80, 25); }

    // A fresh screen of the given size, read by the editor's start-up.
    static void screen(int32_t columns, int32_t rows) {
        testconsole::reset(columns, rows);
        lineeditor::start();
    }

    // Each string is one key press; a string of several printable characters
    // is typed one key at a time.
    static void press(const std::vector<std::string>& presses) {
        for (const std::string& bytes : presses) {
            // "ab" becomes two presses, while Left, which starts with a zero byte, stays one.
            // Splitting goes by bytes, so a UTF-8 character would arrive in pieces.
            if (bytes.size() > 1 && bytes[0] != '\0') {
                for (char character : bytes) {
                    testconsole::press(std::string(1, character));
                }
            } else {
                testconsole::press(bytes);
            }
        }
    }

    // Returns a pointer into the shared buffer, good until the next call, which may move the
    // storage.
    static char* prepare(const std::string& value, int32_t maxLength) {
        (void)maxLength;
        // At least a full line, because the editor may let the text grow up to its limit; more
        // when the value itself is longer, such as 3001 bytes for 3000 characters.
        buffer.assign(static_cast<size_t>(std::max<int32_t>(LineCapacity, static_cast<int32_t>(value.size()) + 1)),
                      '\0');
        std::memcpy(buffer.data(), value.c_str(), value.size() + 1);
        return buffer.data();
    }

    // Runs the editor to its end (the keys must end with Enter or Ctrl+C).
    static Result edit(const std::string& value, const std::vector<std::string>& presses, Settings s = {}) {
        press(presses);
        char* text = prepare(value, s.maxLength);
        const bool accepted =
            lineeditor::editLine(text, s.maxLength, s.mask, s.upperCase, s.numericOnly, s.overtype, s.cursorAtBeginning);
        // Leftover keys would mean that the editor ended before the last press, and the text would
        // then belong to a shorter run than the test describes.
        EXPECT_EQ(testconsole::keysLeft(), 0u);
        return Result{accepted, std::string(text)};
    }

    // Runs the editor until the keys run out, so that the screen and the
    // cursor can be looked at in the middle of editing.
    static void editUntilKeysRunOut(const std::string& value, const std::vector<std::string>& presses,
                                    Settings s = {}) {
        press(presses);
        char* text = prepare(value, s.maxLength);
        // The exception is the expected end. If the editor returns by itself, the check fails,
        // because the screen would already show the line break and not the state after the last
        // key.
        EXPECT_THROW(
            lineeditor::editLine(text, s.maxLength, s.mask, s.upperCase, s.numericOnly, s.overtype, s.cursorAtBeginning),
            testconsole::OutOfKeys);
    }

    static void expectCursor(int32_t column, int32_t row) {
        EXPECT_EQ(testconsole::column(), column);
        EXPECT_EQ(testconsole::row(), row);
    }

    // An all-blank row gives an empty string: npos + 1 wraps to 0 and everything is erased.
    static std::string rowText(int32_t row) {
        std::string text = testconsole::screenRow(row);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

    static std::vector<char> buffer;
};

std::vector<char> LineEditor::buffer;

TEST_F(LineEditor, StartUpSetsTheConsoleUp) {
    // `SetUp` has already started the editor; the reset takes that back so that the effect of
    // `start` can be seen.
    testconsole::reset();
    EXPECT_FALSE(testconsole::isSetUp());
    lineeditor::start();
    EXPECT_TRUE(testconsole::isSetUp());
}

TEST_F(LineEditor, ShowsTheValueWhereTheCursorStoodAndStartsPastTheEnd) {
    testconsole::setCursor(9, 2);
    editUntilKeysRunOut("hello", {});
    EXPECT_EQ(rowText(2), "        hello");
    // Five characters from column 9 fill columns 9 to 13, so the place past the end is column 14.
    expectCursor(14, 2);
}

TEST_F(LineEditor, StartsAtTheBeginningWhenAsked) {
    testconsole::setCursor(9, 2);
    Settings s;
    s.cursorAtBeginning = true;
    editUntilKeysRunOut("hello", {}, s);
    expectCursor(9, 2);
}

TEST_F(LineEditor, EnterAcceptsAndEndsWithALineBreakAfterTheWholeLine) {
    const Result empty = edit("", {Enter});
    EXPECT_TRUE(empty.accepted);
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(testconsole::output(), "\r\n");

    screen(80, 25);
    // The cursor stands inside a line that wraps: the break must follow the
    // second row, not the first.
    testconsole::setCursor(76, 1);
    const Result inside = edit("hello", {Home, Enter});
    EXPECT_TRUE(inside.accepted);
    EXPECT_EQ(inside.text, "hello");
    // "hello" fills columns 76 to 80, so its end is already column 1 of row 2, and the line break
    // leads to row 3.
    expectCursor(1, 3);
}

TEST_F(LineEditor, InsertsAtTheCursor) {
    testconsole::setCursor(5, 1);
    editUntilKeysRunOut("abc", {Home, Right, "X"});
    EXPECT_EQ(rowText(1), "    aXbc");
    expectCursor(7, 1);  // position 3
    // Goes on from wherever the first run left the console; only the text is looked at, so no
    // fresh screen is needed.
    EXPECT_EQ(edit("abc", {Home, Right, "X", Enter}).text, "aXbc");
}

struct WordMove {
    std::string value;
    std::vector<std::string> presses;
    int32_t position;  // where the cursor stands afterwards, 1-based
};

// In "foo bar;baz" the words start at positions 1, 5 and 9, and the place past the end is 12.
// Moves to the left stop at 1 and moves to the right at 12, however often the key is pressed.
TEST_F(LineEditor, WordMovesStopAtWordStarts) {
    const std::vector<WordMove> moves = {
        {"foo bar;baz", {CtrlLeft}, 9},
        {"foo bar;baz", {CtrlLeft, CtrlLeft}, 5},
        {"foo bar;baz", {CtrlLeft, CtrlLeft, CtrlLeft}, 1},
        {"foo bar;baz", {CtrlLeft, CtrlLeft, CtrlLeft, CtrlLeft}, 1},
        {"foo bar;baz", {Home, CtrlRight}, 5},
        {"foo bar;baz", {Home, CtrlRight, CtrlRight}, 9},
        {"foo bar;baz", {Home, CtrlRight, CtrlRight, CtrlRight}, 12},
        {"foo bar;baz", {Home, CtrlRight, CtrlRight, CtrlRight, CtrlRight}, 12},
        {"a  b", {Home, CtrlRight}, 4},  // a run of delimiters is one gap
        {"a  b", {CtrlLeft}, 4},
        {"a\tb", {CtrlLeft}, 3},  // TAB is a delimiter too
        {"ab ", {Home, CtrlRight}, 4},  // no word start: to the end
        {"  ab", {CtrlLeft, CtrlLeft}, 1},
        {"", {CtrlLeft, CtrlRight}, 1},
    };
    for (const WordMove& move : moves) {
        SCOPED_TRACE(move.value + " after " + std::to_string(move.presses.size()) + " keys");
        screen(80, 25);
        testconsole::setCursor(3, 4);
        editUntilKeysRunOut(move.value, move.presses);
        // Position 1 is the start column 3, so position 9 is expected in column 11.
        expectCursor(3 + move.position - 1, 4);
    }
}

TEST_F(LineEditor, WordMovesCarryTheCursorAcrossRowEnds) {
    // "foo bar;baz" from column 77: "bar" begins on the next row.
    testconsole::setCursor(77, 2);
    editUntilKeysRunOut("foo bar;baz", {CtrlLeft, CtrlLeft});
    expectCursor(1, 3);
    screen(80, 25);
    testconsole::setCursor(77, 2);
    editUntilKeysRunOut("foo bar;baz", {Home, CtrlRight});
    expectCursor(1, 3);
    screen(80, 25);
    testconsole::setCursor(77, 2);
    // Two words forward and two back must return to the start, also when the way crosses the row
    // end twice.
    editUntilKeysRunOut("foo bar;baz", {Home, CtrlRight, CtrlRight, CtrlLeft, CtrlLeft});
    expectCursor(77, 2);
}

// The line is emptied only in the returned text; on the screen its characters stay, apart from the
// two cells under "^C".
TEST_F(LineEditor, CtrlCShowsAtTheCursorAndEmptiesTheLine) {
    testconsole::setCursor(1, 2);
    const Result result = edit("hello", {Home, Right, Right, CtrlC});
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(rowText(2), "he^Co");  // over the third and fourth characters
    expectCursor(1, 3);
    EXPECT_EQ(testconsole::output().substr(testconsole::output().size() - 2), "\r\n");
}

TEST_F(LineEditor, CtrlCMovesOnPastTheLineBeforeTheLineBreak) {
    // "hello" at columns 76 to 80: the "^C" over the third and fourth
    // characters ends inside the line, so the cursor moves past the last
    // character, to the next row, and the line break goes one row further.
    testconsole::setCursor(76, 1);
    const Result result = edit("hello", {Home, Right, Right, CtrlC});
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(rowText(1).substr(75), "he^Co");
    expectCursor(1, 3);
}

TEST_F(LineEditor, CtrlCAtTheEndFollowsTheLine) {
    testconsole::setCursor(1, 1);
    const Result result = edit("abc", {CtrlC});
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(rowText(1), "abc^C");
    // Compares the whole output: at the end of the line "^C" is simply appended, with nothing
    // redrawn before it.
    EXPECT_EQ(testconsole::output(), "abc^C\r\n");
}

TEST_F(LineEditor, LengthLimitCutsTheValueAndRestoreGivesTheCutValue) {
    Settings s;
    s.maxLength = 5;
    editUntilKeysRunOut("abcdefg", {}, s);
    EXPECT_EQ(rowText(1), "abcde");
    screen(80, 25);
    // The value is cut to "abcde" and is full, so "xy" is refused. Escape empties the line, "12"
    // is typed, and Ctrl+U brings back the five characters, not the seven passed in.
    EXPECT_EQ(edit("abcdefg", {"xy", Escape, "12", CtrlU, Enter}, s).text, "abcde");
    EXPECT_EQ(rowText(1), "abcde");
    expectCursor(1, 2);
}

TEST_F(LineEditor, RestoreBringsBackTheValueAndPutsTheCursorAsAtTheStart) {
    testconsole::setCursor(1, 3);
    // Backspace and Delete leave "ell" with the cursor at 1; restoring must bring back both lost
    // letters and put the cursor past the end again.
    editUntilKeysRunOut("hello", {Backspace, Home, Delete, CtrlU});
    EXPECT_EQ(rowText(3), "hello");
    expectCursor(6, 3);

    screen(80, 25);
    testconsole::setCursor(1, 3);
    Settings s;
    s.cursorAtBeginning = true;
    editUntilKeysRunOut("hello", {End, "world", CtrlU}, s);
    EXPECT_EQ(rowText(3), "hello");  // the longer line's cells are blanked
    expectCursor(1, 3);
}

// With a mask the value passed in is neither shown nor kept: "secret" is gone before the first
// key.
TEST_F(LineEditor, MaskShowsAsterisksAndStartsEmpty) {
    Settings s;
    s.mask = true;
    editUntilKeysRunOut("secret", {"pw", Home, "x"}, s);
    EXPECT_EQ(rowText(1), "***");
    // npos means that no character other than an asterisk was written, not even for a moment
    // before a redraw.
    EXPECT_EQ(testconsole::output().find_first_not_of('*'), std::string::npos);
    screen(80, 25);
    EXPECT_EQ(edit("secret", {"pw", Home, "x", Enter}, s).text, "xpw");
    screen(80, 25);
    // Ctrl+U goes back to the empty line the masked run began with, not to "secret".
    EXPECT_EQ(edit("secret", {"pw", CtrlU, Enter}, s).text, "");
    EXPECT_EQ(rowText(1), "");
}

// A value with a single non-digit is dropped whole, whereas typed non-digits are skipped one by
// one: "4x5 -6" leaves "456".
TEST_F(LineEditor, DigitsOnly) {
    Settings s;
    s.numericOnly = true;
    EXPECT_EQ(edit("123", {Enter}, s).text, "123");
    EXPECT_EQ(edit("12a", {Enter}, s).text, "");
    EXPECT_EQ(edit("a12", {Enter}, s).text, "");
    EXPECT_EQ(edit("", {"4x5 -6", Enter}, s).text, "456");
    // The digit test looks at the whole value, also beyond the limit.
    s.maxLength = 2;
    // Cut to two characters first, "12a" would pass as "12"; the empty result shows that the
    // digits are tested before the cut.
    EXPECT_EQ(edit("12a", {Enter}, s).text, "");
    EXPECT_EQ(edit("123", {Enter}, s).text, "12");
}

TEST_F(LineEditor, UpperCaseFoldsOnlyLetters) {
    Settings s;
    s.upperCase = true;
    // In ASCII the backquote stands just before "a" and the brace just after "z", so a letter
    // range one too wide would change them. The byte 0xE9 must stay as well. The value passed in
    // is folded too: "abc" becomes "ABC".
    const std::string typed = std::string("az{`1") + static_cast<char>(0xE9);
    EXPECT_EQ(edit("abc", {typed, Enter}, s).text, std::string("ABCAZ{`1") + static_cast<char>(0xE9));
    EXPECT_EQ(rowText(1), std::string("ABCAZ{`1") + static_cast<char>(0xE9));
}

TEST_F(LineEditor, UpperCaseWithDigitsOnlyFoldsBeforeTheDigitTest) {
    Settings s;
    s.upperCase = true;
    s.numericOnly = true;
    EXPECT_EQ(edit("", {"a1b2", Enter}, s).text, "12");
}

TEST_F(LineEditor, InsertModeIgnoresTypingOnAFullLine) {
    Settings s;
    s.maxLength = 3;
    EXPECT_EQ(edit("abc", {"x", Home, "y", Enter}, s).text, "abc");
    // A refused key writes nothing, neither at the end nor at the beginning of the line; Home does
    // not show up in this output.
    EXPECT_EQ(testconsole::output(), "abc\r\n");
}

TEST_F(LineEditor, AFullLineTakesCharactersAgainOnceOneIsRemoved) {
    // However the line gets shorter, the limit counts its characters anew:
    // many refused keys first, as a long paste brings them.
    Settings s;
    s.maxLength = 3;
    const std::string refused = repeat("x", 50);
    // Each removal makes room for a different number of keys. Left and Ctrl+Home leave "c"; after
    // End, "Z" and one "x" fit and give "cZx", and the other 49 are refused. Escape frees all
    // three places, hence "Zxx".
    const struct {
        std::vector<std::string> removal;
        std::string text;
    } cases[] = {
        {{Backspace}, "abZ"},
        {{Home, Delete, End}, "bcZ"},
        {{Left, CtrlEnd}, "abZ"},
        {{Left, CtrlHome, End}, "cZx"},
        {{Escape}, "Zxx"},
        {{Escape, CtrlU}, "abc"},  // full again
    };
    for (const auto& c : cases) {
        std::vector<std::string> presses = {refused};
        presses.insert(presses.end(), c.removal.begin(), c.removal.end());
        presses.insert(presses.end(), {"Z", refused, Enter});
        screen(80, 25);
        EXPECT_EQ(edit("abc", presses, s).text, c.text);
    }
    // The next run counts its own line.
    screen(80, 25);
    EXPECT_EQ(edit("abc", {refused, Enter}, s).text, "abc");
    // Starts from an empty line right after a run that ended full: three characters are taken and
    // only "d" is refused.
    EXPECT_EQ(edit("", {"abcd", Enter}, s).text, "abc");
}

TEST_F(LineEditor, OvertypeOnAFullLineReplacesInsideAndIgnoresAtTheEnd) {
    Settings s;
    s.maxLength = 3;
    s.overtype = true;
    // "X" replaces "a", Right skips "b" and "Y" replaces "c". The cursor is then past the end of a
    // full line, where "Z" has nothing to replace and no room to be added.
    EXPECT_EQ(edit("abc", {Home, "X", Right, "Y", "Z", Enter}, s).text, "XbY");
    EXPECT_EQ(rowText(1), "XbY");
}

TEST_F(LineEditor, OvertypeAppendsAtTheEndOfAShortenedLine) {
    Settings s;
    s.overtype = true;
    EXPECT_EQ(edit("abc", {Escape, "x", Enter}, s).text, "x");
    EXPECT_EQ(rowText(1), "x");
    screen(80, 25);
    EXPECT_EQ(edit("abcdef", {Home, Right, Right, Right, CtrlEnd, "X", Enter}, s).text, "abcX");
    screen(80, 25);
    // Ctrl+Home leaves "def" with the cursor on "d", which "X" replaces; after End there is
    // nothing under the cursor, so "Y" is appended.
    EXPECT_EQ(edit("abcdef", {Home, Right, Right, Right, CtrlHome, "X", End, "Y", Enter}, s).text, "XefY");
    EXPECT_EQ(rowText(1), "XefY");
}

TEST_F(LineEditor, InsertKeyTogglesTheModeWithoutWriting) {
    editUntilKeysRunOut("abc", {Home, Insert});
    EXPECT_EQ(testconsole::output(), "abc");
    screen(80, 25);
    // The first Insert turns to overtype, so "X" replaces "a"; the second turns back, so "Y" is
    // put in before "b".
    EXPECT_EQ(edit("abc", {Home, Insert, "X", Insert, "Y", Enter}).text, "XYbc");
    screen(80, 25);
    Settings s;
    s.overtype = true;
    EXPECT_EQ(edit("abc", {Home, Insert, "X", Enter}, s).text, "Xabc");
}

// Each case runs twice: without Enter for the cells and the cursor, then with Enter for the text.
// `position` counts from 1 within the line, as in the word moves.
struct Deletion {
    const char* name;
    std::string value;
    std::vector<std::string> presses;
    std::string shown;  // the row after the keys, trailing blanks cut
    int32_t position;
    std::string result;
};

TEST_F(LineEditor, DeletionsBlankTheFreedCells) {
    const std::vector<Deletion> cases = {
        {"Backspace at the end", "abcdef", {Backspace, Backspace}, "abcd", 5, "abcd"},
        {"Backspace inside", "abcdef", {Left, Left, Backspace}, "abcef", 4, "abcef"},
        {"Backspace at 1", "abc", {Home, Backspace}, "abc", 1, "abc"},
        {"Delete inside", "abcdef", {Home, Right, Delete, Delete}, "adef", 2, "adef"},
        {"Delete past the end", "abc", {Delete}, "abc", 4, "abc"},
        {"Ctrl+Home", "abcdef", {Home, Right, Right, Right, CtrlHome}, "def", 1, "def"},
        {"Ctrl+Home at 1", "abc", {Home, CtrlHome}, "abc", 1, "abc"},
        {"Ctrl+End", "abcdef", {Home, Right, Right, CtrlEnd}, "ab", 3, "ab"},
        {"Ctrl+End at the end", "abc", {CtrlEnd}, "abc", 4, "abc"},
        {"Esc", "abcdef", {Left, Escape}, "", 1, ""},
        {"Esc then a shorter line", "abcdef", {Escape, "xy"}, "xy", 3, "xy"},
        {"Delete after a longer line", "ab", {"cdef", Home, Delete, Delete, Delete}, "def", 1, "def"},
    };
    for (const Deletion& c : cases) {
        SCOPED_TRACE(c.name);
        screen(80, 25);
        // Text to the right of the line's cells must stay.
        testconsole::setCursor(20, 1);
        console::writeText("keep");
        testconsole::clearOutput();
        testconsole::setCursor(3, 1);
        editUntilKeysRunOut(c.value, c.presses);
        std::string shown = "  " + c.shown;
        // The line starts in column 3, hence two blanks in front. Padding to 19 cells puts "keep"
        // back at column 20 and demands that the freed cells in between are blank.
        shown.resize(19, ' ');
        EXPECT_EQ(rowText(1), shown + "keep");
        expectCursor(3 + c.position - 1, 1);
        screen(80, 25);
        std::vector<std::string> withEnter = c.presses;
        withEnter.push_back(Enter);
        EXPECT_EQ(edit(c.value, withEnter).text, c.result);
    }
}

TEST_F(LineEditor, DeletingOnAWrappedLineBlanksTheCellsOnTheNextRow) {
    testconsole::setCursor(75, 3);
    // The value takes six cells on row 3 and four on row 4. Three deletions leave seven
    // characters, so only "9" stays on row 4 and the three cells after it must be blanked.
    editUntilKeysRunOut("0123456789", {Home, Delete, Delete, Delete});
    EXPECT_EQ(testconsole::screenRow(3).substr(74), "345678");
    EXPECT_EQ(testconsole::screenRow(4).substr(0, 6), "9     ");
    expectCursor(75, 3);
}

TEST_F(LineEditor, EmptyLineMovesDoNothing) {
    testconsole::setCursor(10, 10);
    editUntilKeysRunOut("", {Home, End, Left, Right, CtrlLeft, CtrlRight, Delete, Backspace, CtrlHome, CtrlEnd});
    EXPECT_EQ(testconsole::output(), "");
    // Keys without effect must not even place the cursor where it already stands.
    EXPECT_EQ(testconsole::placeCursorCalls(), 0);
    expectCursor(10, 10);
}

TEST_F(LineEditor, MovesStopAtTheEndsOfTheLine) {
    testconsole::setCursor(10, 10);
    // Right past the end and both Lefts at the start are ignored, so the last Right leads to
    // position 2, column 11.
    editUntilKeysRunOut("ab", {Right, Home, Left, Left, Right});
    expectCursor(11, 10);
    EXPECT_EQ(testconsole::output(), "ab");
}

TEST_F(LineEditor, LineFromColumn75WrapsAndHomeAndEndCrossTheRowEnd) {
    testconsole::setCursor(75, 3);
    editUntilKeysRunOut("0123456789", {});
    EXPECT_EQ(testconsole::screenRow(3).substr(74), "012345");
    EXPECT_EQ(rowText(4), "6789");
    expectCursor(5, 4);

    screen(80, 25);
    testconsole::setCursor(75, 3);
    editUntilKeysRunOut("0123456789", {Home});
    expectCursor(75, 3);

    screen(80, 25);
    testconsole::setCursor(75, 3);
    editUntilKeysRunOut("0123456789", {Home, End});
    expectCursor(5, 4);

    screen(80, 25);
    testconsole::setCursor(75, 3);
    // Columns 75 to 80 hold six characters, so the sixth Right leaves the row and reaches the
    // seventh character at column 1.
    editUntilKeysRunOut("0123456789", {Home, Right, Right, Right, Right, Right, Right});
    expectCursor(1, 4);
}

TEST_F(LineEditor, LeftAtColumnOneGoesToTheLastColumnOfTheRowAbove) {
    testconsole::setCursor(78, 4);
    // "abc" ends row 4 and "def" begins row 5. Three steps from the end reach "d" in column 1; a
    // fourth goes up to "c" in column 80.
    editUntilKeysRunOut("abcdef", {Left, Left, Left});
    expectCursor(1, 5);
    screen(80, 25);
    testconsole::setCursor(78, 4);
    editUntilKeysRunOut("abcdef", {Left, Left, Left, Left});
    expectCursor(80, 4);
}

TEST_F(LineEditor, TypingAtTheLastColumnWrapsTheCursor) {
    testconsole::setCursor(79, 1);
    // Filling column 80 moves the cursor to the next row at once, before another character is
    // typed.
    editUntilKeysRunOut("", {"ab"});
    expectCursor(1, 2);
    screen(80, 25);
    testconsole::setCursor(79, 1);
    // Two steps left reach "b" in the last column. Inserting "X" there pushes "b" to the next row,
    // and the cursor goes with it.
    editUntilKeysRunOut("", {"abc", Left, Left, "X"});
    EXPECT_EQ(testconsole::screenRow(1).substr(78), "aX");
    EXPECT_EQ(rowText(2), "bc");
    expectCursor(1, 2);
}

TEST_F(LineEditor, ScrolledLineStillFindsItsCells) {
    // A 10x3 screen, the line starting on the bottom row: writing it scrolls
    // the screen up one row, and the line then starts on row 2.
    screen(10, 3);
    testconsole::setCursor(1, 3);
    editUntilKeysRunOut("abcdefghijklmno", {});
    EXPECT_EQ(rowText(2), "abcdefghij");
    EXPECT_EQ(rowText(3), "klmno");
    expectCursor(6, 3);

    screen(10, 3);
    testconsole::setCursor(1, 3);
    editUntilKeysRunOut("abcdefghijklmno", {Home});
    // Home must lead to row 2, where the line begins after the scroll, not to row 3, where it was
    // started.
    expectCursor(1, 2);

    screen(10, 3);
    testconsole::setCursor(1, 3);
    editUntilKeysRunOut("abcdefghijklmno", {Home, Delete});
    EXPECT_EQ(rowText(2), "bcdefghijk");
    EXPECT_EQ(rowText(3), "lmno");
    expectCursor(1, 2);
}

TEST_F(LineEditor, TypingThatScrollsKeepsTheCursorOnItsCell) {
    screen(10, 3);
    testconsole::setCursor(6, 3);
    // Filling column 10 of the bottom row scrolls the screen, so the line now starts on row 2. Two
    // steps left reach "e" in column 10; "X" takes that cell and "e" moves to column 1 of row 3.
    editUntilKeysRunOut("", {"abcde", "f", Left, Left, "X"});
    EXPECT_EQ(rowText(2), "     abcdX");
    EXPECT_EQ(rowText(3), "ef");
    expectCursor(1, 3);
}

TEST_F(LineEditor, TopLeftCellHoldsTheCursorWhilePositionsGoOn) {
    // 30 characters from the bottom row of a 10x3 screen: the first row of
    // the line scrolls off, and the cursor stands on the empty bottom row.
    screen(10, 3);
    testconsole::setCursor(1, 3);
    const std::string typed = "abcdefghijklmnopqrstuvwxyz0123";
    editUntilKeysRunOut("", {typed});
    EXPECT_EQ(rowText(1), "klmnopqrst");
    expectCursor(1, 3);

    // 20 steps reach the top-left cell (position 11); one more leaves the
    // console cursor there but the position becomes 10, so Delete removes "j".
    screen(10, 3);
    testconsole::setCursor(1, 3);
    editUntilKeysRunOut("", {typed, repeat(Left, 21)});
    expectCursor(1, 1);

    screen(10, 3);
    testconsole::setCursor(1, 3);
    // The console cursor looks the same after 20 and after 21 steps, so only the deleted character
    // can tell which position the editor has reached.
    const Result result = edit("", {typed, repeat(Left, 21), Delete, Enter});
    EXPECT_EQ(result.text, "abcdefghiklmnopqrstuvwxyz0123");
}

TEST_F(LineEditor, SmallScreenWrapsOverSeveralRows) {
    screen(20, 5);
    testconsole::setCursor(15, 2);
    // Six characters fit on row 2, so position 7 is column 1 of row 3 and position 11 is column 5.
    editUntilKeysRunOut("the quick brown fox jumps", {CtrlLeft, CtrlLeft, CtrlLeft});
    // "the quick brown fox jumps": "brown" is position 11, at column 5 of row 3.
    expectCursor(5, 3);
    EXPECT_EQ(testconsole::screenRow(2).substr(14), "the qu");
    EXPECT_EQ(rowText(3), "ick brown fox jumps");
}

TEST_F(LineEditor, IgnoredKeysChangeNothing) {
    // Of the control bytes below 32, those with a meaning of their own are left out: 0 leads
    // extended keys, and 3, 8, 13, 21 and 27 are Ctrl+C, Backspace, Enter, Ctrl+U and Escape. The
    // last four entries are "<", ">", "|" and byte 127.
    std::vector<uint8_t> ignored = {1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20,
                                    22, 23, 24, 25, 26, 28, 29, 30, 31, 60, 62, 124, 127};
    std::vector<std::string> presses;
    for (uint8_t byte : ignored) {
        presses.emplace_back(1, static_cast<char>(byte));
    }
    // Extended keys without an action, scan codes 3 and 13 among them.
    for (uint8_t scanCode : {uint8_t{3}, uint8_t{13}, uint8_t{8}, uint8_t{21}, uint8_t{27}, scan::Up, scan::Down,
                             scan::PageUp, scan::PageDown, scan::F1, scan::F12, scan::CtrlPageUp, scan::Unknown}) {
        // Scan codes 3, 8, 13, 21 and 27 have the same numbers as control bytes that do act, so
        // losing the leading zero byte would end, shorten or restore the line.
        presses.push_back(key(scanCode));
    }
    presses.push_back(Left);
    testconsole::setCursor(5, 5);
    editUntilKeysRunOut("abc", presses);
    EXPECT_EQ(testconsole::output(), "abc");
    EXPECT_EQ(rowText(5), "    abc");
    expectCursor(7, 5);  // only the Left arrow moved it

    screen(80, 25);
    presses.push_back(Enter);
    const Result result = edit("abc", presses);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.text, "abc");
}

TEST_F(LineEditor, EveryOtherByteIsTyped) {
    std::string typed;
    for (int byte = 32; byte <= 255; ++byte) {
        // Leaves out just those bytes from 32 up that the test above expects to be ignored. That
        // makes 220 bytes, more than the default limit of 80, hence the 300 below.
        if (byte != 60 && byte != 62 && byte != 124 && byte != 127) {
            typed.push_back(static_cast<char>(byte));
        }
    }
    Settings s;
    s.maxLength = 300;
    const Result result = edit("", {typed, Enter}, s);
    EXPECT_EQ(result.text, typed);
}

// Keys waiting before the editor starts must be dropped. If they were read, the Enter among them
// would end the run before "d" and leave presses in the queue.
TEST_F(LineEditor, TypeAheadIsDiscarded) {
    testconsole::typeAhead("xyz");
    testconsole::typeAhead(Left);
    testconsole::typeAhead(Enter);
    const Result result = edit("abc", {"d", Enter});
    EXPECT_EQ(result.text, "abcd");
}

TEST_F(LineEditor, TypingAtTheEndWritesOnlyTheCharacter) {
    editUntilKeysRunOut("", {"abc"});
    EXPECT_EQ(testconsole::output(), "abc");
    EXPECT_EQ(testconsole::placeCursorCalls(), 0);
}

TEST_F(LineEditor, RedrawWritesFromTheCursorToTheDisplayWidth) {
    editUntilKeysRunOut("abcdef", {Home, Right, Right, Delete});
    // The first six characters are the opening drawing. Deleting "c" rewrites only what follows
    // the cursor, "def", and one blank over the cell that became free.
    EXPECT_EQ(testconsole::output(), "abcdef" "def ");
}

// The limit of 5000 is lowered to what a line can hold: 3000 characters are cut to 2048, and "w"
// finds no room.
TEST_F(LineEditor, LimitAboveTheCapacityIsKeptToTheLine) {
    const std::string value(3000, 'v');
    Settings s;
    s.maxLength = 5000;
    const Result result = edit(value, {"w", Enter}, s);
    EXPECT_EQ(result.text, std::string(2048, 'v'));
}

TEST_F(LineEditor, LongestLineFillsTheWholeLine) {
    Settings s;
    s.maxLength = 2048;
    const std::string value(2047, 'a');
    // One place is left after 2047 characters: "b" takes it and "c" is refused.
    EXPECT_EQ(edit(value, {"bc", Enter}, s).text, value + "b");
    screen(80, 25);
    s.overtype = true;
    // In overtype a full line can still be changed inside: "x" replaces the first character and
    // the length stays 2048.
    EXPECT_EQ(edit(value, {"bc", Home, "x", Enter}, s).text, "x" + value.substr(1) + "b");
}

TEST_F(LineEditor, LaterRunStartsAfresh) {
    Settings s;
    s.mask = true;
    s.overtype = true;
    EXPECT_EQ(edit("", {"abcdef", CtrlC}, s).text, "");
    screen(80, 25);
    // Uses the default settings after a masked overtype run ended by Ctrl+C: "z" must be inserted,
    // not replace "x", and the line must show its letters, not asterisks.
    const Result result = edit("xy", {Home, "z", Enter});
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.text, "zxy");
    EXPECT_EQ(rowText(1), "zxy");
}

}  // namespace
