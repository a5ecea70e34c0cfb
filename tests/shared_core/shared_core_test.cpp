// The pieces every platform's console shares (output.cpp, memory.cpp,
// environment.cpp), run over a scripted platform instead of a real one: what
// reaches each stream, and in which order, when writes succeed or fail, when
// memory runs out, and which environment entry a name finds.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "console.hpp"
#include "platform.hpp"

namespace {

using console::platform::Stream;

constexpr int32_t Capacity = 8;

struct Ended {
    uint8_t exitCode;
};

// What the platform was asked to do, and how it is to answer.
struct Platform {
    std::vector<std::pair<Stream, std::string>> writes;  // in the order they came
    int32_t outputError = 0;       // the answer of every write to Stream::Output
    int32_t errorReportError = 0;  // and to Stream::ErrorReport
    bool memoryLeft = true;
    std::vector<std::string> environment;
    int32_t environmentCalls = 0;
};

Platform platform;

std::string written(Stream stream) {
    std::string all;
    for (const auto& [to, bytes] : platform.writes) {
        if (to == stream) {
            all += bytes;
        }
    }
    return all;
}

class SharedCore : public testing::Test {
  protected:
    void SetUp() override {
        platform = Platform{};
        console::setHighestAnswerCode(3);
    }
    void TearDown() override {
        // Nothing written stays behind for the next test.
        platform.outputError = 0;
        console::flushOutput();
        console::setHighestAnswerCode(0);
    }
};

// Runs `step`, which must end the process, and gives its exit code.
template <typename Step>
uint8_t exitCodeOf(Step step) {
    try {
        step();
    } catch (const Ended& ended) {
        return ended.exitCode;
    }
    ADD_FAILURE() << "the process did not end";
    return 0;
}

TEST_F(SharedCore, OutputWaitsInTheBufferAndGoesOutWhenItIsFull) {
    console::writeText("abc");
    console::writeNumber(-2147483647 - 1);
    EXPECT_EQ(platform.writes.size(), 1U) << "the buffer goes out when the next byte finds it full";
    EXPECT_EQ(written(Stream::Output), "abc-2147");
    console::writeLineBreak();
    console::writeChar('x');
    console::writeNumber(0);
    console::flushOutput();
    console::flushOutput();  // an empty buffer writes nothing
    EXPECT_EQ(written(Stream::Output), "abc-2147483648\r\nx0");
    for (const auto& write : platform.writes) {
        EXPECT_LE(write.second.size(), static_cast<size_t>(Capacity));
        EXPECT_FALSE(write.second.empty());
    }
}

TEST_F(SharedCore, RuntimeErrorShowsWhatCameBeforeThenItsLine) {
    console::writeText("so far");
    EXPECT_EQ(exitCodeOf([] { console::runtimeError(101); }), 101);
    ASSERT_EQ(platform.writes.size(), 2U);
    EXPECT_EQ(platform.writes[0], std::make_pair(Stream::Output, std::string("so far")));
    EXPECT_EQ(platform.writes[1], std::make_pair(Stream::ErrorReport, std::string("Runtime error 101\r\n")));
}

TEST_F(SharedCore, RuntimeErrorLineAndExitCode) {
    const struct {
        int32_t errorNumber;
        const char* line;
        uint8_t exitCode;
    } cases[] = {
        {6, "Runtime error 006\r\n", 6},       {203, "Runtime error 203\r\n", 203},
        {2, "Runtime error 002\r\n", 255},     // it could pass for an answer
        {1000, "Runtime error 1000\r\n", 255}, // it does not fit an exit code
        {INT32_MAX, "Runtime error 2147483647\r\n", 255},
        {-5, "Runtime error 000\r\n", 255},
    };
    for (const auto& c : cases) {
        platform.writes.clear();
        EXPECT_EQ(exitCodeOf([&] { console::runtimeError(c.errorNumber); }), c.exitCode) << c.errorNumber;
        EXPECT_EQ(written(Stream::ErrorReport), c.line);
        EXPECT_EQ(written(Stream::StandardError), "");
    }
}

TEST_F(SharedCore, ReportGoesToStandardErrorWhenItsFirstWayFails) {
    platform.errorReportError = 5;
    EXPECT_EQ(exitCodeOf([] { console::runtimeError(203); }), 203);
    EXPECT_EQ(written(Stream::ErrorReport), "Runtime error 203\r\n");
    EXPECT_EQ(written(Stream::StandardError), "Runtime error 203\r\n");
}

// The error is that of standard output itself: the report goes to standard
// error alone, and what was buffered is dropped rather than tried again.
TEST_F(SharedCore, FailedOutputIsReportedOnStandardError) {
    platform.outputError = 28;
    console::writeText("lost");
    EXPECT_EQ(exitCodeOf([] { console::flushOutput(); }), 28);
    EXPECT_EQ(written(Stream::ErrorReport), "");
    EXPECT_EQ(written(Stream::StandardError), "Runtime error 028\r\n");
    platform.outputError = 0;
    platform.writes.clear();
    console::flushOutput();
    EXPECT_TRUE(platform.writes.empty());

    platform.outputError = 101;
    EXPECT_EQ(exitCodeOf([] { console::writeText("a text longer than the buffer"); }), 101)
        << "a full buffer that cannot go out ends the process at once";
    EXPECT_EQ(written(Stream::StandardError), "Runtime error 101\r\n");
}

TEST_F(SharedCore, MemoryRunningOutEndsTheRunAsError203) {
    void* block = console::allocate(16);
    EXPECT_NE(block, nullptr);
    std::free(block);
    platform.memoryLeft = false;
    EXPECT_EQ(exitCodeOf([] { (void)console::allocate(16); }), console::ErrorOutOfMemory);
    EXPECT_EQ(written(Stream::ErrorReport), "Runtime error 203\r\n");
}

TEST_F(SharedCore, EnvironmentGivesTheFirstEntryOfTheName) {
    platform.environment = {"=C:=C:\\DOS", "PATH=C:\\BIN", "Foo=first", "FOO=second", "FOOBAR=x", "EMPTY="};
    const struct {
        const char* name;
        const char* value;  // nullptr: no entry
    } cases[] = {
        {"PATH", "C:\\BIN"}, {"foo", "first"}, {"FOOBAR", "x"}, {"EMPTY", ""},
        {"FO", nullptr},     {"FOOBARS", nullptr}, {"", nullptr}, {"C:", nullptr}, {"NONE", nullptr},
    };
    for (const auto& c : cases) {
        const char* value = console::environmentValue(c.name);
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr) << c.name;
        } else {
            ASSERT_NE(value, nullptr) << c.name;
            EXPECT_STREQ(value, c.value) << c.name;
        }
    }
    platform.environmentCalls = 0;
    EXPECT_EQ(console::environmentValue("NONE"), nullptr);
    EXPECT_EQ(platform.environmentCalls, 7) << "every entry once, and the end once";
    platform.environment.clear();
    EXPECT_EQ(console::environmentValue("PATH"), nullptr);
}

}  // namespace

// The scripted platform.
namespace console::platform {

char outputBuffer[Capacity];
const int32_t OutputCapacity = Capacity;

void emit(const char* bytes, int32_t count) { bufferOutput(bytes, count); }

int32_t write(Stream stream, const char* bytes, int32_t count) {
    ::platform.writes.emplace_back(stream, std::string(bytes, static_cast<size_t>(count)));
    switch (stream) {
        case Stream::Output:
            return ::platform.outputError;
        case Stream::ErrorReport:
            return ::platform.errorReportError;
        case Stream::StandardError:
            return 0;
    }
    return 0;
}

void leave(uint8_t exitCode) { throw Ended{exitCode}; }

void* claimMemory(size_t bytes) { return ::platform.memoryLeft ? std::malloc(bytes) : nullptr; }

const char* environmentEntry(uint32_t& position) {
    ++::platform.environmentCalls;
    if (position >= ::platform.environment.size()) {
        return nullptr;
    }
    return ::platform.environment[position++].c_str();
}

}  // namespace console::platform
