/*
 * Checks the two requests that count only as the first argument: help and the version. Each case
 * fills the test console and restarts the arguments module, whose list the functions under test
 * then read. asksForHelp only reports, while answerVersion ends the process, which the test
 * console turns into a ProcessEnded exception.
 */
#include "first_argument.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "argument_vector.hpp"
#include "test_console.hpp"

namespace {

using Words = std::vector<std::string>;

class FirstArgumentTest : public ::testing::Test {
protected:
    void SetUp() override { testconsole::reset(); }
    void TearDown() override { testconsole::reset(); }

    static void useArguments(const Words& words) {
        testconsole::setArguments(words);
        // Starting comes after setArguments, since the module builds its list from the words set
        // by then.
        arguments::start();
    }
};

struct HelpCase {
    Words words;
    bool help;
};

TEST_F(FirstArgumentTest, HelpOnlyForAnExactFirstArgument) {
    // The false cases each miss in one way: other case, a shortened or lengthened word, or the
    // right word in second place.
    const HelpCase cases[] = {
        {{"/?"}, true},          {{"--help"}, true},          {{"--help", "-k", "AB"}, true},
        {{}, false},             {{"-h"}, false},             {{"--HELP"}, false},
        {{"--help="}, false},    {{"--hel"}, false},          {{"-k", "--help"}, false},
        {{"/?x"}, false},        {{"--version"}, false},
    };
    for (const HelpCase& testCase : cases) {
        useArguments(testCase.words);
        EXPECT_EQ(firstargument::asksForHelp(), testCase.help) << ::testing::PrintToString(testCase.words);
    }
}

TEST_F(FirstArgumentTest, VersionIsOneLineAndExitCodeZero) {
    useArguments({"--version", "-q"});
    try {
        firstargument::answerVersion("envask");
        // Reached only if answerVersion returns instead of ending the process.
        FAIL() << "the process goes on";
    } catch (const testconsole::ProcessEnded& ended) {
        EXPECT_EQ(ended.exitCode, 0);
    }
    // The unit tests build for POSIX, where the version line ends in a line feed alone.
    EXPECT_TRUE(std::regex_match(testconsole::output(), std::regex(R"(envask \d+\.\d+\.\d+\n)")))
        << testconsole::output();
}

TEST_F(FirstArgumentTest, VersionElsewhereIsNoRequest) {
    for (const Words& words : {Words{}, Words{"-k", "--version"}, Words{"--versions"}, Words{"--VERSION"}}) {
        useArguments(words);
        // Here the call has to return: a ProcessEnded exception would leave the loop and fail the
        // test.
        firstargument::answerVersion("tapsel");
        EXPECT_EQ(testconsole::output(), "") << ::testing::PrintToString(words);
    }
}

}  // namespace
