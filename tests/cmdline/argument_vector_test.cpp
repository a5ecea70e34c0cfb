/*
 * Checks how an argument list is filled from its two sources: a command tail that has to be split,
 * and words that arrive already split. buildFromTail and buildFromWords get their text directly,
 * while build takes what setArguments or setCommandTail put into the test console, so that call
 * has to come first. The last tests read the list through the arguments module, which is started
 * after the console has been filled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argument_vector.hpp"
#include "console.hpp"
#include "test_console.hpp"

namespace {

using Words = std::vector<std::string>;

std::string str(const ShortText& text) { return std::string(text.text, text.length); }

// The words of a list behind entry 0, after checking that it is closed.
Words wordsOf(const ArgumentVector& vector) {
    EXPECT_GE(vector.count, 1);
    // A null pointer at index count closes the list; count itself includes entry 0, the program
    // path.
    EXPECT_EQ(vector.entries[vector.count], nullptr);
    Words words;
    for (int32_t index = 1; index < vector.count; ++index) {
        words.emplace_back(vector.entries[index]);
    }
    return words;
}

class ArgumentVectorTest : public ::testing::Test {
protected:
    void SetUp() override { testconsole::reset(); }
    // Frees what the lists took from the console.
    void TearDown() override { testconsole::reset(); }
};

struct SplitCase {
    std::string tail;
    Words expected;
};

TEST_F(ArgumentVectorTest, SplitsTheCommandTail) {
    // A quote opens a quoted argument only where an argument begins, so ab'cd ef' splits at the
    // blank into ab'cd and ef'. The matching quote ends the argument at once, even with no blank
    // behind it: 'a'b gives a and b. Doubling is no escape, so 'it''s' gives it and s. Without a
    // closing quote the argument runs to the end of the tail, blanks included, and a lone quote
    // gives an empty argument.
    const SplitCase cases[] = {
        {"", {}},
        {"   ", {}},
        {"\t\r \t", {}},
        {"a", {"a"}},
        {"  a   b  ", {"a", "b"}},
        {"a\tb\rc d", {"a", "b", "c", "d"}},
        {"a\t\t \rb", {"a", "b"}},
        {"'a b' c", {"a b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"'it''s'", {"it", "s"}},
        {"\"it\"\"s\"", {"it", "s"}},
        {"\"say 'hi'\"", {"say 'hi'"}},
        {"'say \"hi\"'", {"say \"hi\""}},
        {"\"\"", {""}},
        {"''", {""}},
        {"''x", {"", "x"}},
        {"a ''", {"a", ""}},
        {"'' '' ''", {"", "", ""}},
        {"a'", {"a'"}},
        {"a\"", {"a\""}},
        {"ab'cd ef'", {"ab'cd", "ef'"}},
        {"ab\"cd ef\"", {"ab\"cd", "ef\""}},
        {"'a'b", {"a", "b"}},
        {"'a''b'", {"a", "b"}},
        {"'abc def", {"abc def"}},
        {"\"abc  def ", {"abc  def "}},
        {"'", {""}},
        {"x '", {"x", ""}},
        {"'a\tb\rc d'", {"a\tb\rc d"}},
        {"\"'\" '\"'", {"'", "\""}},
        {"-k ABC -d B -t C,10 -p Choose:", {"-k", "ABC", "-d", "B", "-t", "C,10", "-p", "Choose:"}},
        {"/? \"a\"b'c' d", {"/?", "a", "b'c'", "d"}},
    };
    for (const SplitCase& sample : cases) {
        ArgumentVector vector{};
        buildFromTail(vector, "C:\\TAPSEL.EXE", sample.tail.c_str());
        EXPECT_EQ(wordsOf(vector), sample.expected) << "tail [" << sample.tail << "]";
        EXPECT_EQ(vector.count, static_cast<int32_t>(sample.expected.size()) + 1);
        EXPECT_STREQ(vector.entries[0], "C:\\TAPSEL.EXE");
    }
}

TEST_F(ArgumentVectorTest, CopiesEveryText) {
    std::string tail = "one 'two three'";
    const std::string path = "C:\\UTILS\\ENVASK.EXE";
    ArgumentVector vector{};
    buildFromTail(vector, path.c_str(), tail.c_str());
    // Overwriting the source after the build would show in the list if an entry still pointed into
    // it.
    tail.assign(tail.size(), 'z');
    EXPECT_NE(vector.entries[0], path.c_str());
    EXPECT_EQ(wordsOf(vector), (Words{"one", "two three"}));

    std::string word = "alpha";
    const char* words[] = {word.c_str()};
    ArgumentVector fromWords{};
    buildFromWords(fromWords, path.c_str(), words, 1);
    word.assign("omega");
    EXPECT_EQ(wordsOf(fromWords), Words{"alpha"});
    EXPECT_STREQ(fromWords.entries[0], path.c_str());
}

TEST_F(ArgumentVectorTest, SplitWordsPassUnchanged) {
    // Words that come already split must not be split or unquoted a second time: 'quoted' keeps
    // its quotes, and the empty and blank words stay arguments.
    const Words words = {"a b", "'quoted'", "", "\"", "-k", "\ttab", "  "};
    testconsole::setArguments(words, "/usr/local/bin/tapsel");
    ArgumentVector vector{};
    build(vector);
    EXPECT_EQ(wordsOf(vector), words);
    EXPECT_STREQ(vector.entries[0], "/usr/local/bin/tapsel");
}

TEST_F(ArgumentVectorTest, BuildSplitsTheTailWhenThePlatformHasNoWords) {
    // The leading blank and the double blank before x must not turn into empty arguments.
    testconsole::setCommandTail(" -k 'A B'  x", "C:\\BIN\\TAPSEL.EXE");
    ArgumentVector vector{};
    build(vector);
    EXPECT_EQ(wordsOf(vector), (Words{"-k", "A B", "x"}));
    EXPECT_STREQ(vector.entries[0], "C:\\BIN\\TAPSEL.EXE");
}

TEST_F(ArgumentVectorTest, NoArgumentsGiveCountOne) {
    testconsole::setArguments({});
    ArgumentVector vector{};
    build(vector);
    EXPECT_EQ(vector.count, 1);
    EXPECT_EQ(vector.entries[1], nullptr);
}

TEST_F(ArgumentVectorTest, ThousandsOfArgumentsFromEitherSource) {
    constexpr int32_t Many = 5000;
    Words words;
    std::string tail;
    for (int32_t index = 0; index < Many; ++index) {
        words.push_back("w" + std::to_string(index));
        // Even entries are quoted and followed by a blank, odd ones are bare and followed by a
        // tab, so the tail begins 'w0' w1. The separator behind the last word adds no argument.
        tail += (index % 2 == 0 ? "'" + words.back() + "' " : words.back() + "\t");
    }
    testconsole::setArguments(words);
    ArgumentVector fromWords{};
    build(fromWords);
    EXPECT_EQ(fromWords.count, Many + 1);
    EXPECT_EQ(wordsOf(fromWords), words);

    testconsole::setCommandTail(tail);
    ArgumentVector fromTail{};
    build(fromTail);
    EXPECT_EQ(fromTail.count, Many + 1);
    EXPECT_EQ(wordsOf(fromTail), words);
}

TEST_F(ArgumentVectorTest, LongArgumentsAreKeptWholeInTheList) {
    const std::string huge(100000, 'h');
    testconsole::setArguments({"-p", huge, "x"});
    ArgumentVector vector{};
    build(vector);
    EXPECT_EQ(wordsOf(vector), (Words{"-p", huge, "x"}));

    // The quote is never closed, so the blank between the halves stays inside one argument of
    // 200,001 characters.
    const std::string quoted = "'" + huge + " " + huge;
    ArgumentVector fromTail{};
    buildFromTail(fromTail, "p", quoted.c_str());
    EXPECT_EQ(wordsOf(fromTail), Words{huge + " " + huge});
}

TEST_F(ArgumentVectorTest, ArgumentTextGivesEntriesCutTo255) {
    const std::string long300(300, 'L');
    testconsole::setArguments({"first", long300, ""}, "/opt/envask");
    arguments::start();
    ASSERT_EQ(arguments::argumentCount(), 4);
    EXPECT_EQ(str(arguments::argumentText(0)), "/opt/envask");
    EXPECT_EQ(str(arguments::argumentText(1)), "first");
    EXPECT_EQ(str(arguments::argumentText(2)), std::string(255, 'L'));
    // An empty argument and an index outside the list both give length 0; only argumentCount tells
    // them apart.
    EXPECT_EQ(arguments::argumentText(3).length, 0);
    // Index 4 is the first one past the end. The values around 128 and 256 would catch an index
    // narrowed to 8 bits, where 256 would become 0 and return the program path.
    for (const int32_t outside : {4, 5, 127, 128, 255, 256, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(arguments::argumentText(outside).length, 0) << outside;
    }
}

TEST_F(ArgumentVectorTest, ArgumentTextWithoutArguments) {
    testconsole::setCommandTail("   ", "C:\\TAPSEL.EXE");
    arguments::start();
    EXPECT_EQ(arguments::argumentCount(), 1);
    EXPECT_EQ(str(arguments::argumentText(0)), "C:\\TAPSEL.EXE");
    // Index 1 holds the closing null here and has to read as empty text.
    EXPECT_EQ(arguments::argumentText(1).length, 0);
}

}  // namespace
