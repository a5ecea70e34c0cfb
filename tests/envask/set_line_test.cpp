/*
 * Checks both directions between an environment variable and the edit line: loadValue cleans and
 * shortens a stored value, and writeSetLine turns a confirmed value back into a batch file line.
 * Both work on two static buffers that the tests fill with setName and setValue and read back as
 * zero-terminated text. The console's mode, UTF-8 or single bytes and the command interpreter, is
 * global state in testconsole, so it is chosen after the reset and before the call under test. The
 * expected texts come from small builders such as doubled and repeated, which keep the lengths
 * near the limits exact.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.hpp"
#include "line_capacity.hpp"
#include "set_line.hpp"
#include "test_console.hpp"

namespace {

// The name and value the SET line module reads and fills.
char nameBuffer[LineCapacity];
char valueBuffer[LineCapacity];

// Ending both strings at their first byte is enough, since they are read only up to the zero.
// Older bytes stay behind it.
void clearBuffers() {
    nameBuffer[0] = '\0';
    valueBuffer[0] = '\0';
}

// One byte of the buffer is kept for the terminating zero.
constexpr size_t ValueCharacters = LineCapacity - 1;  // 2048
// The most a user may type, 8 below what the buffer holds. A loaded value may therefore be longer
// than a typed one can be.
constexpr size_t Limit = InputLengthLimit;            // 2040

// The strict comparison leaves room for the zero. A failed assertion inside a helper returns only
// from the helper, so the test would go on with the old name.
void setName(const std::string& name) {
    ASSERT_LT(name.size(), sizeof nameBuffer);
    std::copy(name.begin(), name.end(), nameBuffer);
    nameBuffer[name.size()] = '\0';
}

// Takes up to 2048 characters, which several tests use in full; 2049 would leave no room for the
// zero.
void setValue(const std::string& value) {
    ASSERT_LT(value.size(), sizeof valueBuffer);
    std::copy(value.begin(), value.end(), valueBuffer);
    valueBuffer[value.size()] = '\0';
}

std::string value() { return valueBuffer; }

class SetLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        testconsole::reset();
        clearBuffers();
    }
};

// --- loadValue ---------------------------------------------------------------

struct LoadCase {
    const char* label;
    std::string stored;
    std::string loaded;
};

class LoadValue : public SetLineTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadValue, CleansTheStoredValue) {
    const LoadCase& c = GetParam();
    testconsole::setEnvironment("NAME", c.stored);
    setName("NAME");
    // Old text in the buffer shows that loading replaces it and ends the new value properly.
    // Without it, the rows that expect an empty result would pass even if nothing were written.
    setValue("left over from before, longer than most cases");
    setline::loadValue(nameBuffer, valueBuffer);
    EXPECT_EQ(value(), c.loaded);
}

// Starts at 1, because a zero byte would end the C string and hide everything after it.
std::string everyByte() {
    std::string bytes;
    for (int code = 1; code <= 255; ++code) {
        bytes.push_back(static_cast<char>(code));
    }
    return bytes;
}

// What must survive of everyByte: 224 codes from 32 up, less the three redirection signs, which
// makes 221. The percent sign occurs once, so no pair is there to be reduced.
std::string everyAllowedByte() {
    std::string bytes;
    for (int code = 32; code <= 255; ++code) {
        if (code != '<' && code != '>' && code != '|') {
            bytes.push_back(static_cast<char>(code));
        }
    }
    return bytes;
}

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t count = 0; count < times; ++count) {
        text += piece;
    }
    return text;
}

constexpr size_t Megabyte = 1024 * 1024;

// Does what the writer is expected to do with percent signs, "50%" becoming "50%%". Load rows use
// it the other way round: a doubled text must come back as the original.
std::string doubled(const std::string& text) {
    std::string result;
    for (char character : text) {
        result += character == '%' ? std::string("%%") : std::string(1, character);
    }
    return result;
}

// Pairs are reduced from the left, so "%%%" gives "%%", with the odd sign kept. In "%<%" the "<"
// goes first and the two signs then form a pair. The order of reducing and cutting shows in 1100
// doubled signs: 2200 bytes cut at 2048 first would leave 1024 signs, but all 1100 are expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadValue,
    ::testing::Values(
        LoadCase{"plain", "C:\\DOS;C:\\BIN", "C:\\DOS;C:\\BIN"},
        LoadCase{"empty", "", ""},
        LoadCase{"redirections", "a<b>c|d", "abcd"},
        LoadCase{"tab", "a\tb", "ab"},
        LoadCase{"control_codes", "\x01x\x1fy\x1bz\r\n", "xyz"},
        LoadCase{"only_forbidden", "<<>>||\t", ""},
        LoadCase{"one_percent", "%", "%"},
        LoadCase{"two_percent", "%%", "%"},
        LoadCase{"three_percent", "%%%", "%%"},
        LoadCase{"four_percent", "%%%%", "%%"},
        LoadCase{"percent_runs", "50%% and %%%x%", "50% and %%x%"},
        LoadCase{"removal_before_reduction", "%<%", "%"},
        LoadCase{"blanks_kept", "  a  ", "  a  "},
        LoadCase{"every_byte", everyByte(), everyAllowedByte()},
        // A value longer than the buffer: its first characters after cleaning.
        LoadCase{"just_fits", std::string(ValueCharacters, 'x'), std::string(ValueCharacters, 'x')},
        LoadCase{"one_too_long", std::string(ValueCharacters, 'x') + "y", std::string(ValueCharacters, 'x')},
        LoadCase{"megabyte", std::string(Megabyte, 'x'), std::string(ValueCharacters, 'x')},
        LoadCase{"megabyte_forbidden_between", repeated("<a|", Megabyte / 3), std::string(ValueCharacters, 'a')},
        LoadCase{"forbidden_then_long", std::string(3000, '|') + std::string(3000, 'b'),
                 std::string(ValueCharacters, 'b')},
        // Signs are reduced before the cut, so a doubled line comes back whole.
        LoadCase{"megabyte_percent", std::string(Megabyte, '%'), std::string(ValueCharacters, '%')},
        LoadCase{"doubled_full_line_of_signs", doubled(std::string(ValueCharacters, '%')),
                 std::string(ValueCharacters, '%')},
        LoadCase{"doubled_1100_signs", doubled(std::string(1100, '%')), std::string(1100, '%')},
        LoadCase{"doubled_mixed", doubled(repeated("x%y", 600)), repeated("x%y", 600)},
        LoadCase{"doubled_then_too_long", doubled(std::string(ValueCharacters, '%')) + "%%x",
                 std::string(ValueCharacters, '%')}),
    [](const ::testing::TestParamInfo<LoadCase>& param) { return std::string(param.param.label); });

// Where the SET line's reader never acts on them, redirections stay; control
// codes go everywhere.
TEST_F(SetLineTest, KeepsRedirectionsWhereTheConsoleAllowsThem) {
    testconsole::setCommandInterpreter(console::CommandInterpreter::PosixShell);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ls | grep x > out", "ls | grep x > out"},
        {"a<b>c|d", "a<b>c|d"},
        {"<\t|\x1b[31m>", "<|[31m>"},
        {std::string(ValueCharacters, '|') + "x", std::string(ValueCharacters, '|')},
    };
    for (const auto& [stored, loaded] : cases) {
        // All turns of the loop share one SetUp, so the previous value is removed here to leave
        // just the current one to be found.
        testconsole::clearEnvironment();
        testconsole::setEnvironment("NAME", stored);
        setName("NAME");
        setline::loadValue(nameBuffer, valueBuffer);
        EXPECT_EQ(value(), loaded) << stored;
    }
}

// In UTF-8 the C1 controls go as well, bytes that are no UTF-8 stay, and the
// cut at the buffer's end falls between characters.
struct Utf8LoadCase {
    const char* label;
    std::string stored;
    std::string loaded;
};

class Utf8LoadValue : public SetLineTest, public ::testing::WithParamInterface<Utf8LoadCase> {};

TEST_P(Utf8LoadValue, KeepsWholeCharacters) {
    const Utf8LoadCase& c = GetParam();
    // loadValue takes no mode argument and finds out from the console, so this must stand before
    // the call.
    testconsole::setUtf8(true);
    testconsole::setEnvironment("NAME", c.stored);
    setName("NAME");
    setline::loadValue(nameBuffer, valueBuffer);
    EXPECT_EQ(value(), c.loaded);
}

// The row lengths below count on the encoded sizes: two bytes for this one, three for Euro, and
// two each for CombiningAcute and Csi.
const std::string EAcute = "\xC3\xA9";             // é
const std::string Euro = "\xE2\x82\xAC";            // €
const std::string CombiningAcute = "\xCC\x81";     // U+0301
const std::string Csi = "\xC2\x9B";                // U+009B, a C1 control

// The cut at 2048 in numbers: 2047 letters and a two-byte character need 2049, so 2047 remain.
// With 2046 letters, "e" and its mark need 2049 as well, and the "e" goes with its mark rather
// than standing bare. Removed controls do not count towards the room. Literals such as "a\x9B" "b"
// are split because the hex escape would otherwise take the "b" as a digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8LoadValue,
    ::testing::Values(
        Utf8LoadCase{"accents", "Z\xC3\xBCrich " + EAcute + Euro, "Z\xC3\xBCrich " + EAcute + Euro},
        Utf8LoadCase{"escape_sequence", "\x1b[31mred\x1b[0m", "[31mred[0m"},
        Utf8LoadCase{"c1_control", "a" + Csi + "31mb\xC2\x85" "c", "a31mbc"},
        Utf8LoadCase{"c1_byte_alone_is_no_utf8", "a\x9B" "b", "a\x9B" "b"},
        Utf8LoadCase{"invalid_bytes_kept", "\xFF\xC3(\xE2\x82", "\xFF\xC3(\xE2\x82"},
        Utf8LoadCase{"delete_kept", "a\x7F" "b", "a\x7F" "b"},
        Utf8LoadCase{"fits_exactly", std::string(ValueCharacters - 2, 'x') + EAcute,
                     std::string(ValueCharacters - 2, 'x') + EAcute},
        Utf8LoadCase{"two_bytes_over_the_end", std::string(ValueCharacters - 1, 'x') + EAcute,
                     std::string(ValueCharacters - 1, 'x')},
        Utf8LoadCase{"three_bytes_over_the_end", std::string(ValueCharacters - 2, 'x') + Euro + "y",
                     std::string(ValueCharacters - 2, 'x')},
        Utf8LoadCase{"invalid_byte_at_the_end", std::string(ValueCharacters - 1, 'x') + "\xFFy",
                     std::string(ValueCharacters - 1, 'x') + "\xFF"},
        Utf8LoadCase{"mark_fits", std::string(ValueCharacters - 3, 'x') + "e" + CombiningAcute,
                     std::string(ValueCharacters - 3, 'x') + "e" + CombiningAcute},
        Utf8LoadCase{"mark_over_the_end_takes_its_letter", std::string(ValueCharacters - 2, 'x') + "e" + CombiningAcute,
                     std::string(ValueCharacters - 2, 'x')},
        Utf8LoadCase{"removed_bytes_make_room", std::string(10, '\x01') + std::string(ValueCharacters - 2, 'x') + EAcute,
                     std::string(ValueCharacters - 2, 'x') + EAcute}),
    [](const ::testing::TestParamInfo<Utf8LoadCase>& param) { return std::string(param.param.label); });

// The same kind of text without UTF-8: after 2047 letters one byte is left, and the first half of
// the two-byte character fills it.
TEST_F(SetLineTest, SingleByteLoadCutsAtTheByte) {
    testconsole::setEnvironment("NAME", std::string(ValueCharacters - 1, 'x') + EAcute + Csi);
    setName("NAME");
    setline::loadValue(nameBuffer, valueBuffer);
    EXPECT_EQ(value(), std::string(ValueCharacters - 1, 'x') + "\xC3");
}

TEST_F(SetLineTest, AbsentVariableGivesAnEmptyLine) {
    testconsole::setEnvironment("OTHER", "x");
    setName("NAME");
    // An absent variable must empty the line, not leave the earlier value standing. Another
    // variable is set so that the environment itself is not empty.
    setValue("stale");
    setline::loadValue(nameBuffer, valueBuffer);
    EXPECT_EQ(value(), "");
}

// The stored name is "Path" and the buffer asks for "PATH"; the lookup has to match them without
// regard to case.
TEST_F(SetLineTest, NameIsFoundWhateverItsCase) {
    testconsole::setEnvironment("Path", "C:\\DOS");
    setName("PATH");
    setline::loadValue(nameBuffer, valueBuffer);
    EXPECT_EQ(value(), "C:\\DOS");
}

// --- writeSetLine ------------------------------------------------------------

struct WriteCase {
    const char* label;
    std::string confirmed;
    std::string written;  // the value as it stands in the file
};

class WriteSetLine : public SetLineTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteSetLine, WritesOneLineWithDoubledPercentSigns) {
    const WriteCase& c = GetParam();
    // writeSetLine is given no file and writes to the one open in the console, so creation comes
    // first. A result of 0 means success.
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    setName("NAME");
    setValue(c.confirmed);
    setline::writeSetLine(nameBuffer, valueBuffer);
    EXPECT_EQ(testconsole::file().contents, "SET NAME=" + c.written + "\r\n");
    // Nothing in the test closes the file, so this shows that writeSetLine does.
    EXPECT_FALSE(testconsole::file().open);
}

// Exactly 2040 characters with signs at 0, 1000 and 2036. Doubling adds three, giving 2043, so the
// result goes just past the input limit and would show a cut made there.
std::string withThreePercentSigns() {
    std::string text(Limit, 'a');
    text[0] = '%';
    text[1000] = '%';
    text[Limit - 4] = '%';  // the last of the first 2037 characters
    text[Limit - 3] = 'x';
    text[Limit - 2] = 'y';
    text[Limit - 1] = 'z';
    return text;
}

// Runs of one, two and three signs become two, four and six, since each sign is doubled by itself.
// A line of 2040 signs is written as 4080. The default interpreter adds no carets, so the row with
// every allowed byte differs from its input only in the percent sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteSetLine,
    ::testing::Values(
        WriteCase{"plain", "hello", "hello"},
        WriteCase{"percent", "50%", "50%%"},
        WriteCase{"percent_runs", "%a%%b%%%", "%%a%%%%b%%%%%%"},
        WriteCase{"blanks_only", "   ", "   "},
        WriteCase{"every_allowed_byte", everyAllowedByte(), doubled(everyAllowedByte())},
        WriteCase{"limit_no_percent", std::string(Limit, 'q'), std::string(Limit, 'q')},
        // Nothing is cut, however long the doubled text gets.
        WriteCase{"limit_three_percent", withThreePercentSigns(), doubled(withThreePercentSigns())},
        WriteCase{"limit_all_percent", std::string(Limit, '%'), std::string(2 * Limit, '%')},
        WriteCase{"limit_one_percent_at_end", std::string(Limit - 1, 'a') + "%", std::string(Limit - 1, 'a') + "%%"},
        WriteCase{"below_limit_all_percent", std::string(Limit - 1, '%'), std::string(2 * (Limit - 1), '%')},
        WriteCase{"below_limit_mixed", repeated("a%", (Limit - 1) / 2), repeated("a%%", (Limit - 1) / 2)}),
    [](const ::testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.label); });

// UTF-8 text at the limit is written whole, its characters and marks too.
TEST_F(SetLineTest, Utf8TextAtTheLimitIsWrittenWhole) {
    for (const std::string& confirmed : {"%" + std::string(Limit - 3, 'x') + EAcute,
                                         "%" + std::string(Limit - 4, 'x') + "e" + CombiningAcute,
                                         "%%%" + std::string(Limit - 6, 'x') + Euro + "y"}) {
        // Each turn needs a fresh file and console. The reset comes first, then the UTF-8 mode,
        // then the file.
        testconsole::reset();
        testconsole::setUtf8(true);
        ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
        setName("NAME");
        setValue(confirmed);
        setline::writeSetLine(nameBuffer, valueBuffer);
        EXPECT_EQ(testconsole::file().contents, "SET NAME=" + doubled(confirmed) + "\r\n");
    }
}

TEST(SetLineHelpers, WholeCharactersWithinALimit) {
    const std::string text = "a" + EAcute + "e" + CombiningAcute + Euro;  // bytes 1, 2, 3, 3
    // Indexed by the limit. The characters end at bytes 1, 3, 6 and 9. At limit 4 the "e" alone
    // would fit, but it belongs with its mark, which ends at 6, so the answer stays 3.
    const int32_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 9, 9};
    // Runs to 10, one past the nine bytes of text: in UTF-8 the answer stops at 9, while in single
    // bytes the limit comes back unchanged.
    for (int32_t limit = 0; limit <= 10; ++limit) {
        EXPECT_EQ(setline::wholeCharactersWithin(text.c_str(), limit, true), expected[limit]) << limit;
        EXPECT_EQ(setline::wholeCharactersWithin(text.c_str(), limit, false), limit) << limit;
    }
}

// Hyphen, dot and blank in a name pass through without quoting or change.
TEST_F(SetLineTest, NameIsWrittenAsStored) {
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    setName("MY-VAR.1 x");
    setValue("v");
    setline::writeSetLine(nameBuffer, valueBuffer);
    EXPECT_EQ(testconsole::file().contents, "SET MY-VAR.1 x=v\r\n");
}

// The longest value the buffer can hold is doubled within the bounds.
TEST_F(SetLineTest, FullBufferOfPercentSignsIsWrittenWhole) {
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    setName("N");
    setValue(std::string(ValueCharacters, '%'));
    setline::writeSetLine(nameBuffer, valueBuffer);
    EXPECT_EQ(testconsole::file().contents, "SET N=" + std::string(2 * ValueCharacters, '%') + "\r\n");
}

// --- the helpers, on buffers of exactly the room they promise to need ---------

TEST(SetLineHelpers, RemovalStopsWhenTheTargetIsFull) {
    const std::string source = "a<b" + std::string(100, 'c');
    for (int32_t capacity : {1, 2, 3, 10}) {
        // Exactly the promised room, filled with "#" so that the terminating zero can only come
        // from the call.
        std::vector<char> target(static_cast<size_t>(capacity), '#');
        setline::removeForbiddenCharacters(source.c_str(), target.data(), capacity, false, false);
        // The expected text leaves a byte for the zero: capacity 1 gives an empty string and
        // capacity 3 gives "ab". The removed "<" uses up no room.
        EXPECT_EQ(std::string(target.data()), ("ab" + std::string(100, 'c')).substr(0, static_cast<size_t>(capacity - 1)));
    }
}

TEST(SetLineHelpers, DoublingNeedsTwiceTheLengthAndTheTerminator) {
    for (const std::string& source : {std::string(""), std::string("%"), std::string(Limit - 1, '%'), std::string("x%y")}) {
        // The worst case is a text made of signs alone: 2039 of them need 4078 bytes and the zero,
        // 4079 in all. The empty string needs one byte, for the zero.
        std::vector<char> target(2 * source.size() + 1, '#');
        setline::doublePercentSigns(source.c_str(), target.data(), false);
        EXPECT_EQ(std::string(target.data()), doubled(source));
    }
}

// For cmd.exe the characters it acts on carry a caret; "<", ">" and "|"
// cannot reach the value, but a name from the command line may hold them.
TEST_F(SetLineTest, CaretEscapesWhereTheConsoleAsksForThem) {
    testconsole::setCommandInterpreter(console::CommandInterpreter::CmdExe);
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    // The trailing "%" in the name stays single while the one in the value is doubled, so name and
    // value are not treated alike. Parentheses and "!" get no caret.
    setName("A&B^C<D>E|F%");
    setValue("x&y^z 50% (q) !");
    setline::writeSetLine(nameBuffer, valueBuffer);
    EXPECT_EQ(testconsole::file().contents, "SET A^&B^^C^<D^>E^|F%=x^&y^^z 50%% (q) !\r\n");
}

// Escaping doubles both parts here: 255 name characters become 510 and 2048 value characters
// become 4096. With "SET ", "=" and the line end the line is 4613 bytes, far longer than either
// buffer, and none of it may be lost.
TEST_F(SetLineTest, CaretEscapesOfAFullBufferStayWithinBounds) {
    testconsole::setCommandInterpreter(console::CommandInterpreter::CmdExe);
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    setName(std::string(255, '&'));
    setValue(std::string(ValueCharacters, '^'));
    setline::writeSetLine(nameBuffer, valueBuffer);
    EXPECT_EQ(testconsole::file().contents,
              "SET " + repeated("^&", 255) + "=" + repeated("^^", ValueCharacters) + "\r\n");
}

}  // namespace
