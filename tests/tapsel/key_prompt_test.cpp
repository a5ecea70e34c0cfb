#include "key_prompt.hpp"

#include <gtest/gtest.h>

#include <string>

#include "key_list.hpp"
#include "keys.hpp"
#include "test_console.hpp"

namespace {

constexpr double TenOClock = 36000.0;
const std::string Enter(1, static_cast<char>(keys::Enter));
const std::string CtrlC(1, static_cast<char>(keys::CtrlC));

std::string str(const ShortText& text) { return std::string(text.text, text.length); }
ShortText shortOf(const std::string& text) { return shortText(text.c_str(), static_cast<int32_t>(text.size())); }

struct Outcome {
    uint8_t exitCode;
    std::string output;
};

// Composes the prompt from the settings as they stand, then waits; returns
// the exit code and everything written.
Outcome run() {
    keyprompt::composePrompt();
    try {
        keyprompt::waitForKey();
    } catch (const testconsole::ProcessEnded& end) {
        return Outcome{end.exitCode, testconsole::output()};
    }
    ADD_FAILURE() << "waitForKey returned";
    return Outcome{};
}

class KeyPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        testconsole::reset();
        keyprompt::setDefaults();
    }
    KeyPromptSettings& settings = keyprompt::settings;
};

TEST_F(KeyPromptTest, ComposesThePrompt) {
    struct Case {
        const char* prompt;
        const char* keys;
        bool showList;
        const char* expected;
    };
    const Case cases[] = {
        {"", "YN", true, "[Y,N] "},
        {"Choose:", "ABC", true, "Choose: [A,B,C] "},
        {"", "YNY", true, "[Y,N,Y] "},
        {"", "X", true, "[X] "},
        {"Go", "YN", false, "Go"},
        {"", "YN", false, ""},
    };
    for (const Case& c : cases) {
        keyprompt::setDefaults();
        settings.prompt = shortText(c.prompt);
        settings.keys = shortText(c.keys);
        settings.showList = c.showList;
        keyprompt::composePrompt();
        EXPECT_EQ(str(settings.prompt), c.expected) << c.prompt << " / " << c.keys;
    }
}

// The composition is cut after 255 characters, but every key still counts:
// the last two keys are not in the prompt and the one at 255 gives 255.
TEST_F(KeyPromptTest, LongKeyListIsCutInThePromptButEveryKeyCounts) {
    const std::string keyList = std::string(253, 'A') + "BC";
    std::string full = "Pick: [A";
    for (size_t index = 1; index < keyList.size(); ++index) {
        full += ',';
        full += keyList[index];
    }
    full += "] ";
    for (const auto& [key, exitCode] : {std::pair{"B", 254}, std::pair{"C", 255}}) {
        testconsole::reset();
        keyprompt::setDefaults();
        settings.prompt = shortText("Pick:");
        settings.keys = shortOf(keyList);
        testconsole::press(key);
        const Outcome result = run();
        EXPECT_EQ(str(settings.prompt), full.substr(0, 255));
        EXPECT_EQ(result.exitCode, exitCode);
        EXPECT_EQ(result.output, full.substr(0, 255) + key + "\r\n");
    }
}

TEST_F(KeyPromptTest, DefaultKeysAnswerInEitherCaseWithUpperCaseEcho) {
    const struct {
        const char* key;
        uint8_t exitCode;
        const char* echo;
    } cases[] = {{"y", 1, "Y"}, {"Y", 1, "Y"}, {"n", 2, "N"}, {"N", 2, "N"}};
    for (const auto& c : cases) {
        testconsole::reset();
        keyprompt::setDefaults();
        testconsole::press(c.key);
        const Outcome result = run();
        EXPECT_EQ(result.exitCode, c.exitCode) << c.key;
        EXPECT_EQ(result.output, std::string("[Y,N] ") + c.echo + "\r\n") << c.key;
    }
}

TEST_F(KeyPromptTest, InvalidKeysAreIgnoredSilently) {
    testconsole::press("x");
    testconsole::press("1");
    testconsole::press(" ");
    testconsole::press(std::string(1, static_cast<char>(keys::Escape)));
    testconsole::press("n");
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "[Y,N] N\r\n");
}

