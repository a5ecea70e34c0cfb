/*
 * Types a line with "<", ">" and "|" under two command interpreters: the editor drops the three
 * characters under one, giving "abcd", and keeps them under the other.
 */
#include <gtest/gtest.h>

#include <string>

#include "console.hpp"
#include "keys.hpp"
#include "line_editor.hpp"
#include "test_console.hpp"

namespace {

// Types "a<b>c|d" and Enter into an empty line and returns the line.
std::string typedLine(bool redirectionsAllowed) {
    testconsole::reset();
    testconsole::setCommandInterpreter(redirectionsAllowed ? console::CommandInterpreter::PosixShell
                                                           : console::CommandInterpreter::CommandCom);
    lineeditor::start();
    for (char character : std::string("a<b>c|d\r")) {
        testconsole::press(std::string(1, character));
    }
    char line[LineCapacity] = "";
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which does not
    // compile in a function returning a string.
    EXPECT_TRUE(lineeditor::editLine(line, LineCapacity - 1, false, false, false, false, false));
    return line;
}

TEST(LineEditorRedirections, RefusedWhereABatchFileReadsTheValue) { EXPECT_EQ(typedLine(false), "abcd"); }

TEST(LineEditorRedirections, TypedWhereAShellFunctionReadsTheValue) {
    EXPECT_EQ(typedLine(true), "a<b>c|d");
    EXPECT_EQ(testconsole::screenRow(1).substr(0, 7), "a<b>c|d");
}

}  // namespace
