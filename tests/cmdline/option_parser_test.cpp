/*
 * Drives the option scanner over prepared argument lists and compares the results, the order of
 * the list afterwards and the index where the scan stopped. startOn hands a list to the shared
 * scanner, scanToEnd calls nextOption until EndOfOptions and turns each result into a short text,
 * and listOf reads the list back from the scanner to show any reordering. The scanner is global
 * state, so each scan begins with a new start or with nextIndex set to 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argument_vector.hpp"
#include "option_parser.hpp"
#include "test_console.hpp"

namespace {

using Words = std::vector<std::string>;
using options::scanner;

// The key-prompt program's option string.
constexpr const char* KeyPromptOptions = "D:d:HhK:k:NnP:p:QqSsT:t:";
constexpr const char* ProgramPath = "C:\\UTILS\\TAPSEL.EXE";
// Makes a scan that never ends fail instead of hang; it lies well above the 100,001 results of the
// longest scan here.
constexpr int CallLimit = 1000000;

std::string str(const ShortText& text) { return std::string(text.text, text.length); }

// One result as text: "k" or "k=ABC" for an option, "?x" and ":x" for the
// errors with failedOption, "<foo>" for a non-option, "end" for EndOfOptions.
std::string describe(uint8_t result) {
    // The scanner holds only the latest argument, so a result has to be described before
    // nextOption is called again.
    const std::string argument = str(scanner.optionArgument);
    switch (result) {
        case options::EndOfOptions:
            return "end";
        case options::NonOptionCode:
            return "<" + argument + ">";
        case options::UnknownOption:
        case options::MissingArgument:
            // For an error the result is just '?' or ':', and the character it concerns is in
            // failedOption.
            return std::string(1, static_cast<char>(result)) + scanner.failedOption;
        default:
            // An empty argument looks like none in this text: both -q and -k with an empty word
            // give the bare letter.
            return std::string(1, static_cast<char>(result)) + (argument.empty() ? "" : "=" + argument);
    }
}

Words listOf() {
    Words words;
    for (int32_t index = 1; index < scanner.argumentCount; ++index) {
        words.emplace_back(scanner.arguments.entries[index]);
    }
    return words;
}

// Starts the scanner on a list of the given words.
void startOn(const Words& words, bool reportErrors = false) {
    // The pointers only have to last until buildFromWords has copied the texts, so callers may
    // pass a temporary list of words.
    std::vector<const char*> pointers;
    for (const std::string& word : words) {
        pointers.push_back(word.c_str());
    }
    ArgumentVector list{};
    buildFromWords(list, ProgramPath, pointers.data(), static_cast<int32_t>(words.size()));
    options::startWith(list);
    // Set after the start, because starting the scanner may put its own value here.
    scanner.reportErrors = reportErrors;
}

// Calls nextOption until EndOfOptions; the results without the final "end".
Words scanToEnd(const char* optionString) {
    Words results;
    const ShortText string = shortText(optionString);
    for (int calls = 0; calls < CallLimit; ++calls) {
        const uint8_t result = options::nextOption(string);
        if (result == options::EndOfOptions) {
            // The end must also clear the argument, or a caller could take the previous option's
            // text for a new one.
            EXPECT_EQ(scanner.optionArgument.length, 0);
            return results;
        }
        results.push_back(describe(result));
    }
    ADD_FAILURE() << "the scan did not end";
    return results;
}

class OptionParserTest : public ::testing::Test {
protected:
    void SetUp() override { testconsole::reset(); }
    // Frees what the lists took from the console.
    void TearDown() override { testconsole::reset(); }
};

struct ScanCase {
    const char* optionString;
    Words arguments;
    Words results;
    Words listAfter;  // the reordered list; empty means "as given"
    // Index of the first entry the scan did not consume: 3 after -k ABC, since entry 0 is the
    // program path.
    int32_t nextIndex;
};

TEST_F(OptionParserTest, ScansOptionsClustersAndArguments) {
    const char* const P = KeyPromptOptions;
    // An option with a colon takes the rest of its word, or else the whole next word even if that
    // looks like an option: -skABC gives s and k=ABC, and -k -d gives k=-d. If a letter is listed
    // twice its first entry decides, so with kk: the A stays a non-option. A leading colon changes
    // the result for a missing argument from '?' to ':'. A leading + or - sets the ordering and is
    // no option itself, yet + further back is one.
    const ScanCase cases[] = {
        {P, {}, {}, {}, 1},
        {P, {"-k", "ABC"}, {"k=ABC"}, {}, 3},
        {P, {"-kABC"}, {"k=ABC"}, {}, 2},
        {P, {"/k", "ABC"}, {"k=ABC"}, {}, 3},
        {P, {"/kABC"}, {"k=ABC"}, {}, 2},
        {P, {"-qs"}, {"q", "s"}, {}, 2},
        {P, {"/Qs", "-N"}, {"Q", "s", "N"}, {}, 3},
        {P, {"-sk", "ABC"}, {"s", "k=ABC"}, {}, 3},
        {P, {"-skABC"}, {"s", "k=ABC"}, {}, 2},
        {P, {"-dAB:"}, {"d=AB:"}, {}, 2},
        {P, {"-k", "-d"}, {"k=-d"}, {}, 3},
        {P, {"-k", "--"}, {"k=--"}, {}, 3},
        {P, {"-k", "/x"}, {"k=/x"}, {}, 3},
        {P, {"-k-d"}, {"k=-d"}, {}, 2},
        {P, {"-k", ""}, {"k"}, {}, 3},
        {P, {"-k", "A", "-k", "B"}, {"k=A", "k=B"}, {}, 5},
        {P, {"-k"}, {"?k"}, {}, 2},
        {P, {"-qk"}, {"q", "?k"}, {}, 2},
        {":k:", {"-k"}, {":k"}, {}, 2},
        {"+:k:", {"-k"}, {":k"}, {}, 2},
        {"-:k:", {"-k"}, {":k"}, {}, 2},
        {":k:", {"-x"}, {"?x"}, {}, 2},
        {P, {"-x"}, {"?x"}, {}, 2},
        {P, {"-x", "-q"}, {"?x", "q"}, {}, 3},
        {P, {"-xqy"}, {"?x", "q", "?y"}, {}, 2},
        {P, {"-:"}, {"?:"}, {}, 2},
        {P, {"/?"}, {"??"}, {}, 2},
        {P, {"-K"}, {"?K"}, {}, 2},
        {"k:", {"-K", "A"}, {"?K"}, {"-K", "A"}, 2},
        {P, {"--name"}, {"?-", "n", "?a", "?m", "?e"}, {}, 2},
        {"kk:", {"-k", "A"}, {"k"}, {"-k", "A"}, 2},
        {"a:b", {"-:b"}, {"?:", "b"}, {}, 2},
        {"+k", {"-+k"}, {"?+", "k"}, {}, 2},
        {"k+", {"-+k"}, {"+", "k"}, {}, 2},
        {"+-x", {"--x"}, {"-", "x"}, {}, 2},
        // The two result codes that are no characters are never options.
        {"\xff\x01k", {"-\xff\x01k"}, {"?\xff", "?\x01", "k"}, {}, 2},
    };
    for (const ScanCase& sample : cases) {
        startOn(sample.arguments);
        const Words results = scanToEnd(sample.optionString);
        const std::string context = std::string("option string [") + sample.optionString + "], first argument [" +
                                    (sample.arguments.empty() ? "" : sample.arguments[0]) + "]";
        EXPECT_EQ(results, sample.results) << context;
        // An empty listAfter stands for the list as given, so cases without reordering need not
        // repeat it.
        EXPECT_EQ(listOf(), sample.listAfter.empty() ? sample.arguments : sample.listAfter) << context;
        EXPECT_EQ(scanner.nextIndex, sample.nextIndex) << context;
    }
}

TEST_F(OptionParserTest, OrdersNonOptions) {
    const char* const P = KeyPromptOptions;
    // Traced for x -k ABC y -q: the list becomes -k ABC -q x y, and nextIndex 4 points at x, the
    // first non-option. The marker moves forward like an option, so a -- -q becomes -- a -q with
    // nextIndex 2, and -q is not scanned. A lone - or /, or an empty word, counts as a non-option.
    const ScanCase cases[] = {
        // Permute: non-options end up behind the options, in their order.
        {P, {"-", "/", ""}, {}, {}, 1},
        {P, {"foo", "-k", "ABC"}, {"k=ABC"}, {"-k", "ABC", "foo"}, 3},
        {P, {"x", "-k", "ABC", "y", "-q"}, {"k=ABC", "q"}, {"-k", "ABC", "-q", "x", "y"}, 4},
        {P, {"x", "-k", "ABC", "-d", "B"}, {"k=ABC", "d=B"}, {"-k", "ABC", "-d", "B", "x"}, 5},
        {P, {"a", "b", "-q", "c", "-k", "d", "e"}, {"q", "k=d"}, {"-q", "-k", "d", "a", "b", "c", "e"}, 4},
        {P, {"a", "b", "c", "-qkX", "d", "-s", "e", "f"}, {"q", "k=X", "s"},
         {"-qkX", "-s", "a", "b", "c", "d", "e", "f"}, 3},
        {P, {"-", "-q", "/"}, {"q"}, {"-q", "-", "/"}, 2},
        {P, {"foo", "-k"}, {"?k"}, {"-k", "foo"}, 2},
        // The end marker: what follows is left alone, behind the marker.
        {P, {"--", "-k", "A"}, {}, {}, 2},
        {P, {"--"}, {}, {}, 2},
        {P, {"-q", "--"}, {"q"}, {}, 3},
        {P, {"a", "--", "-q"}, {}, {"--", "a", "-q"}, 2},
        {P, {"a", "b", "--"}, {}, {"--", "a", "b"}, 2},
        {P, {"-q", "a", "--", "-k", "b"}, {"q"}, {"-q", "--", "a", "-k", "b"}, 3},
        {P, {"a", "-q", "b", "--", "c", "--"}, {"q"}, {"-q", "--", "a", "b", "c", "--"}, 3},
        // StopAtNonOption: the list is never changed.
        {"+k:", {"foo", "-k", "A"}, {}, {}, 1},
        {"+qk:", {"-q", "foo", "-k", "A"}, {"q"}, {}, 2},
        {"+qk:", {"-q", "--", "-k", "A"}, {"q"}, {}, 3},
        {"+qk:", {"-k", "foo", "bar"}, {"k=foo"}, {}, 3},
        {"+qk:", {"-q"}, {"q"}, {}, 2},
        // ReturnNonOptions: every non-option in place, in order.
        {"-k:", {"foo", "-k", "A"}, {"<foo>", "k=A"}, {}, 4},
        {"-qk:", {"a", "-q", "", "b", "--", "c"}, {"<a>", "q", "<>", "<b>"}, {}, 6},
        {"-qk:", {"a", "--"}, {"<a>"}, {}, 3},
        {"-qk:", {"-", "/"}, {"<->", "</>"}, {}, 3},
    };
    for (const ScanCase& sample : cases) {
        startOn(sample.arguments);
        const Words results = scanToEnd(sample.optionString);
        std::string context = std::string("option string [") + sample.optionString + "], arguments";
        for (const std::string& word : sample.arguments) {
            context += " [" + word + "]";
        }
        EXPECT_EQ(results, sample.results) << context;
        EXPECT_EQ(listOf(), sample.listAfter.empty() ? sample.arguments : sample.listAfter) << context;
        EXPECT_EQ(scanner.nextIndex, sample.nextIndex) << context;
        // Reordering must leave both ends of the list alone: the program path in front and the
        // closing null behind.
        EXPECT_STREQ(scanner.arguments.entries[0], ProgramPath);
        EXPECT_EQ(scanner.arguments.entries[scanner.argumentCount], nullptr);
    }
}

TEST_F(OptionParserTest, CallsAfterTheEndChangeNothing) {
    const struct {
        const char* optionString;
        Words arguments;
    } cases[] = {
        {KeyPromptOptions, {"a", "--", "-k", "A"}},
        {KeyPromptOptions, {"x", "-k", "ABC", "y"}},
        {KeyPromptOptions, {"-k"}},
        {"+q", {"-q", "foo", "-q"}},
        {"-q", {"foo", "--", "-q", "bar"}},
    };
    for (const auto& sample : cases) {
        startOn(sample.arguments);
        scanToEnd(sample.optionString);
        const Words list = listOf();
        const int32_t nextIndex = scanner.nextIndex;
        for (int repeat = 0; repeat < 3; ++repeat) {
            // Planted text shows that the repeated call clears the argument itself, rather than
            // finding it already empty.
            scanner.optionArgument = shortText("stale");
            EXPECT_EQ(options::nextOption(shortText(sample.optionString)), options::EndOfOptions);
            EXPECT_EQ(scanner.optionArgument.length, 0);
            EXPECT_EQ(scanner.nextIndex, nextIndex) << sample.optionString;
            EXPECT_EQ(listOf(), list) << sample.optionString;
        }
    }
}

TEST_F(OptionParserTest, SettingNextIndexToZeroStartsANewScan) {
    startOn({"x", "-k", "ABC", "-q"});
    EXPECT_EQ(scanToEnd(KeyPromptOptions), (Words{"k=ABC", "q"}));
    EXPECT_EQ(listOf(), (Words{"-k", "ABC", "-q", "x"}));

    // Over the list as it now stands.
    scanner.nextIndex = 0;
    // The options now stand in front, so the second scan gives the same results and moves nothing.
    EXPECT_EQ(scanToEnd(KeyPromptOptions), (Words{"k=ABC", "q"}));
    EXPECT_EQ(listOf(), (Words{"-k", "ABC", "-q", "x"}));
    EXPECT_EQ(scanner.nextIndex, 4);

    // A new scan takes its ordering from the option string anew.
    scanner.nextIndex = 0;
    // The leading - makes x a result of its own instead of leaving it behind, so the scan ends at
    // 5, the argument count.
    EXPECT_EQ(scanToEnd("-qk:"), (Words{"k=ABC", "q", "<x>"}));
    EXPECT_EQ(scanner.nextIndex, 5);

    // A reset in the middle of a cluster starts from the first argument.
    startOn({"-qs", "-x"});
    // After q the scanner still has s to read in the same word. The reset has to drop that place,
    // or the next result would be s instead of q.
    EXPECT_EQ(describe(options::nextOption(shortText(KeyPromptOptions))), "q");
    scanner.nextIndex = 0;
    EXPECT_EQ(scanToEnd(KeyPromptOptions), (Words{"q", "s", "?x"}));

    // failedOption goes back to '?' at the start of a scan.
    scanner.nextIndex = 0;
    // Setting nextIndex alone changes nothing else; the new scan begins with the next call, so the
    // old failed character is still there.
    EXPECT_EQ(scanner.failedOption, 'x');
    // This call returns the valid option q, so the '?' comes from the start of the scan and not
    // from an error.
    options::nextOption(shortText(KeyPromptOptions));
    EXPECT_EQ(scanner.failedOption, '?');
}

TEST_F(OptionParserTest, WritesErrorMessagesOnlyWhenAsked) {
    // Messages begin with entry 0 of the list. The leading colon changes only the result code: :k:
    // writes the same message as the plain option string. An option error does not stop the scan,
    // so -xq /y reports both x and y.
    const struct {
        const char* optionString;
        Words arguments;
        bool reportErrors;
        const char* output;
    } cases[] = {
        {KeyPromptOptions, {"-x"}, true, "C:\\UTILS\\TAPSEL.EXE: illegal option -- x\r\n"},
        {KeyPromptOptions, {"-k"}, true, "C:\\UTILS\\TAPSEL.EXE: option requires an argument -- k\r\n"},
        {":k:", {"-k"}, true, "C:\\UTILS\\TAPSEL.EXE: option requires an argument -- k\r\n"},
        {KeyPromptOptions, {"-:"}, true, "C:\\UTILS\\TAPSEL.EXE: illegal option -- :\r\n"},
        {KeyPromptOptions, {"-xq", "/y"}, true,
         "C:\\UTILS\\TAPSEL.EXE: illegal option -- x\r\nC:\\UTILS\\TAPSEL.EXE: illegal option -- y\r\n"},
        {KeyPromptOptions, {"-q", "-k", "A", "foo"}, true, ""},
        {KeyPromptOptions, {"-x", "-k"}, false, ""},
    };
    for (const auto& sample : cases) {
        // Output adds up across samples, so it is emptied before each one.
        testconsole::clearOutput();
        startOn(sample.arguments, sample.reportErrors);
        scanToEnd(sample.optionString);
        EXPECT_EQ(testconsole::output(), sample.output) << sample.arguments[0];
    }
}

TEST_F(OptionParserTest, ModuleStartBuildsItsOwnList) {
    testconsole::setArguments({"foo", "-k", "ABC"}, "/usr/bin/tapsel");
    arguments::start();
    options::start();
    EXPECT_TRUE(scanner.reportErrors);
    // Index 0 marks a scan that has not begun; the first call of nextOption moves on to argument
    // 1.
    EXPECT_EQ(scanner.nextIndex, 0);
    EXPECT_EQ(scanner.argumentCount, 4);
    EXPECT_EQ(listOf(), (Words{"foo", "-k", "ABC"}));

    scanner.reportErrors = false;
    EXPECT_EQ(scanToEnd(KeyPromptOptions), Words{"k=ABC"});
    // The scanner reorders a list of its own, so foo moves to the end here but stays first for the
    // arguments module.
    EXPECT_EQ(listOf(), (Words{"-k", "ABC", "foo"}));
    // The argument module still sees the command-line order.
    EXPECT_EQ(str(arguments::argumentText(1)), "foo");
    EXPECT_EQ(str(arguments::argumentText(2)), "-k");
    EXPECT_EQ(str(arguments::argumentText(3)), "ABC");

    testconsole::setCommandTail("foo -x", "C:\\TAPSEL.EXE");
    // No arguments::start comes before this, so the new tail shows that the option module builds
    // its list from the console itself. The message below also needs reportErrors, which was
    // turned off above and is on again after the start.
    options::start();
    scanToEnd(KeyPromptOptions);
    EXPECT_EQ(testconsole::output(), "C:\\TAPSEL.EXE: illegal option -- x\r\n");
}

TEST_F(OptionParserTest, ThousandsOfArguments) {
    constexpr int32_t Pairs = 3000;
    Words words;
    Words expectedList;
    Words expectedResults;
    for (int32_t index = 0; index < Pairs; ++index) {
        // Non-options and options alternate, so each option has to pass all the non-options before
        // it: x0 -k0 x1 -k1 becomes -k0 -k1 x0 x1.
        words.push_back("x" + std::to_string(index));
        words.push_back("-k" + std::to_string(index));
        expectedList.push_back(words.back());
        expectedResults.push_back("k=" + std::to_string(index));
    }
    for (int32_t index = 0; index < Pairs; ++index) {
        expectedList.push_back("x" + std::to_string(index));
    }
    startOn(words);
    EXPECT_EQ(scanToEnd(KeyPromptOptions), expectedResults);
    EXPECT_EQ(listOf(), expectedList);
    // The 3000 options fill entries 1 to 3000, which leaves x0 at 3001.
    EXPECT_EQ(scanner.nextIndex, Pairs + 1);
}

TEST_F(OptionParserTest, LongArgumentsAreCutOnlyInOptionArgument) {
    const std::string huge(100000, 'h');
    const std::string cut(255, 'h');
    // The long text comes as a separate argument, attached to its option and as a non-option; the
    // list has to keep all three at full length.
    startOn({"-k", huge, "-p" + huge, huge});
    EXPECT_EQ(scanToEnd(KeyPromptOptions), (Words{"k=" + cut, "p=" + cut}));
    EXPECT_EQ(listOf(), (Words{"-k", huge, "-p" + huge, huge}));
    EXPECT_EQ(scanner.nextIndex, 4);

    startOn({huge});
    // An option string of just - names no options and returns non-options in place, so the long
    // word itself becomes a result.
    EXPECT_EQ(scanToEnd("-"), Words{"<" + cut + ">"});

    // A cluster of 100,000 option characters, one result each.
    startOn({"-" + std::string(100000, 'q'), "-s"});
    const Words results = scanToEnd(KeyPromptOptions);
    // Stops the test on a wrong count, because the checks below index into the results. The count
    // is 100,000 for q plus one for s.
    ASSERT_EQ(results.size(), 100001u);
    EXPECT_EQ(results.front(), "q");
    EXPECT_EQ(results[99999], "q");
    EXPECT_EQ(results.back(), "s");
}

// The whole argument's length tells a caller that the text was cut.
TEST_F(OptionParserTest, ArgumentLengthIsTheWholeArgument) {
    const struct {
        Words arguments;
        int32_t length;
    } cases[] = {
        {{"-k", std::string(255, 'a')}, 255},
        {{"-k", std::string(256, 'a')}, 256},
        {{"-k" + std::string(70000, 'a')}, 70000},
        {{"-k", ""}, 0},
        {{std::string(300, 'x')}, 300},  // a non-option in ReturnNonOptions ordering
        {{"-q"}, 0},
    };
    // With - in front a non-option is returned as a result, so its length can be checked like that
    // of an option argument.
    const ShortText optionString = shortText((std::string("-") + KeyPromptOptions).c_str());
    for (const auto& sample : cases) {
        startOn(sample.arguments);
        // No argument has length -1, so the 0 expected for -q must have been written by
        // nextOption.
        scanner.optionArgumentLength = -1;
        (void)options::nextOption(optionString);
        EXPECT_EQ(scanner.optionArgumentLength, sample.length) << sample.arguments.front().substr(0, 4);
        // Lengths 255 and 256 give the same 255 characters of text; only optionArgumentLength
        // shows that the second one was cut.
        EXPECT_EQ(scanner.optionArgument.length, sample.length > 255 ? 255 : sample.length);
        EXPECT_EQ(options::nextOption(optionString), options::EndOfOptions);
        // The end resets the whole length along with the text, so the two still agree.
        EXPECT_EQ(scanner.optionArgumentLength, 0);
    }
}

}  // namespace
