// The rule that keeps a run-time error from posing as an answer.
#include "console.hpp"
#include "platform.hpp"

namespace {

constexpr int32_t LargestExitCode = 255;

uint8_t highestAnswerCode;

}  // namespace

namespace console {

void setHighestAnswerCode(uint8_t exitCode) { highestAnswerCode = exitCode; }

uint8_t runtimeErrorExitCode(int32_t errorNumber) {
    if (errorNumber <= highestAnswerCode || errorNumber > LargestExitCode) {
        return ExitRuntimeError;
    }
    return static_cast<uint8_t>(errorNumber);
}

}  // namespace console
