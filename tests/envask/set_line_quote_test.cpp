// The SET line for cmd.exe with double quotes in the value: behind an
// unescaped quote cmd.exe keeps carets as they stand, so every quote carries
// a caret of its own and the carets after it still act.
#include <gtest/gtest.h>

#include <string>

#include "console.hpp"
#include "line_capacity.hpp"
#include "set_line.hpp"
#include "test_console.hpp"

namespace {

// The name and value the SET line module reads and fills.
char nameBuffer[LineCapacity];
char valueBuffer[LineCapacity];

void clearBuffers() {
    nameBuffer[0] = '\0';
    valueBuffer[0] = '\0';
}

struct QuoteCase {
    const char* label;
    std::string confirmed;
    std::string written;
};

class QuotedValue : public ::testing::TestWithParam<QuoteCase> {
protected:
    void SetUp() override {
        testconsole::reset();
        clearBuffers();
    }
};

TEST_P(QuotedValue, EveryQuoteCarriesACaret) {
    const QuoteCase& c = GetParam();
    testconsole::setCommandInterpreter(console::CommandInterpreter::CmdExe);
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    copyText(nameBuffer, LineCapacity, "NAME");
    copyText(valueBuffer, LineCapacity, c.confirmed.c_str());
    setline::writeSetLine(nameBuffer, valueBuffer);
    EXPECT_EQ(testconsole::file().contents, "SET NAME=" + c.written + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedValue,
    ::testing::Values(QuoteCase{"quote_then_ampersand", "a\"b&c", "a^\"b^&c"},
                      QuoteCase{"quoted_words", "\"Tom & Jerry\"", "^\"Tom ^& Jerry^\""},
                      QuoteCase{"lone_quote_at_end", "50% \"", "50%% ^\""},
                      QuoteCase{"quote_and_caret", "\"^\"", "^\"^^^\""}),
    [](const ::testing::TestParamInfo<QuoteCase>& param) { return std::string(param.param.label); });

// Without the escapes (POSIX, DOS) a quote is written as it stands.
TEST(QuotedValuePlain, QuoteStaysAsItIs) {
    testconsole::reset();
    clearBuffers();
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    copyText(nameBuffer, LineCapacity, "NAME");
    copyText(valueBuffer, LineCapacity, "say \"hi\" & go");
    setline::writeSetLine(nameBuffer, valueBuffer);
    EXPECT_EQ(testconsole::file().contents, "SET NAME=say \"hi\" & go\r\n");
}

}  // namespace
