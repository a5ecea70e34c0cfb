/*
 * Drives a stopwatch with a clock that the tests set by hand, in seconds, while limits and counts
 * are in milliseconds. Setting the clock changes nothing in the watch by itself: update and
 * expired take a new reading and add the time since the previous one, and millisecondsLeft answers
 * from what was last read. Tests therefore move the clock, take a reading and then look at the
 * fields or the verdict.
 */
#include "stopwatch.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "test_console.hpp"

namespace {

constexpr double Start = 1000.0;

class StopwatchTest : public ::testing::Test {
protected:
    void SetUp() override { testconsole::reset(); }
};

TEST_F(StopwatchTest, ExpiresOnceTheLimitIsReachedAndStaysExpired) {
    Stopwatch watch;
    testconsole::setClock(Start);
    stopwatch::start(watch, 3000);
    stopwatch::update(watch);
    // 2.999 s is 2999 ms, the last count below the limit of 3000. At 3.0 s the count equals the
    // limit, and that already means expired.
    for (double after : {0.0, 1.0, 2.5, 2.999}) {
        testconsole::setClock(Start + after);
        EXPECT_FALSE(stopwatch::expired(watch)) << after;
    }
    for (double after : {3.0, 3.001, 10.0}) {
        testconsole::setClock(Start + after);
        EXPECT_TRUE(stopwatch::expired(watch)) << after;
    }
}

TEST_F(StopwatchTest, TellsWhatIsLeftAsOfTheLatestReading) {
    Stopwatch watch;
    testconsole::setClock(Start);
    stopwatch::start(watch, 3000);
    EXPECT_EQ(stopwatch::millisecondsLeft(watch), 3000U);
    testconsole::setClock(Start + 1.25);
    EXPECT_FALSE(stopwatch::expired(watch));
    EXPECT_EQ(stopwatch::millisecondsLeft(watch), 1750U);
    testconsole::setClock(Start + 4.0);  // not read yet: still the old answer
    EXPECT_EQ(stopwatch::millisecondsLeft(watch), 1750U);
    EXPECT_TRUE(stopwatch::expired(watch));
    EXPECT_EQ(stopwatch::millisecondsLeft(watch), 0U);
}

TEST_F(StopwatchTest, LimitOfZeroExpiresAtOnce) {
    Stopwatch watch;
    stopwatch::start(watch, 0);
    EXPECT_TRUE(stopwatch::expired(watch));
}

TEST_F(StopwatchTest, ResetStartsTheCountAgainWithTheSameLimit) {
    Stopwatch watch;
    testconsole::setClock(Start);
    stopwatch::start(watch, 3000);
    testconsole::setClock(Start + 2.0);
    EXPECT_FALSE(stopwatch::expired(watch));
    // The new count begins at 2.0 s, so 4.5 s on the clock is only 2500 ms and 5.0 s is the full
    // 3000.
    stopwatch::reset(watch);
    EXPECT_EQ(watch.elapsed, 0U);
    EXPECT_EQ(watch.limit, 3000U);
    EXPECT_TRUE(watch.running);
    testconsole::setClock(Start + 4.5);
    EXPECT_FALSE(stopwatch::expired(watch));
    testconsole::setClock(Start + 5.0);
    EXPECT_TRUE(stopwatch::expired(watch));
}

// Time before the first update of a stopped watch is not counted.
TEST_F(StopwatchTest, StoppedWatchCountsFromItsFirstUpdate) {
    Stopwatch watch{};
    watch.limit = 1000;
    testconsole::setClock(Start);
    stopwatch::update(watch);
    EXPECT_EQ(watch.elapsed, 0U);
    EXPECT_TRUE(watch.running);
    testconsole::setClock(Start + 0.5);
    EXPECT_FALSE(stopwatch::expired(watch));
    testconsole::setClock(Start + 1.0);
    EXPECT_TRUE(stopwatch::expired(watch));
}

// The wait clock counts milliseconds in 32 bits and wraps around after some
// 49 days; a wait across the wrap ends after the time that really passed.
TEST_F(StopwatchTest, WaitAcrossTheClocksWrapCountsTheTimeThatPassed) {
    // 2^32 milliseconds, in seconds. One second before it the clock reads 4294966296, one second
    // after it 1000, and the difference 1000 - 4294966296 comes to 2000 in unsigned 32 bits.
    constexpr double WrapSeconds = 4294967.296;
    Stopwatch watch;
    testconsole::setClock(WrapSeconds - 1.0);
    stopwatch::start(watch, 3000);
    stopwatch::update(watch);
    testconsole::setClock(WrapSeconds + 1.0);
    EXPECT_FALSE(stopwatch::expired(watch));
    EXPECT_EQ(watch.elapsed, 2000U);
    testconsole::setClock(WrapSeconds + 2.0);
    EXPECT_TRUE(stopwatch::expired(watch));
}

// A wait of days never overflows into a small count.
TEST_F(StopwatchTest, ElapsedTimeStopsAtTheLongestCount) {
    Stopwatch watch;
    testconsole::setClock(Start);
    stopwatch::start(watch, UINT32_MAX);
    // Each step is 2000000000 ms, short enough for a 32-bit difference, and needs its own reading.
    // Two make 4000000000; the third would pass 4294967295, so the count stays there. One jump of
    // all three would look like 1705032704 ms.
    for (int step = 1; step <= 3; ++step) {
        testconsole::setClock(Start + step * 2000000.0);
        (void)stopwatch::expired(watch);
    }
    EXPECT_EQ(watch.elapsed, UINT32_MAX);
    EXPECT_TRUE(stopwatch::expired(watch));
}

}  // namespace