TEST_F(KeyPromptTest, CaseSensitiveListTakesKeysExactly) {
    settings.keys = shortText("yn");
    settings.caseSensitive = true;
    testconsole::press("Y");
    testconsole::press("N");
    testconsole::press("y");
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "[y,n] y\r\n");
}

TEST_F(KeyPromptTest, EnterStandsForTheDefaultKeyOnly) {
    testconsole::press(Enter);
    testconsole::press("y");
    EXPECT_EQ(run().exitCode, 1) << "Enter without a default key is ignored";

    testconsole::reset();
    keyprompt::setDefaults();
    settings.defaultKey = 'N';
    testconsole::press(Enter);
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "[Y,N] N\r\n");
}

TEST_F(KeyPromptTest, CtrlCWritesItsMarkEvenWhenQuiet) {
    for (bool quiet : {false, true}) {
        testconsole::reset();
        keyprompt::setDefaults();
        settings.quiet = quiet;
        testconsole::press(CtrlC);
        const Outcome result = run();
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.output, "[Y,N] ^C\r\n");
    }
}

TEST_F(KeyPromptTest, QuietWritesNothingAfterTheKey) {
    settings.quiet = true;
    settings.prompt = shortText("Go");
    settings.showList = false;
    testconsole::press("n");
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "Go");
}

// Scan codes of cursor keys are letters (Up is 'H', Down 'P', Left 'K',
// Right 'M'): their second byte must never count as a key.
TEST_F(KeyPromptTest, ExtendedKeysAreIgnored) {
    settings.keys = shortText("HPKM");
    for (uint8_t scanCode : {scan::Up, scan::Down, scan::Left, scan::Right, scan::F1}) {
        testconsole::press(testconsole::key(scanCode));
    }
    testconsole::press("m");
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.output, "[H,P,K,M] M\r\n");
    EXPECT_EQ(testconsole::keysLeft(), 0U);
}

TEST_F(KeyPromptTest, TypeAheadIsDiscardedWholeIncludingExtendedKeys) {
    settings.keys = shortText("YNP");
    testconsole::typeAhead("y");
    testconsole::typeAhead(testconsole::key(scan::Down));  // 0 and 'P'
    testconsole::typeAhead(Enter);
    testconsole::press("n");
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "[Y,N,P] N\r\n");
}

// --- UTF-8 text: a key is one character ------------------------------------

class Utf8KeyPromptTest : public KeyPromptTest {
protected:
    void SetUp() override {
        KeyPromptTest::SetUp();
        testconsole::setUtf8(true);
    }
};

TEST_F(Utf8KeyPromptTest, ListShowsOneCharacterPerEntryAndTheTypedOneAnswers) {
    const struct {
        const char* typed;
        bool caseSensitive;
        uint8_t exitCode;  // 0: ignored, "n" answers
        const char* echo;
    } cases[] = {
        {"Ö", false, 2, "Ö"},
        {"ö", false, 2, "Ö"},
        {"ü", false, 3, "Ü"},
        {"ö", true, 0, "N"},
        {"Ö", true, 2, "Ö"},
        {"Ã", false, 0, "N"},  // a lead byte alone is no Ä
        {"O", false, 0, "N"},
    };
    for (const auto& c : cases) {
        testconsole::reset();
        testconsole::setUtf8(true);
        keyprompt::setDefaults();
        settings.keys = shortText("ÄÖÜN");
        settings.caseSensitive = c.caseSensitive;
        testconsole::press(c.typed);  // the bytes of a character arrive together
        testconsole::press("N");
        const Outcome result = run();
        EXPECT_EQ(result.exitCode, c.exitCode == 0 ? 4 : c.exitCode) << c.typed;
        EXPECT_EQ(result.output, std::string("[Ä,Ö,Ü,N] ") + c.echo + "\r\n") << c.typed;
    }
}

// A byte that begins no character is a key of its own; a key typed just
// behind it, which the read of the character took along, still counts.
TEST_F(Utf8KeyPromptTest, InvalidByteIsOneKeyAndWhatFollowsItStillCounts) {
    settings.keys = shortText("\xFF" "AB");
    testconsole::press("\xC3" "b");
    EXPECT_EQ(run().exitCode, 3);

    testconsole::reset();
    testconsole::setUtf8(true);
    keyprompt::setDefaults();
    settings.keys = shortText("\xFF" "AB");
    testconsole::press("\xFF");
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "[\xFF,A,B] \xFF\r\n");
}

