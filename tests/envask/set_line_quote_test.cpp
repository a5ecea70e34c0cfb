// The SET line for cmd.exe with double quotes in the value: behind an
// unescaped quote cmd.exe keeps carets as they stand, so every quote carries
// a caret of its own and the carets after it still act.
#include <gtest/gtest.h>

#include <string>

#include "console.hpp"
#include "line_input.hpp"
#include "set_line.hpp"
#include "test_console.hpp"

namespace {

struct QuoteCase {
    const char* label;
    std::string confirmed;
    std::string written;
};

class QuotedValue : public ::testing::TestWithParam<QuoteCase> {
protected:
    void SetUp() override {
        testconsole::reset();
        lineinput::settings = LineInputSettings{};
    }
};

TEST_P(QuotedValue, EveryQuoteCarriesACaret) {
    const QuoteCase& c = GetParam();
    testconsole::setCaretEscapes(true);
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    copyText(lineinput::settings.variableName, LineCapacity, "NAME");
    copyText(lineinput::settings.value, LineCapacity, c.confirmed.c_str());
    setline::writeSetLine();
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
    lineinput::settings = LineInputSettings{};
    ASSERT_EQ(console::createTextFile("ANSWER.BAT", false), 0);
    copyText(lineinput::settings.variableName, LineCapacity, "NAME");
    copyText(lineinput::settings.value, LineCapacity, "say \"hi\" & go");
    setline::writeSetLine();
    EXPECT_EQ(testconsole::file().contents, "SET NAME=say \"hi\" & go\r\n");
}

}  // namespace
