#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.hpp"
#include "line_input.hpp"
#include "set_line.hpp"
#include "test_console.hpp"

namespace {

constexpr size_t ValueCharacters = LineCapacity - 1;  // 2048
constexpr size_t Limit = InputLengthLimit;            // 2040

void setName(const std::string& name) {
    ASSERT_LT(name.size(), sizeof lineinput::settings.variableName);
    std::copy(name.begin(), name.end(), lineinput::settings.variableName);
    lineinput::settings.variableName[name.size()] = '\0';
}

void setValue(const std::string& value) {
    ASSERT_LT(value.size(), sizeof lineinput::settings.value);
    std::copy(value.begin(), value.end(), lineinput::settings.value);
    lineinput::settings.value[value.size()] = '\0';
}

std::string value() { return lineinput::settings.value; }

class SetLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        testconsole::reset();
        lineinput::settings = LineInputSettings{};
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
    setValue("left over from before, longer than most cases");
    setline::loadValue();
    EXPECT_EQ(value(), c.loaded);
}

std::string everyByte() {
    std::string bytes;
    for (int code = 1; code <= 255; ++code) {
        bytes.push_back(static_cast<char>(code));
    }
    return bytes;
}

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

std::string doubled(const std::string& text) {
    std::string result;
    for (char character : text) {
        result += character == '%' ? std::string("%%") : std::string(1, character);
    }
    return result;
}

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
        LoadCase{"megabyte_percent", std::string(Megabyte, '%'), std::string(ValueCharacters / 2, '%')}),
    [](const ::testing::TestParamInfo<LoadCase>& param) { return std::string(param.param.label); });

// Where the SET line's reader never acts on them, redirections stay; control
// codes go everywhere.
TEST_F(SetLineTest, KeepsRedirectionsWhereTheConsoleAllowsThem) {
    testconsole::setRedirectionsAllowed(true);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ls | grep x > out", "ls | grep x > out"},
        {"a<b>c|d", "a<b>c|d"},
        {"<\t|\x1b[31m>", "<|[31m>"},
        {std::string(ValueCharacters, '|') + "x", std::string(ValueCharacters, '|')},
    };
    for (const auto& [stored, loaded] : cases) {
        testconsole::clearEnvironment();
        testconsole::setEnvironment("NAME", stored);
        setName("NAME");
        setline::loadValue();
        EXPECT_EQ(value(), loaded) << stored;
    }
}

TEST_F(SetLineTest, AbsentVariableGivesAnEmptyLine) {
    testconsole::setEnvironment("OTHER", "x");
    setName("NAME");
    setValue("stale");
    setline::loadValue();
    EXPECT_EQ(value(), "");
}

TEST_F(SetLineTest, NameIsFoundWhateverItsCase) {
    testconsole::setEnvironment("Path", "C:\\DOS");
    setName("PATH");
    setline::loadValue();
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
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    setName("NAME");
    setValue(c.confirmed);
    setline::writeSetLine();
    EXPECT_EQ(testconsole::file().contents, "SET NAME=" + c.written + "\r\n");
    EXPECT_FALSE(testconsole::file().open);
}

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

std::string withThreePercentSignsWritten() { return doubled(withThreePercentSigns().substr(0, Limit - 3)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteSetLine,
    ::testing::Values(
        WriteCase{"plain", "hello", "hello"},
        WriteCase{"percent", "50%", "50%%"},
        WriteCase{"percent_runs", "%a%%b%%%", "%%a%%%%b%%%%%%"},
        WriteCase{"blanks_only", "   ", "   "},
        WriteCase{"every_allowed_byte", everyAllowedByte(), doubled(everyAllowedByte())},
        WriteCase{"limit_no_percent", std::string(Limit, 'q'), std::string(Limit, 'q')},
        // At the limit the text loses one character at its end per sign.
        WriteCase{"limit_three_percent", withThreePercentSigns(), withThreePercentSignsWritten()},
        WriteCase{"limit_all_percent", std::string(Limit, '%'), ""},
        WriteCase{"limit_one_percent_at_end", std::string(Limit - 1, 'a') + "%", std::string(Limit - 1, 'a')},
        // Below the limit nothing is cut, however long the doubled text gets.
        WriteCase{"below_limit_all_percent", std::string(Limit - 1, '%'), std::string(2 * (Limit - 1), '%')},
        WriteCase{"below_limit_mixed", repeated("a%", (Limit - 1) / 2), repeated("a%%", (Limit - 1) / 2)}),
    [](const ::testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.label); });

TEST_F(SetLineTest, NameIsWrittenAsStored) {
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    setName("MY-VAR.1 x");
    setValue("v");
    setline::writeSetLine();
    EXPECT_EQ(testconsole::file().contents, "SET MY-VAR.1 x=v\r\n");
}

// The longest value the buffer can hold comes through the cut within bounds.
TEST_F(SetLineTest, FullBufferOfPercentSignsIsCutToNothing) {
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    setName("N");
    setValue(std::string(ValueCharacters, '%'));
    setline::writeSetLine();
    EXPECT_EQ(testconsole::file().contents, "SET N=\r\n");
}

// --- the helpers, on buffers of exactly the room they promise to need ---------

TEST(SetLineHelpers, RemovalStopsWhenTheTargetIsFull) {
    const std::string source = "a<b" + std::string(100, 'c');
    for (int32_t capacity : {1, 2, 3, 10}) {
        std::vector<char> target(static_cast<size_t>(capacity), '#');
        setline::removeForbiddenCharacters(source.c_str(), target.data(), capacity, false);
        EXPECT_EQ(std::string(target.data()), ("ab" + std::string(100, 'c')).substr(0, static_cast<size_t>(capacity - 1)));
    }
}

TEST(SetLineHelpers, DoublingNeedsTwiceTheLengthAndTheTerminator) {
    for (const std::string& source : {std::string(""), std::string("%"), std::string(Limit - 1, '%'), std::string("x%y")}) {
        std::vector<char> target(2 * source.size() + 1, '#');
        setline::doublePercentSigns(source.c_str(), target.data(), false);
        EXPECT_EQ(std::string(target.data()), doubled(source));
    }
}

// For cmd.exe the characters it acts on carry a caret; "<", ">" and "|"
// cannot reach the value, but a name from the command line may hold them.
TEST_F(SetLineTest, CaretEscapesWhereTheConsoleAsksForThem) {
    testconsole::setCaretEscapes(true);
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    setName("A&B^C<D>E|F%");
    setValue("x&y^z 50% (q) !");
    setline::writeSetLine();
    EXPECT_EQ(testconsole::file().contents, "SET A^&B^^C^<D^>E^|F%=x^&y^^z 50%% (q) !\r\n");
}

TEST_F(SetLineTest, CaretEscapesOfAFullBufferStayWithinBounds) {
    testconsole::setCaretEscapes(true);
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    setName(std::string(255, '&'));
    setValue(std::string(ValueCharacters, '^'));
    setline::writeSetLine();
    EXPECT_EQ(testconsole::file().contents,
              "SET " + repeated("^&", 255) + "=" + repeated("^^", ValueCharacters) + "\r\n");
}

TEST(SetLineHelpers, CountsPercentSigns) {
    EXPECT_EQ(setline::countPercentSigns(""), 0);
    EXPECT_EQ(setline::countPercentSigns("a%b%%"), 3);
}

}  // namespace