TEST_F(Utf8KeyPromptTest, ExtendedKeyBehindALeadByteKeepsItsScanCode) {
    settings.keys = shortText("HY");  // Up's scan code is 'H'
    testconsole::press("\xE2" + testconsole::key(scan::Up) + "y");
    EXPECT_EQ(run().exitCode, 2);
}

TEST_F(Utf8KeyPromptTest, DefaultAndTimeoutKeysEchoAsTheListHasThem) {
    settings.keys = shortText("ЖЁ");
    settings.defaultKey = keylist::firstKey(shortText("Ё"), true);
    testconsole::press(Enter);
    Outcome result = run();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "[Ж,Ё] Ё\r\n");

    testconsole::reset();
    testconsole::setUtf8(true);
    keyprompt::setDefaults();
    settings.keys = shortText("ЖЁ");
    settings.timeoutSeconds = 1;
    settings.timeoutKey = keylist::firstKey(shortText("Ж"), true);
    result = run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "[Ж,Ё] Ж\r\n");
}

// The composition stops before a character that no longer fits whole, and
// every key still counts by its place in the list.
TEST_F(Utf8KeyPromptTest, LongListIsCutBetweenCharacters) {
    std::string keyList;
    for (int count = 0; count < 100; ++count) {
        keyList += "é";
    }
    keyList += "€";
    settings.prompt = shortText("Pick");
    settings.keys = shortOf(keyList);
    settings.caseSensitive = true;
    testconsole::press("€");
    const Outcome result = run();
    std::string shown = "Pick [é";
    while (shown.size() + 3 <= 255) {
        shown += ",é";
    }
    ASSERT_EQ(shown.size(), 254U);
    shown += ",";  // the comma fits, the next é does not
    EXPECT_EQ(str(settings.prompt), shown);
    EXPECT_EQ(result.exitCode, 101);
    EXPECT_EQ(result.output, shown + "€\r\n");
}

TEST_F(KeyPromptTest, PastedTextIsNoAnswer) {
    for (bool utf8 : {false, true}) {
        testconsole::reset();
        testconsole::setUtf8(utf8);
        keyprompt::setDefaults();
        testconsole::press(testconsole::key(scan::PasteBegin));
        testconsole::press("y");
        testconsole::press(Enter);
        testconsole::press(testconsole::key(scan::PasteEnd));
        testconsole::press("n");
        const Outcome result = run();
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.output, "[Y,N] N\r\n");
    }
}

TEST_F(KeyPromptTest, CtrlCDuringAPasteStillEnds) {
    testconsole::press(testconsole::key(scan::PasteBegin));
    testconsole::press("y");
    testconsole::press(CtrlC);
    EXPECT_EQ(run().exitCode, 255);
}

// Without UTF-8 every byte is a key and only a..z are folded.
TEST_F(KeyPromptTest, SingleByteTextKeepsBytes) {
    settings.keys = shortText("\xC4\xD6");
    testconsole::press("\xE4");  // a small a-umlaut in Latin-1: not folded
    testconsole::press("\xD6");
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "[\xC4,\xD6] \xD6\r\n");
}

class TimedWaitTest : public KeyPromptTest {
protected:
    void SetUp() override {
        KeyPromptTest::SetUp();
        testconsole::setClock(TenOClock);
        settings.timeoutSeconds = 3;
        settings.timeoutKey = 'Y';
    }
};

TEST_F(TimedWaitTest, TimeoutKeyIsChosenAfterTheTime) {
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "[Y,N] Y\r\n");
    EXPECT_GE(testconsole::clock(), TenOClock + 3.0);
    EXPECT_LT(testconsole::clock(), TenOClock + 3.1);
}

TEST_F(TimedWaitTest, TimeoutKeyIsEchoedUnlessQuietAndGivesItsPosition) {
    settings.keys = shortText("ABC");
    settings.timeoutKey = 'C';
    settings.quiet = true;
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "[A,B,C] ");
}

