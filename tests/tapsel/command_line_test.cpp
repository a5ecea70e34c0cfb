/*
 * Runs whole argument lists through the command line scan and checks what comes out. The helper
 * scan() loads the words into the test console, starts the argument and option readers and calls
 * scanCommandLine, which either returns or ends the process by an exception. A scan that returns
 * has left its result in the shared keyprompt::settings, so a test must read them before it scans
 * again. A scan that ended is judged by its exit code and its output, which has to match the help
 * screen or one error message. The cases sit in tables, and each failure message quotes the words
 * of its case.
 */
#include "command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argument_vector.hpp"
#include "key_list.hpp"
#include "key_prompt.hpp"
#include "option_parser.hpp"
#include "test_console.hpp"

namespace {

using Words = std::vector<std::string>;

// The length field decides where the text ends, so bytes above 127 and a text filled to its limit
// compare exactly.
std::string str(const ShortText& text) { return std::string(text.text, text.length); }

// Quotes every word so that an empty argument stays visible in a failure message: {"-k", ""} gives
// "-k" "" and not a lone -k.
std::string joined(const Words& words) {
    std::string line;
    for (const std::string& word : words) {
        line += " \"" + word + "\"";
    }
    return line;
}

// What one scan did. The exit code means something only if `ended` is true; a scan that returned
// carries 0 as a filler. The settings are not copied here.
struct Scan {
    bool ended;
    uint8_t exitCode;
    std::string output;
};

// The reset comes first so that the output belongs to this scan alone, which the loops over cases
// rely on when they compare it whole. The encoding and the words must be in place before the
// readers start and the scan runs.
Scan scan(const Words& words, bool utf8 = false) {
    testconsole::reset();
    testconsole::setUtf8(utf8);
    testconsole::setArguments(words);
    arguments::start();
    options::start();
    try {
        commandline::scanCommandLine();
    } catch (const testconsole::ProcessEnded& end) {
        // The test console throws where the real program would exit, so one test can go through
        // many ending command lines.
        return Scan{true, end.exitCode, testconsole::output()};
    }
    return Scan{false, 0, testconsole::output()};
}

// The help text without the version line, which expectHelp checks apart. It opens with a line
// break because a blank line follows the version line.
const char* const HelpScreen =
    "\r\n"
    "Usage: tapsel [-k keys] [-d key] [-t key,n] [-p prompt] [-n] [-q] [-s]\r\n"
    "\r\n"
    "  -k keys    specifies the list of valid keystrokes; default is YN\r\n"
    "  -d key     specifies a default key that will be used if Enter is pressed\r\n"
    "  -t key,n   choose specified key automatically if no keys pressed in 'n'\r\n"
    "             seconds\r\n"
    "  -p prompt  specifies the prompt to display (enclose in quotes if needed)\r\n"
    "  -n         does not display the list of keys in the prompt\r\n"
    "  -q         does not echo the key that was pressed or a carriage return\r\n"
    "  -s         indicates that the list of keys is case-sensitive\r\n"
    "\r\n"
    "If no parameters are specified, a \"[Y,N]\" prompt is displayed.\r\n"
    "\r\n"
    "The program's exit code is equal to the position of the key pressed in the key\r\n"
    "list.\r\n"
    "\r\n"
    "If Ctrl+C pressed, the exit code will be 255.\r\n";

// Only the start of the first line is fixed here. The macro must be a string literal, as it is
// joined to its neighbours at compile time.
const std::string VersionLine = "Tapsel * Version " PROGRAM_VERSION_MAJOR " * ";

// The function returns void because ASSERT_NE needs that. A failed assertion leaves only this
// function, so the caller's loop goes on with the next case.
void expectHelp(const Scan& result, const Words& words) {
    EXPECT_TRUE(result.ended) << joined(words);
    EXPECT_EQ(result.exitCode, 0) << joined(words);
    const std::string& out = result.output;
    const size_t firstBreak = out.find("\r\n");
    ASSERT_NE(firstBreak, std::string::npos) << joined(words);
    const std::string firstLine = out.substr(0, firstBreak);
    EXPECT_EQ(firstLine.substr(0, VersionLine.size()), VersionLine) << joined(words);
    EXPECT_GT(firstLine.size(), VersionLine.size()) << "an authorship notice follows";
    EXPECT_LE(firstLine.size(), 79U) << "fits one screen line";
    // Skips the two bytes of the first line break; everything after it must match to the last
    // byte, so an error message behind the help would fail here.
    EXPECT_EQ(out.substr(firstBreak + 2), HelpScreen) << joined(words);
}

// Help wins over everything else on the line: the bad timeout after "/?" and the unlisted default
// key Z before "-h" bring no error message. "/?" counts only as the first word, so {"foo", "/?"}
// is among the accepted lines further down, while "-h" also works inside a group such as "-qh".
TEST(HelpScreen, ShownForSlashQuestionFirstAndForHAnywhere) {
    const Words cases[] = {
        {"/?"},
        {"/?", "-k", "AB", "-t", "bad"},
        {"-h"},
        {"-H"},
        {"/h"},
        {"/H"},
        {"-qh"},
        {"-t", "Y", "-h"},              // validation only runs after the scan
        {"-k", "A", "-d", "Z", "-h"},
        {"-h", "-t", "Y"},
        {"word", "-h"},
    };
    for (const Words& words : cases) {
        expectHelp(scan(words), words);
    }
}

// Looks at the pairs from both sides: a line feed needs a carriage return before it, and a
// carriage return needs a line feed after it.
TEST(HelpScreen, EveryLineEndsWithCarriageReturnAndLineFeed) {
    const std::string out = scan({"-h"}).output;
    size_t lines = 0;
    for (size_t index = 0; index < out.size(); ++index) {
        if (out[index] == '\n') {
            ++lines;
            EXPECT_TRUE(index > 0 && out[index - 1] == '\r') << "line " << lines;
        } else if (out[index] == '\r') {
            // The line feed that would count this line has not been reached yet, hence the 1 added
            // to the number.
            EXPECT_TRUE(index + 1 < out.size() && out[index + 1] == '\n') << "line " << lines + 1;
        }
    }
    // The version line and the 18 lines of HelpScreen, blank ones included.
    EXPECT_EQ(lines, 19U);
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
}

// The initial values are the program's defaults, so an empty {} in a table says that the words
// change nothing. The char fields are enough for ASCII keys; other characters have their own test
// with key codes.
struct Expected {
    const char* keys = "YN";
    char defaultKey = '\0';
    char timeoutKey = '\0';
    int16_t timeoutSeconds = NoTimeout;
    const char* prompt = "";
    bool showList = true;
    bool quiet = false;
    bool caseSensitive = false;
};

struct AcceptedCase {
    Words words;
    Expected expected;
};

// Lets a table entry name only the fields that differ from the defaults. The parameter is a plain
// function pointer, so the lambdas passed must not capture anything.
Expected with(void (*change)(Expected&)) {
    Expected expected;
    change(expected);
    return expected;
}

// Without "-s" the keys are folded to upper case. "-s" may come after the list, as in {"-K",
// "abc", "-s"}, so folding cannot happen while "-k" is read. A later option replaces an earlier
// one, even {"-d", ""} after {"-d", "Y"}. A timeout may have a blank or a plus sign before its
// number or be hexadecimal after "$", so "$A" is 10, and 32767 is the largest value taken.
TEST(CommandLine, AcceptedLinesGiveTheirSettings) {
    const AcceptedCase cases[] = {
        {{}, {}},
        {{"-k", "abc"}, with([](Expected& e) { e.keys = "ABC"; })},
        {{"-K", "abc", "-s"}, with([](Expected& e) { e.keys = "abc"; e.caseSensitive = true; })},
        {{"/k", "abc", "/S"}, with([](Expected& e) { e.keys = "abc"; e.caseSensitive = true; })},
        {{"-kAB", "-k", "cd"}, with([](Expected& e) { e.keys = "CD"; })},
        {{"-k", ""}, {}},
        {{"-k", "a1b!z"}, with([](Expected& e) { e.keys = "A1B!Z"; })},
        {{"-d", "Yes"}, with([](Expected& e) { e.defaultKey = 'Y'; })},
        {{"-D", "n"}, with([](Expected& e) { e.defaultKey = 'N'; })},
        {{"-d", ""}, {}},  // no first character: no default key
        {{"-d", "Y", "-d", ""}, {}},
        {{"-t", "y,5"}, with([](Expected& e) { e.timeoutKey = 'Y'; e.timeoutSeconds = 5; })},
        {{"-T", "N, 5"}, with([](Expected& e) { e.timeoutKey = 'N'; e.timeoutSeconds = 5; })},
        {{"/t", "Y,$A"}, with([](Expected& e) { e.timeoutKey = 'Y'; e.timeoutSeconds = 10; })},
        {{"-tY,+7"}, with([](Expected& e) { e.timeoutKey = 'Y'; e.timeoutSeconds = 7; })},
        {{"-t", "Y,1"}, with([](Expected& e) { e.timeoutKey = 'Y'; e.timeoutSeconds = 1; })},
        {{"-t", "Y,32767"}, with([](Expected& e) { e.timeoutKey = 'Y'; e.timeoutSeconds = 32767; })},
        {{"-t", "Y,$7FFF"}, with([](Expected& e) { e.timeoutKey = 'Y'; e.timeoutSeconds = 32767; })},
        // The last "-t" decides: a good one after a bad one is taken.
        {{"-t", "Y,0", "-t", "N,2"}, with([](Expected& e) { e.timeoutKey = 'N'; e.timeoutSeconds = 2; })},
        {{"-t", "Z", "-t", "N,2"}, with([](Expected& e) { e.timeoutKey = 'N'; e.timeoutSeconds = 2; })},
        // A "-t" with nothing after it is dropped by the parser.
        {{"-t"}, {}},
        {{"-t", "Y,5", "-t"}, with([](Expected& e) { e.timeoutKey = 'Y'; e.timeoutSeconds = 5; })},
        {{"-k", ",Y", "-t", ",,5"}, with([](Expected& e) { e.keys = ",Y"; e.timeoutKey = ','; e.timeoutSeconds = 5; })},
        {{"-x"}, {}},
        {{"-x", "-k", "AB"}, with([](Expected& e) { e.keys = "AB"; })},
        {{"foo", "/?"}, {}},
        {{"/??"}, {}},
        {{"-k", "AB", "hello", "-q"}, with([](Expected& e) { e.keys = "AB"; e.quiet = true; })},
        {{"-p", "Choose:"}, with([](Expected& e) { e.prompt = "Choose:"; })},
        {{"-P", "a b", "-p", "Go on"}, with([](Expected& e) { e.prompt = "Go on"; })},
        {{"-N", "-Q", "-S"}, with([](Expected& e) { e.showList = false; e.quiet = true; e.caseSensitive = true; })},
        {{"-nqs"}, with([](Expected& e) { e.showList = false; e.quiet = true; e.caseSensitive = true; })},
        {{"-k", "ABC", "-d", "B", "-t", "C,10", "-p", "Choose:"}, with([](Expected& e) {
             // All three key options meet here: B and C must both be in ABC, or the scan would end
             // with a message.
             e.keys = "ABC";
             e.defaultKey = 'B';
             e.timeoutKey = 'C';
             e.timeoutSeconds = 10;
             e.prompt = "Choose:";
         })},
        {{"-k", "yn", "-s", "-d", "n", "-t", "y,3"}, with([](Expected& e) {
             // With "-s" the list stays "yn", so only the small letters n and y are accepted as
             // default and timeout keys.
             e.keys = "yn";
             e.caseSensitive = true;
             e.defaultKey = 'n';
             e.timeoutKey = 'y';
             e.timeoutSeconds = 3;
         })},
    };
    for (const AcceptedCase& c : cases) {
        const Scan result = scan(c.words);
        const std::string line = joined(c.words);
        // Stops the whole test, because the settings of a scan that ended are not a result worth
        // comparing.
        ASSERT_FALSE(result.ended) << line << " -> " << result.output;
        EXPECT_EQ(result.output, "") << line;
        const KeyPromptSettings& s = keyprompt::settings;
        const Expected& e = c.expected;
        EXPECT_EQ(str(s.keys), e.keys) << line;
        EXPECT_EQ(s.defaultKey, e.defaultKey) << line;
        EXPECT_EQ(s.timeoutKey, e.timeoutKey) << line;
        EXPECT_EQ(s.timeoutSeconds, e.timeoutSeconds) << line;
        EXPECT_EQ(str(s.prompt), e.prompt) << line;
        EXPECT_EQ(s.showList, e.showList) << line;
        EXPECT_EQ(s.quiet, e.quiet) << line;
        EXPECT_EQ(s.caseSensitive, e.caseSensitive) << line;
    }
}

// Each run starts from the defaults, whatever a previous scan left behind.
TEST(CommandLine, EveryScanStartsFromTheDefaults) {
    // Moves all eight settings away from their defaults, so that any one left over would show
    // after the next scan. The keys a and b are in the list as typed, which "-s" requires.
    ASSERT_FALSE(scan({"-k", "abc", "-n", "-q", "-s", "-d", "a", "-t", "b,4", "-p", "x"}).ended);
    ASSERT_FALSE(scan({}).ended);
    const KeyPromptSettings& s = keyprompt::settings;
    EXPECT_EQ(str(s.keys), "YN");
    EXPECT_EQ(str(s.prompt), "");
    EXPECT_TRUE(s.showList);
    EXPECT_FALSE(s.quiet);
    EXPECT_FALSE(s.caseSensitive);
    EXPECT_EQ(s.defaultKey, '\0');
    EXPECT_EQ(s.timeoutKey, '\0');
    EXPECT_EQ(s.timeoutSeconds, NoTimeout);
}

// The three messages are given without the line break and the help hint, which the tests append.
const char* const InvalidTimeout = "Invalid timeout or no timeout keystroke specified";
const char* const DefaultNotListed = "Default keystroke not in list of valid keys";
const char* const TimeoutNotListed = "Timeout keystroke not in list of valid keys";

struct RejectedCase {
    Words words;
    const char* message;
};

// The checks run in this order: form of the timeout, default key in the list, timeout key in the
// list. {"-t", "Z,5", "-d", "X"} fails the last two and reports the default key, whatever the
// order of the words. Blanks are taken before the number but not after it, so "Y,5 " is refused.
TEST(CommandLine, RejectedLinesGiveTheFirstFailingMessage) {
    const RejectedCase cases[] = {
        {{"-t", "Y"}, InvalidTimeout},
        {{"-t", "Y,"}, InvalidTimeout},
        {{"-t", ""}, InvalidTimeout},
        {{"-t", ",5"}, InvalidTimeout},  // the second character must be the comma
        {{"-t", "Y;5"}, InvalidTimeout},
        {{"-t", "Y,0"}, InvalidTimeout},
        {{"-t", "Y,-5"}, InvalidTimeout},
        {{"-t", "Y,5x"}, InvalidTimeout},
        {{"-t", "Y,5 "}, InvalidTimeout},
        {{"-t", "Y,x"}, InvalidTimeout},
        {{"-t", "Y,$"}, InvalidTimeout},
        {{"-t", "Y,+"}, InvalidTimeout},
        {{"-t", "YY5"}, InvalidTimeout},
        // Not wrapped to 16 bits: 65537 must not become 1, 65535 not -1.
        {{"-t", "Y,32768"}, InvalidTimeout},
        {{"-t", "Y,65535"}, InvalidTimeout},
        {{"-t", "Y,65537"}, InvalidTimeout},
        {{"-t", "Y,$10001"}, InvalidTimeout},
        {{"-t", "Y,$FFFFFFFF"}, InvalidTimeout},
        {{"-t", "Y,2147483647"}, InvalidTimeout},
        {{"-t", "Y,99999999999"}, InvalidTimeout},
        {{"-t", "Y,5", "-t", "Z"}, InvalidTimeout},
        {{"-t", "Y,5", "-t", "Y,0"}, InvalidTimeout},
        {{"-k", "abc", "-s", "-d", "A"}, DefaultNotListed},
        {{"-d", "X"}, DefaultNotListed},
        {{"-d", "y", "-s"}, DefaultNotListed},
        {{"-k", "", "-d", "A"}, DefaultNotListed},
        {{"-t", "Z,5"}, TimeoutNotListed},
        {{"-t", ",,5"}, TimeoutNotListed},
        {{"-t", "y,5", "-s"}, TimeoutNotListed},
        {{"-k", "AB", "-t", "y,5", "-s"}, TimeoutNotListed},
        // Only the first failing check is reported, in their fixed order.
        {{"-d", "X", "-t", "Y"}, InvalidTimeout},
        {{"-t", "Z,5", "-d", "X"}, DefaultNotListed},
    };
    for (const RejectedCase& c : cases) {
        const Scan result = scan(c.words);
        const std::string line = joined(c.words);
        EXPECT_TRUE(result.ended) << line;
        // An error ends with 0 just as the help does, so only the message tells them apart.
        EXPECT_EQ(result.exitCode, 0) << line;
        EXPECT_EQ(result.output, std::string(c.message) + "\r\n(use -h for help)\r\n") << line;
    }
}

// Takes just the first character, always read as UTF-8, so it suits only scans run with utf8 set.
KeyCode keyOf(const char* character) { return keylist::firstKey(shortText(character), true); }

// An empty string in the key columns means that no such key is set. For {"-d", "ölig"} the first
// character ö, two bytes long, is taken and folded to Ö, which the list holds.
TEST(CommandLine, Utf8KeysTakeWholeCharacters) {
    const struct {
        Words words;
        const char* keys;
        const char* defaultKey;
        const char* timeoutKey;
    } cases[] = {
        {{"-k", "äöü"}, "ÄÖÜ", "", ""},
        {{"-k", "äöü", "-s"}, "äöü", "", ""},
        {{"-k", "ÄÖÜ", "-d", "ölig"}, "ÄÖÜ", "Ö", ""},
        {{"-k", "жё", "-t", "ё,5"}, "ЖЁ", "", "Ё"},
        {{"-k", "€$", "-t", "€,2", "-d", "$"}, "€$", "$", "€"},
    };
    for (const auto& c : cases) {
        const Scan result = scan(c.words, true);
        const std::string line = joined(c.words);
        ASSERT_FALSE(result.ended) << line << " -> " << result.output;
        const KeyPromptSettings& s = keyprompt::settings;
        EXPECT_EQ(str(s.keys), c.keys) << line;
        EXPECT_EQ(s.defaultKey, *c.defaultKey ? keyOf(c.defaultKey) : NoKey) << line;
        EXPECT_EQ(s.timeoutKey, *c.timeoutKey ? keyOf(c.timeoutKey) : NoKey) << line;
    }
    // "ä5" is refused because the second character, not the second byte, must be the comma.
    for (const auto& [words, message] : std::vector<std::pair<Words, const char*>>{
             {{"-k", "äö", "-s", "-d", "Ä"}, DefaultNotListed},
             {{"-k", "ÄÖ", "-d", "ü"}, DefaultNotListed},
             {{"-k", "ÄÖ", "-t", "ä5"}, InvalidTimeout},
             {{"-k", "ÄÖ", "-t", "ä"}, InvalidTimeout},
             {{"-k", "ÄÖ", "-t", "ü,5"}, TimeoutNotListed}}) {
        const Scan result = scan(words, true);
        EXPECT_EQ(result.output, std::string(message) + "\r\n(use -h for help)\r\n") << joined(words);
    }
}

// An argument longer than 255 bytes is cut; in UTF-8 never inside a character.
TEST(CommandLine, Utf8ArgumentsCutBetweenCharacters) {
    // 254 bytes and a two-byte é make 256, so the limit of 255 falls inside the first é and both
    // are dropped.
    const std::string prompt = std::string(254, 'x') + "éé";
    // Again 1 + 253 + 2 = 256 bytes: the last key goes and 254 bytes stay. "-s" keeps the small b
    // unfolded.
    const std::string keys = "A" + std::string(253, 'b') + "ж";
    ASSERT_FALSE(scan({"-p", prompt, "-k", keys, "-s"}, true).ended);
    EXPECT_EQ(str(keyprompt::settings.prompt), std::string(254, 'x'));
    EXPECT_EQ(str(keyprompt::settings.keys), "A" + std::string(253, 'b'));
    // As single bytes the same prompt is cut at exactly 255, which keeps the first byte of the é.
    ASSERT_FALSE(scan({"-p", prompt}, false).ended);
    EXPECT_EQ(str(keyprompt::settings.prompt), prompt.substr(0, 255));
}

TEST(CommandLine, UpperCaseLettersTouchesOnlyAToZ) {
    // The characters @, [, ` and { are the direct neighbours of A to Z and a to z, so a range that
    // is off by one would show.
    const ShortText text = shortText("abz AZ {`@[ 09 \xe9\xe0");
    EXPECT_EQ(str(commandline::upperCaseLetters(text)), "ABZ AZ {`@[ 09 \xe9\xe0");
    EXPECT_EQ(commandline::upperCaseLetters(shortText("")).length, 0);
}

}  // namespace
