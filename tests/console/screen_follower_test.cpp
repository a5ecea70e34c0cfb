/*
 * Feeds bytes one by one through a Follower and checks which cells each character takes, where the
 * cursor ends and where a line break must be sent to settle a wrap. write() calls follow() for
 * each byte and, at the end of a write, settleAtEnd(), and turns the steps into two strings the
 * tests can compare. The Follower keeps unfinished characters and owed wraps between calls, so
 * tests that split a character over two writes depend on their order.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen_follower.hpp"

namespace {

using screenfollower::Follower;

struct Written {
    std::string settled;  // the bytes as the console sends them, "\r\n" settles included
    // A "?" after the cells marks a replaced character. Each item ends in a space, which expected
    // strings must include.
    std::string cells;    // placements as "column,row:cells" and "!" for a scroll
    bool settledAtEnd = false;
};

// Pass false for endOfWrite when more bytes of the same write follow: settleAtEnd() is then not
// called and an owed wrap stays owed.
Written write(Follower& follower, const std::string& bytes, bool endOfWrite = true) {
    Written result;
    for (const char byte : bytes) {
        const screenfollower::Step step = screenfollower::follow(follower, static_cast<uint8_t>(byte));
        // The break goes out ahead of the byte, since the wrap belongs to the character before it.
        if (step.settleFirst) {
            result.settled += "\r\n";
        }
        result.settled += byte;
        // A byte can yield no placement or several: in E4 B8 'x' the first two wait for a possible
        // third byte, then 'x' brings all three placements.
        for (int32_t index = 0; index < step.count; ++index) {
            const screenfollower::Placement& p = step.placements[index];
            if (p.scrollBefore) {
                result.cells += "! ";
            }
            result.cells += std::to_string(p.column) + "," + std::to_string(p.row) + ":" + std::to_string(p.cells) +
                            (p.replaced ? "?" : "") + " ";
            if (p.scrollAfter) {
                result.cells += "! ";
            }
        }
        // Covers a step that scrolls without placing a character, such as a line feed in the
        // bottom row.
        if (step.scrolled) {
            result.cells += "! ";
        }
    }
    if (endOfWrite && screenfollower::settleAtEnd(follower)) {
        result.settled += "\r\n";
        result.settledAtEnd = true;
    }
    return result;
}

struct FollowCase {
    const char* name;
    int32_t columns;
    int32_t startColumn;
    bool utf8;
    std::string bytes;
    std::string cells;
    // A filled last column already counts as column 1 of the next row: "ab" from column 3 of 4
    // ends at 1,2.
    int32_t column;  // cursor afterwards, PC rule
    int32_t row;
    bool settledAtEnd;
};

class Follow : public testing::TestWithParam<FollowCase> {};

TEST_P(Follow, PlacesEachCharacterAsTheTerminalDoes) {
    const FollowCase& c = GetParam();
    // The screen has 3 rows and the start is in row 1, so a case must go down two rows before it
    // can scroll.
    Follower follower = screenfollower::start(c.columns, 3, c.startColumn, 1, c.utf8);
    const Written written = write(follower, c.bytes);
    EXPECT_EQ(written.cells, c.cells);
    EXPECT_EQ(follower.column, c.column);
    EXPECT_EQ(follower.row, c.row);
    EXPECT_EQ(written.settledAtEnd, c.settledAtEnd);
}

// Literals such as "\x07" "a" are split because a hex escape would take the following hex digit as
// its own. In the scroll case the last "!" comes with the step of 'y', as settling at the end adds
// nothing to the cells.
INSTANTIATE_TEST_SUITE_P(
    Cases, Follow,
    testing::Values(
        FollowCase{"Ascii", 10, 1, true, "ab", "1,1:1 2,1:1 ", 3, 1, false},
        FollowCase{"AccentedIsOneCell", 10, 1, true, "\xC3\xA9x", "1,1:1 2,1:1 ", 3, 1, false},
        FollowCase{"SingleBytesAreOneCellEach", 10, 1, false, "\xC3\xA9", "1,1:1 2,1:1 ", 3, 1, false},
        FollowCase{"WideTakesTwo", 10, 1, true, "\xE4\xB8\xADx", "1,1:2 3,1:1 ", 4, 1, false},
        FollowCase{"MarkJoinsTheCellBefore", 10, 1, true, "e\xCC\x81x", "1,1:1 1,1:0 2,1:1 ", 3, 1, false},
        FollowCase{"LastCellWrapsAndIsSettled", 4, 3, true, "ab", "3,1:1 4,1:1 ", 1, 2, true},
        FollowCase{"WideInTheLastTwoCells", 4, 3, true, "\xE4\xB8\xAD", "3,1:2 ", 1, 2, true},
        FollowCase{"WideAtTheLastCellGoesToTheNextRow", 4, 4, true, "\xE4\xB8\xAD", "1,2:2 ", 3, 2, false},
        FollowCase{"MarkAfterTheLastColumnStaysThere", 4, 4, true, "e\xCC\x81", "4,1:1 4,1:0 ", 1, 2, true},
        FollowCase{"InvalidBytesOneCellEach", 10, 1, true, "\xFF\x80", "1,1:1? 2,1:1? ", 3, 1, false},
        FollowCase{"BrokenSequenceThenAscii", 10, 1, true, "\xE4\xB8x", "1,1:1? 2,1:1? 3,1:1 ", 4, 1, false},
        FollowCase{"OverlongIsInvalid", 10, 1, true, "\xE0\x80\x80", "1,1:1? 2,1:1? 3,1:1? ", 4, 1, false},
        FollowCase{"C1TakesNoCell", 10, 1, true, "\xC2\x9Bx", "1,1:1 ", 2, 1, false},
        FollowCase{"ColourTakesNoCell", 10, 1, true, "\x1b[1;32ma\x1b[0mb", "1,1:1 2,1:1 ", 3, 1, false},
        FollowCase{"TitleTakesNoCell", 10, 1, true, "\x1b]0;t\xC3\xA9\x07" "a\x1b]2;x\x1b\\b", "1,1:1 2,1:1 ", 3,
                   1, false},
        FollowCase{"TwoByteEscapeTakesNoCell", 10, 1, true, "\x1b" "7a\x1b(Bb", "1,1:1 2,1:1 ", 3, 1, false},
        FollowCase{"ColourKeepsAnOwedWrap", 4, 4, true, "a\x1b[0m", "4,1:1 ", 1, 2, true},
        FollowCase{"ScrollAfterTheBottomRight", 2, 1, true, "ab\r\n\r\nxy", "1,1:1 2,1:1 ! 1,3:1 2,3:1 ! ", 1, 3,
                   true}),
    [](const testing::TestParamInfo<FollowCase>& param) { return std::string(param.param.name); });

// 'a' fills column 4 of 4. Without the break before it, the carriage return could leave a terminal
// that delays its wrap in row 1, while the follower is in row 2.
TEST(Follow, ControlBytesSettleAnOwedWrapFirst) {
    Follower follower = screenfollower::start(4, 3, 4, 1, true);
    const Written written = write(follower, "a\r");
    EXPECT_EQ(written.settled, "a\r\n\r");
    EXPECT_EQ(follower.column, 1);
    EXPECT_EQ(follower.row, 2);
}

TEST(Follow, AnOwedWrapIsNotSettledInsideACharacter) {
    // The wide character ends the first write in the last column; the mark
    // that follows in the next write still belongs to it.
    Follower follower = screenfollower::start(4, 3, 3, 1, true);
    // The trailing CC begins a two-byte mark, so no break may follow yet, although the wrap is
    // owed.
    EXPECT_EQ(write(follower, "\xE4\xB8\xAD\xCC", true).settled, "\xE4\xB8\xAD\xCC");
    const Written rest = write(follower, "\x81", true);
    // The mark takes 0 cells and is placed at column 3, where the wide character begins.
    EXPECT_EQ(rest.cells, "3,1:0 ");
    EXPECT_EQ(rest.settled, "\x81\r\n");
    EXPECT_EQ(follower.column, 1);
    EXPECT_EQ(follower.row, 2);
}

// E4 and B8 take one cell each once the move cuts them off, so the cursor goes from column 1 to 3.
// No wrap is owed there, hence false.
TEST(Follow, AMoveTakesAnUnfinishedCharacterAsInvalid) {
    Follower follower = screenfollower::start(10, 3, 1, 1, true);
    write(follower, "\xE4\xB8");
    EXPECT_FALSE(screenfollower::settleBeforeMove(follower));
    EXPECT_EQ(follower.column, 3);
}

// Two cells do not fit at column 4 of 4, and row 3 is the last, so the scroll precedes the
// placement at 1,3.
TEST(Follow, WideAtTheBottomRightScrollsFirst) {
    Follower follower = screenfollower::start(4, 3, 4, 3, true);
    EXPECT_EQ(write(follower, "\xE4\xB8\xAD").cells, "! 1,3:2 ");
    EXPECT_EQ(follower.column, 3);
    EXPECT_EQ(follower.row, 3);
}

// Which bytes the console writes as U+FFFD: the ones that begin no whole
// character within the write and continue none.
TEST(Follow, BytesThatTerminalsShowAsTheyLikeAreReplaced) {
    const struct {
        const char* label;
        bool utf8;
        std::string pending;  // written before
        std::string bytes;
        // One answer for all the bytes: C3 before ':' makes it true although ':' itself is valid.
        bool replaced;
    } cases[] = {
        {"ascii", true, "", "a", false},
        {"whole_character", true, "", "\xC3\xA9", false},
        {"character_the_write_cuts_short", true, "", "\xE4\xB8", true},
        {"continuing_one_begun_before", true, "\xE4", "\xB8\xAD", false},
        {"lead_byte_before_ascii", true, "", "\xC3:", true},
        {"lone_continuation", true, "", "\x80" "a", true},
        {"never_in_utf8", true, "", "\xFF", true},
        {"overlong_start", true, "", "\xE0\x80", true},
        {"four_bytes_broken_at_the_last", true, "", "\xF0\x9F\x98x", true},
        {"single_bytes", false, "", "\xFF", false},
    };
    for (const auto& c : cases) {
        Follower follower = screenfollower::start(10, 3, 1, 1, c.utf8);
        // Leaves a lead byte such as E4 unfinished in the follower, so that B8 AD then completes a
        // character instead of counting as stray bytes.
        write(follower, c.pending, false);
        EXPECT_EQ(screenfollower::showsAsReplacement(follower, c.bytes.data(), static_cast<int32_t>(c.bytes.size())),
                  c.replaced)
            << c.label;
    }
}

}  // namespace