TEST_F(TimedWaitTest, KeyPressedDuringTheWaitIsTaken) {
    testconsole::pressAt(1.0, "n");
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "[Y,N] N\r\n");
    EXPECT_LT(testconsole::clock(), TenOClock + 1.1);
}

// The wait sleeps to 3.00 and finds the time up; the test console's last key
// test takes 1/100 s and looks at 3.01. A key arriving in between still wins.
TEST_F(TimedWaitTest, KeyPendingAsTheTimeRunsOutWins) {
    testconsole::pressAt(3.005, "n");
    EXPECT_EQ(run().exitCode, 2);
}

TEST_F(TimedWaitTest, KeyAfterTheTimeRanOutIsLeftUnread) {
    testconsole::pressAt(3.02, "n");
    EXPECT_EQ(run().exitCode, 1);
    EXPECT_EQ(testconsole::keysLeft(), 1U);
}

// An invalid key ends the timed wait for good: a valid key long after the
// time would have run out is still waited for.
TEST_F(TimedWaitTest, InvalidKeyDuringTheWaitEndsTheTimedWait) {
    testconsole::pressAt(1.0, "x");
    testconsole::pressAt(10.0, "n");
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "[Y,N] N\r\n");
}

TEST_F(TimedWaitTest, ExtendedKeyDuringTheWaitEndsTheTimedWait) {
    testconsole::pressAt(1.0, testconsole::key(scan::Up));
    testconsole::press(Enter);
    testconsole::press("n");
    EXPECT_EQ(run().exitCode, 2);
}

// A paste is no key press, even an empty one or the end of one whose start
// was dropped: the time still runs out, and a key after it still counts.
TEST_F(TimedWaitTest, PasteDuringTheWaitIsNoKey) {
    const std::string begin = testconsole::key(scan::PasteBegin);
    const std::string end = testconsole::key(scan::PasteEnd);
    for (const std::string& paste : {begin + "n" + end, begin + end, end}) {
        SCOPED_TRACE(paste.size());
        SetUp();
        testconsole::pressAt(1.0, paste);
        const Outcome result = run();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_GE(testconsole::clock(), TenOClock + 3.0);
        EXPECT_LT(testconsole::clock(), TenOClock + 3.1);
    }
    SetUp();
    testconsole::pressAt(1.0, begin + "y" + end);
    testconsole::pressAt(1.5, "n");
    EXPECT_EQ(run().exitCode, 2);
    EXPECT_LT(testconsole::clock(), TenOClock + 1.6);
}

TEST_F(TimedWaitTest, TypeAheadDoesNotCutTheWaitShort) {
    testconsole::typeAhead("n");
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_GE(testconsole::clock(), TenOClock + 3.0);
}

}  // namespace

namespace {

class NoKeyboardTest : public KeyPromptTest {
protected:
    void SetUp() override {
        KeyPromptTest::SetUp();
        testconsole::setKeyboard(false);
    }
};

// No key can come: the timeout key is chosen at once, as if the time had run
// out, and echoed as usual.
TEST_F(NoKeyboardTest, TimeoutKeyIsChosenAtOnce) {
    testconsole::setClock(TenOClock);
    settings.timeoutSeconds = 30;
    settings.timeoutKey = 'N';
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "[Y,N] N\r\n");
    EXPECT_EQ(testconsole::clock(), TenOClock);
}

// Without a timeout key no key is chosen: never a key's position.
TEST_F(NoKeyboardTest, WithoutATimeoutKeyNoKeyIsChosen) {
    const Outcome result = run();
    EXPECT_EQ(result.exitCode, ExitNoKeyChosen);
    EXPECT_EQ(result.output, "[Y,N] ");
}

// The flush comes after the prompt is written and before the wait: the
// console shows the prompt as it discards, so no key typed after is lost.
TEST_F(KeyPromptTest, TypeAheadIsDiscardedOnceAfterThePromptIsWritten) {
    testconsole::typeAhead("y");
    testconsole::pressAt(0.5, "n");
    EXPECT_EQ(run().exitCode, 2);
    EXPECT_EQ(testconsole::outputAtDiscards(), std::vector<std::string>{"[Y,N] "});
}

}  // namespace
