/*
 * Drives the command-line front end from argument words to exit code, screen text and output file,
 * with testconsole standing in for the real console. A case goes through scanAndValidate, and the
 * interactive ones then queue keys and call runInput and finish. The end of the process arrives as
 * a thrown testconsole::ProcessEnded, so a test can go on and inspect what was left behind. The
 * state is global, in testconsole and in lineinput::settings, and has to be reset before each new
 * command line, even inside one test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argument_vector.hpp"
#include "console.hpp"
#include "line_editor.hpp"
#include "line_input.hpp"
#include "option_parser.hpp"
#include "test_console.hpp"

namespace {

using Words = std::vector<std::string>;

// Compared byte for byte with the whole output, so a change to the program's help text must be
// repeated here, with "\r\n" ends. PROGRAM_VERSION_MAJOR is joined to its neighbours as a string
// literal, so it must be a quoted macro, and a new version number needs no edit here.
constexpr const char* HelpScreen =
    "Envask * Version " PROGRAM_VERSION_MAJOR " * Copyright (c) the Envask developers\r\n"
    "\r\n"
    "Usage: envask -v var -f filename [-l length] [-p prompt] [-b] [-m] [-n] [-o]\r\n"
    "              [-u]\r\n"
    "\r\n"
    "  -v var       specifies the environment variable name to create/edit\r\n"
    "  -f filename  specifies the name of the output batch file\r\n"
    "  -l length    limits the length of the input string (range=1 to 2040)\r\n"
    "  -p prompt    the prompt to display (enclose in quotes if needed)\r\n"
    "  -b           position cursor at beginning of input line, instead of the end\r\n"
    "  -m           mask input (typed characters appear as asterisks)\r\n"
    "  -n           numeric input only (0-9)\r\n"
    "  -o           start editing in overtype mode rather than insert mode\r\n"
    "  -u           upper case input (all typed characters forced to upper case)\r\n"
    "\r\n"
    "Places the contents of the specified environment variable onto the input line\r\n"
    "for editing. Then the output batch file is created in the following form:\r\n"
    "  SET varname=value\r\n"
    "\r\n"
    "Exit codes:\r\n"
    "  1  User pressed Ctrl+C to abort the input\r\n"
    "  2  Nothing entered on the input line\r\n"
    "  3  Error on the command line\r\n";

// Builds the complete expected output of a refused command line. The tests compare it for
// equality, so a second message or a missing hint line fails them too.
std::string failure(const std::string& message) { return message + "\r\nUse -h for help\r\n"; }

// Returns a reference, so each call shows what the latest scan stored and not a copy from an
// earlier one.
const LineInputSettings& settings() { return lineinput::settings; }

// The program's start-ups over the given words, then the option scan and
// the validation. Returns the exit code when one of them ends the process,
// -1 when both pass.
int scanAndValidate(const Words& words) {
    testconsole::setArguments(words, "/usr/bin/envask");
    arguments::start();
    options::start();
    console::start();
    lineeditor::start();
    // Both calls share one try block: a scan that ends the process, as for help, leaves the block
    // at once and validation is not reached. After a pass the output file is still open, which the
    // tests that go on to runInput rely on.
    try {
        lineinput::scanOptions();
        lineinput::validateSettings();
    } catch (const testconsole::ProcessEnded& ended) {
        return ended.exitCode;
    }
    return -1;
}

class LineInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        testconsole::reset();
        // The settings are a global outside testconsole, so they get their own reset. Without it a
        // flag, name or length from an earlier case could make a later one pass or fail wrongly.
        lineinput::settings = LineInputSettings{};
    }
};

// --- command lines that end before the file is made --------------------------

struct EndCase {
    const char* label;
    Words words;
    int exitCode;
    // The whole screen text, not a part of it.
    std::string output;
};

// LineInputTest brings the reset in SetUp, and WithParamInterface brings GetParam. The parameter
// interface alone would leave the global state of the previous row in place.
class CommandLineEnds : public LineInputTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CommandLineEnds, WithTheMessageAndNoFile) {
    const EndCase& c = GetParam();
    EXPECT_EQ(scanAndValidate(c.words), c.exitCode);
    EXPECT_EQ(testconsole::output(), c.output);
    // Several rows name a usable output file and are refused for another reason. This check shows
    // that the refusal comes before the file is created.
    EXPECT_FALSE(testconsole::file().exists);
}

const std::string NoName = failure("Environment variable name not specified");
const std::string NoFile = failure("Output file name not specified");
const std::string BadLength = failure("Invalid maximum length specified");

// Gives a valid name and file along with the length, so the length is the only thing left to
// refuse. For example, badLength("zero", "0") stands for "-v a -f out.bat -l 0".
EndCase badLength(const char* label, const std::string& length) {
    return EndCase{label, {"-v", "a", "-f", "out.bat", "-l", length}, ExitCommandLine, BadLength};
}

// The rows fix the order of the checks: name, then file, then length. "-l 0" alone reports the
// missing name, and with "-v a" added it reports the missing file. Help wins over a bad length in
// "-l x -h", because the length is only judged after the scan. A "-v" as the last word has no
// argument and counts as no name at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineEnds,
    ::testing::Values(
        EndCase{"no_arguments", {}, ExitCommandLine, NoName},
        EndCase{"only_unknown", {"-x", "stray"}, ExitCommandLine, NoName},
        EndCase{"file_without_name", {"-f", "out.bat"}, ExitCommandLine, NoName},
        EndCase{"name_argument_missing", {"-f", "out.bat", "-v"}, ExitCommandLine, NoName},
        EndCase{"name_without_file", {"-v", "path"}, ExitCommandLine, NoFile},
        EndCase{"name_before_bad_length", {"-l", "0"}, ExitCommandLine, NoName},
        EndCase{"file_before_bad_length", {"-v", "a", "-l", "0"}, ExitCommandLine, NoFile},
        badLength("zero", "0"), badLength("above_limit", "2041"), badLength("negative", "-5"),
        badLength("letter_after", "12x"), badLength("blank_after", "12 "), badLength("empty", ""),
        badLength("lone_dollar", "$"), badLength("lone_sign", "+"), badLength("huge", "99999999999"),
        badLength("hex_minus_one", "$FFFFFFFF"),
        EndCase{"help_first", {"/?"}, ExitHelp, HelpScreen},
        EndCase{"help_first_with_others", {"/?", "-v", "a", "-f", "out.bat"}, ExitHelp, HelpScreen},
        EndCase{"help_after_bad_length", {"-l", "x", "-h"}, ExitHelp, HelpScreen},
        EndCase{"help_upper_case", {"-v", "a", "-H"}, ExitHelp, HelpScreen},
        EndCase{"help_slash", {"/h"}, ExitHelp, HelpScreen},
        EndCase{"help_before_missing_name", {"-h", "-f"}, ExitHelp, HelpScreen}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.label); });

// --- command lines that pass ---------------------------------------------------

struct PassCase {
    const char* label;
    Words words;
    // Expected in upper case, whatever case the row's words use.
    const char* name;
    const char* fileName;
    int32_t maxLength;
    // The rows are filled by position, so their five F/T columns follow this order. The "cluster"
    // row with "-bou" reads T, F, F, T, T: upper case, overtype and cursor at the beginning are
    // on, mask and digits only are off.
    bool upperCase, mask, numericOnly, overtype, cursorAtBeginning;
    const char* prompt;
};

class CommandLinePasses : public LineInputTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(CommandLinePasses, IntoTheSettingsAndAnOpenFile) {
    const PassCase& c = GetParam();
    // An assertion, not an expectation: after an early end the settings would be half filled and
    // the comparisons below would only add noise. The printed output tells which message ended the
    // scan.
    ASSERT_EQ(scanAndValidate(c.words), -1) << testconsole::output();
    EXPECT_EQ(testconsole::output(), "");
    EXPECT_STREQ(settings().variableName, c.name);
    // The file name and the prompt are stored as text with a separate length, so the string is
    // built from both. The variable name is compared as a zero-terminated string instead.
    EXPECT_EQ(std::string(settings().outputFileName.text, settings().outputFileName.length), c.fileName);
    EXPECT_EQ(settings().maxLength, c.maxLength);
    EXPECT_EQ(settings().upperCase, c.upperCase);
    EXPECT_EQ(settings().mask, c.mask);
    EXPECT_EQ(settings().numericOnly, c.numericOnly);
    EXPECT_EQ(settings().overtype, c.overtype);
    EXPECT_EQ(settings().cursorAtBeginning, c.cursorAtBeginning);
    EXPECT_EQ(std::string(settings().prompt.text, settings().prompt.length), c.prompt);
    // Validation itself creates the file and leaves it open for the SET line written later.
    EXPECT_TRUE(testconsole::file().open);
    EXPECT_EQ(testconsole::file().name, c.fileName);
}

constexpr bool F = false;
constexpr bool T = true;

// Points worth knowing when the scan changes: "$7F8" is hexadecimal, 7*256 + 15*16 + 8 = 2040,
// just at the limit. Repeated options override, so "-l 0 -l 9" passes because only the last length
// is judged. Mask beats digits only in either order. "/?" gives help only as the first word and is
// ignored at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLinePasses,
    ::testing::Values(
        PassCase{"defaults", {"-v", "path", "-f", "ANSWER.BAT"}, "PATH", "ANSWER.BAT", 2040, F, F, F, F, F, ""},
        PassCase{"upper_case_letters", {"-V", "Path", "-F", "a.bat"}, "PATH", "a.bat", 2040, F, F, F, F, F, ""},
        PassCase{"slashes", {"/v", "PATH", "/f", "OUT.BAT"}, "PATH", "OUT.BAT", 2040, F, F, F, F, F, ""},
        PassCase{"name_keeps_other_characters", {"-v", "my_var-1.x", "-f", "o"}, "MY_VAR-1.X", "o", 2040, F, F, F,
                 F, F, ""},
        PassCase{"every_flag", {"-v", "a", "-f", "o", "-b", "-n", "-o", "-u", "-p", "Name: "}, "A", "o", 2040, T, F,
                 T, T, T, "Name: "},
        PassCase{"every_flag_capital", {"-B", "-N", "-O", "-U", "-P", "x", "-V", "a", "-F", "o"}, "A", "o", 2040, T,
                 F, T, T, T, "x"},
        PassCase{"mask_turns_digits_off", {"-v", "a", "-f", "o", "-m", "-n"}, "A", "o", 2040, F, T, F, F, F, ""},
        PassCase{"mask_capital", {"-v", "a", "-f", "o", "-N", "-M"}, "A", "o", 2040, F, T, F, F, F, ""},
        PassCase{"cluster", {"-bou", "-v", "a", "-f", "o"}, "A", "o", 2040, T, F, F, T, T, ""},
        PassCase{"attached_arguments", {"-va", "-fo", "-l12", "-pP"}, "A", "o", 12, F, F, F, F, F, "P"},
        PassCase{"length_limit", {"-v", "a", "-f", "o", "-l", "2040"}, "A", "o", 2040, F, F, F, F, F, ""},
        PassCase{"length_one", {"-v", "a", "-f", "o", "-L", "1"}, "A", "o", 1, F, F, F, F, F, ""},
        PassCase{"length_hex", {"-v", "a", "-f", "o", "-l", "$7F8"}, "A", "o", 2040, F, F, F, F, F, ""},
        PassCase{"length_blanks_before", {"-v", "a", "-f", "o", "-l", "  12"}, "A", "o", 12, F, F, F, F, F, ""},
        PassCase{"length_plus", {"-v", "a", "-f", "o", "-l", "+7"}, "A", "o", 7, F, F, F, F, F, ""},
        PassCase{"repeats_override", {"-v", "a", "-v", "b", "-f", "o", "-f", "p", "-l", "0", "-l", "9"}, "B", "p", 9,
                 F, F, F, F, F, ""},
        PassCase{"unknown_and_stray_ignored", {"-x", "stray", "-v", "a", "-f", "o", "/?"}, "A", "o", 2040, F, F, F, F,
                 F, ""},
        PassCase{"blank_prompt", {"-v", "a", "-f", "o", "-p", " "}, "A", "o", 2040, F, F, F, F, F, " "}),
    [](const ::testing::TestParamInfo<PassCase>& param) { return std::string(param.param.label); });

// A name cut short would be another variable's, and a file name cut short
// another file's: both are refused, the variable's before any other check.
TEST_F(LineInputTest, NamesLongerThanAnArgumentHoldsAreRefused) {
    // An argument holds 255 characters, so these two lengths sit on either side of the border.
    const std::string longest(255, 'n');
    const std::string tooLong(256, 'n');
    const struct {
        Words words;
        int exitCode;
        std::string output;
    } cases[] = {
        {{"-v", longest, "-f", "o"}, -1, ""},
        {{"-v", tooLong, "-f", "o"}, ExitCommandLine, failure("Environment variable name too long")},
        {{"-v" + tooLong}, ExitCommandLine, failure("Environment variable name too long")},
        {{"-v", tooLong, "-l", "0"}, ExitCommandLine, failure("Environment variable name too long")},
        {{"-v", tooLong, "-v", "a", "-f", "o"}, -1, ""},
        {{"-v", "a", "-f", longest}, -1, ""},
        {{"-v", "a", "-f", tooLong}, ExitCommandLine, failure("Cannot open file for output")},
        {{"-v", "a", "-f" + std::string(4000, 'f')}, ExitCommandLine, failure("Cannot open file for output")},
        {{"-v", "a", "-f", tooLong, "-l", "0"}, ExitCommandLine, BadLength},
        {{"-v", "a", "-f", tooLong, "-f", "o"}, -1, ""},
    };
    // GoogleTest runs SetUp once per test, not per loop turn, so the loop calls it itself. The
    // cases also show that a later short name replaces one that was too long, and that a bad
    // length is reported before a file name that is too long.
    for (const auto& sample : cases) {
        SetUp();
        EXPECT_EQ(scanAndValidate(sample.words), sample.exitCode) << sample.words[1].substr(0, 8);
        EXPECT_EQ(testconsole::output(), sample.output);
        EXPECT_EQ(testconsole::file().exists, sample.exitCode == -1);
    }
    // The loop leaves the settings of its last case, so the longest name is scanned once more to
    // see that all 255 characters are kept, in upper case.
    SetUp();
    ASSERT_EQ(scanAndValidate({"-v", longest, "-f", "o"}), -1);
    EXPECT_EQ(std::string(settings().variableName), std::string(255, 'N'));
}

// A prompt longer than an argument holds is cut at its room, never inside a
// UTF-8 character; in single bytes every byte is a character.
TEST_F(LineInputTest, PromptCutShortEndsOnAWholeCharacter) {
    // The room is 255 bytes, so 253 leaves two. One two-byte character still fits (253 + 2 = 255)
    // and a second is dropped. The three-byte one would need 256, so in UTF-8 nothing of it stays,
    // while in single bytes its first two bytes do.
    const std::string x253(253, 'x');
    const struct {
        bool utf8;
        std::string prompt;
        std::string kept;
    } cases[] = {
        {true, x253 + "\xC3\xA9\xC3\xA9", x253 + "\xC3\xA9"},
        {true, x253 + "\xE2\x82\xAC", x253},
        {true, x253 + "ab", x253 + "ab"},
        {true, x253 + "\xC3\xA9", x253 + "\xC3\xA9"},
        {false, x253 + "\xE2\x82\xAC", x253 + "\xE2\x82"},
    };
    for (const auto& sample : cases) {
        SetUp();
        // Comes after SetUp, which resets the console, and before the scan that cuts the prompt.
        testconsole::setUtf8(sample.utf8);
        ASSERT_EQ(scanAndValidate({"-v", "a", "-f", "o", "-p", sample.prompt}), -1);
        EXPECT_EQ(std::string(settings().prompt.text, settings().prompt.length), sample.kept)
            << sample.utf8 << " " << sample.prompt.size();
    }
}

// The value is already in the settings before runInput is called. The lookup ignores case, "path"
// finding "Path", and the "|" is taken out, so "C:\DOS|x" arrives as "C:\DOSx".
TEST_F(LineInputTest, ScanLoadsTheValue) {
    testconsole::setEnvironment("Path", "C:\\DOS|x");
    ASSERT_EQ(scanAndValidate({"-v", "path", "-f", "o"}), -1);
    EXPECT_STREQ(settings().value, "C:\\DOSx");
}

// A failed creation gives the same message and exit code as a file name that is too long, so the
// user sees one kind of error for both.
TEST_F(LineInputTest, FileThatCannotBeCreated) {
    testconsole::failFileCreation(2);
    EXPECT_EQ(scanAndValidate({"-v", "a", "-f", "missing/dir/o.bat"}), ExitCommandLine);
    EXPECT_EQ(testconsole::output(), failure("Cannot open file for output"));
    EXPECT_FALSE(testconsole::file().exists);
}

// The old contents are gone as soon as the command line is accepted, before any key is read.
TEST_F(LineInputTest, ExistingFileIsEmptiedAtValidation) {
    testconsole::preexistingFile("o.bat", "SET OLD=1\r\n");
    ASSERT_EQ(scanAndValidate({"-v", "a", "-f", "o.bat"}), -1);
    EXPECT_TRUE(testconsole::file().exists);
    EXPECT_EQ(testconsole::file().contents, "");
}

TEST_F(LineInputTest, MaskAsksForAnOwnerOnlyFile) {
    ASSERT_EQ(scanAndValidate({"-v", "a", "-f", "o", "-m"}), -1);
    EXPECT_TRUE(testconsole::file().ownerOnly);
    EXPECT_TRUE(testconsole::secretsProtected());
    // The second scan runs in the same test, so both resets are repeated by hand. Otherwise the
    // owner-only file and the protection from the masked scan could still be seen here.
    lineinput::settings = LineInputSettings{};
    testconsole::reset();
    ASSERT_EQ(scanAndValidate({"-v", "a", "-f", "o"}), -1);
    EXPECT_FALSE(testconsole::file().ownerOnly);
    EXPECT_FALSE(testconsole::secretsProtected());
}

// --- the interaction -----------------------------------------------------------

struct RunCase {
    const char* label;
    // Added after the fixed words of the test, which already give the name, file and prompt.
    Words options;
    std::string current;  // the variable's value before the run, "" for none
    std::vector<std::string> keys;
    int exitCode;
    bool fileLeft;
    // Compared only when fileLeft is true; rows without a file leave it empty.
    std::string contents;
};

class RunInput : public LineInputTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunInput, EndsWithTheExitCodeAndTheFile) {
    const RunCase& c = GetParam();
    // An empty string means the variable is not set at all, rather than set to nothing.
    if (!c.current.empty()) {
        testconsole::setEnvironment("ANSWER", c.current);
    }
    // The keys must be queued before runInput, which takes them from the console as it edits.
    for (const std::string& keyPress : c.keys) {
        testconsole::press(keyPress);
    }
    Words words = {"-v", "answer", "-f", "A.BAT", "-p", "Say: "};
    words.insert(words.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(scanAndValidate(words), -1);
    int exitCode = -1;
    // Either call may end the process. If neither does, exitCode keeps its -1 and the comparison
    // below fails.
    try {
        lineinput::runInput();
        lineinput::finish(ExitConfirmed);
    } catch (const testconsole::ProcessEnded& ended) {
        exitCode = ended.exitCode;
    }
    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_EQ(testconsole::file().exists, c.fileLeft);
    EXPECT_FALSE(testconsole::file().open);
    if (c.fileLeft) {
        EXPECT_EQ(testconsole::file().contents, c.contents);
    }
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the output begins with the prompt.
    EXPECT_EQ(testconsole::output().rfind("Say: ", 0), 0u) << testconsole::output();
    // A key left over would mean that the input ended before the row's last key.
    EXPECT_EQ(testconsole::keysLeft(), 0u);
}

const std::string Enter = "\r";
const std::string CtrlC = "\x03";
const std::string Escape = "\x1b";

// "er" typed onto "old" gives "older", so the cursor starts at the end. With "-m" the old value is
// not put on the line, or the file would hold "olds3cret". Two blanks count as input, while a line
// emptied with Escape ends like one where nothing was typed, and no file remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunInput,
    ::testing::Values(RunCase{"typed", {}, "", {"50%", Enter}, ExitConfirmed, true, "SET ANSWER=50%%\r\n"},
                      RunCase{"current_value_kept", {}, "old", {Enter}, ExitConfirmed, true, "SET ANSWER=old\r\n"},
                      RunCase{"current_value_edited", {}, "old", {"er", Enter}, ExitConfirmed, true,
                              "SET ANSWER=older\r\n"},
                      RunCase{"blanks", {}, "", {"  ", Enter}, ExitConfirmed, true, "SET ANSWER=  \r\n"},
                      RunCase{"masked", {"-m"}, "old", {"s3cret", Enter}, ExitConfirmed, true,
                              "SET ANSWER=s3cret\r\n"},
                      RunCase{"upper_case", {"-u"}, "", {"abc", Enter}, ExitConfirmed, true, "SET ANSWER=ABC\r\n"},
                      RunCase{"ctrl_c", {}, "old", {"x", CtrlC}, ExitAborted, false, ""},
                      RunCase{"empty_line", {}, "", {Enter}, ExitEmptyLine, false, ""},
                      RunCase{"cleared_line", {}, "old", {Escape, Enter}, ExitEmptyLine, false, ""}),
    [](const ::testing::TestParamInfo<RunCase>& param) { return std::string(param.param.label); });

TEST_F(LineInputTest, TheTypedValueIsClearedBeforeTheEnd) {
    testconsole::press("s3cret");
    testconsole::press(Enter);
    ASSERT_EQ(scanAndValidate({"-v", "a", "-f", "o", "-m"}), -1);
    lineinput::runInput();
    EXPECT_THROW(lineinput::finish(ExitConfirmed), testconsole::ProcessEnded);
    // Walks the whole array, not just up to the first zero, since clearing only the first byte
    // would leave the rest of the typed value in memory.
    for (char byte : settings().value) {
        ASSERT_EQ(byte, '\0');
    }
}

}  // namespace
