#include "stopwatch.hpp"

#include <gtest/gtest.h>

#include "test_console.hpp"

namespace {

constexpr double TenOClock = 36000.0;

class StopwatchTest : public ::testing::Test {
protected:
    void SetUp() override { testconsole::reset(); }
};

TEST_F(StopwatchTest, ReadsTheClockToTheHundredth) {
    testconsole::setClock(TenOClock + 0.5);
    EXPECT_EQ(stopwatch::secondsSinceMidnight(), 36000.5F);
    testconsole::setClock(86399.99);
    EXPECT_EQ(stopwatch::secondsSinceMidnight(), static_cast<float>(86399.99));
    testconsole::setClock(0.0);
    EXPECT_EQ(stopwatch::secondsSinceMidnight(), 0.0F);
}

TEST_F(StopwatchTest, ExpiresOnceTheLimitIsReachedAndStaysExpired) {
    Stopwatch watch;
    testconsole::setClock(TenOClock);
    stopwatch::start(watch, 3.0F);
    stopwatch::update(watch);
    for (double after : {0.0, 1.0, 2.5, 2.99}) {
        testconsole::setClock(TenOClock + after);
        EXPECT_FALSE(stopwatch::expired(watch)) << after;
    }
    for (double after : {3.0, 3.01, 10.0}) {
        testconsole::setClock(TenOClock + after);
        EXPECT_TRUE(stopwatch::expired(watch)) << after;
    }
}

TEST_F(StopwatchTest, LimitOfZeroOrLessExpiresAtOnce) {
    for (float limit : {0.0F, -1.0F}) {
        Stopwatch watch;
        stopwatch::start(watch, limit);
        EXPECT_TRUE(stopwatch::expired(watch)) << limit;
    }
}

TEST_F(StopwatchTest, ResetStartsTheCountAgainWithTheSameLimit) {
    Stopwatch watch;
    testconsole::setClock(TenOClock);
    stopwatch::start(watch, 3.0F);
    testconsole::setClock(TenOClock + 2.0);
    EXPECT_FALSE(stopwatch::expired(watch));
    stopwatch::reset(watch);
    EXPECT_EQ(watch.elapsed, 0.0F);
    EXPECT_EQ(watch.limit, 3.0F);
    EXPECT_TRUE(watch.running);
    testconsole::setClock(TenOClock + 4.5);
    EXPECT_FALSE(stopwatch::expired(watch));
    testconsole::setClock(TenOClock + 5.0);
    EXPECT_TRUE(stopwatch::expired(watch));
}

// Time before the first update of a stopped watch is not counted.
TEST_F(StopwatchTest, StoppedWatchCountsFromItsFirstUpdate) {
    Stopwatch watch{};
    watch.limit = 1.0F;
    testconsole::setClock(TenOClock);
    stopwatch::update(watch);
    EXPECT_EQ(watch.elapsed, 0.0F);
    EXPECT_TRUE(watch.running);
    testconsole::setClock(TenOClock + 0.5);
    EXPECT_FALSE(stopwatch::expired(watch));
    testconsole::setClock(TenOClock + 1.0);
    EXPECT_TRUE(stopwatch::expired(watch));
}

// A wait that spans midnight ends after the time that really passed.
TEST_F(StopwatchTest, StepAcrossMidnightCountsTheTimeThatPassed) {
    Stopwatch watch;
    testconsole::setClock(86399.0);
    stopwatch::start(watch, 3.0F);
    stopwatch::update(watch);
    testconsole::setClock(86399.99);
    EXPECT_FALSE(stopwatch::expired(watch));
    testconsole::setClock(1.0);  // 00:00:01, two seconds after the start
    EXPECT_FALSE(stopwatch::expired(watch));
    EXPECT_NEAR(watch.elapsed, 2.0F, 0.01F);
    testconsole::setClock(2.0);
    EXPECT_TRUE(stopwatch::expired(watch));
    EXPECT_NEAR(watch.elapsed, 3.0F, 0.01F);
}

}  // namespace
