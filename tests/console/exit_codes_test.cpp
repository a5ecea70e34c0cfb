#include <gtest/gtest.h>

#include "console.hpp"
#include "platform.hpp"

namespace {

// envask answers with 0 to 3, tapsel with key positions 1 to 255: a run-time
// error in that range must not be read as one of them.
TEST(RuntimeErrorExitCode, NeverPassesForAnAnswer) {
    const struct {
        uint8_t highestAnswer;
        int32_t errorNumber;
        uint8_t exitCode;
    } cases[] = {
        {0, 0, 255},   {0, 1, 1},     {0, 2, 2},     {0, 254, 254}, {0, 255, 255}, {0, 256, 255},
        {0, -1, 255},  {3, 0, 255},   {3, 1, 255},   {3, 2, 255},   {3, 3, 255},   {3, 4, 4},
        {3, 101, 101}, {3, 203, 203}, {3, 1000, 255}, {255, 1, 255}, {255, 101, 255}, {255, 255, 255},
    };
    for (const auto& sample : cases) {
        console::setHighestAnswerCode(sample.highestAnswer);
        EXPECT_EQ(console::runtimeErrorExitCode(sample.errorNumber), sample.exitCode)
            << "highest " << int{sample.highestAnswer} << ", error " << sample.errorNumber;
    }
    console::setHighestAnswerCode(0);
}

}  // namespace
