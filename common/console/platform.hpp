// What each platform's console file gives the console's shared code. The
// programs never include this header.
#pragma once

#include <cstdint>

namespace console::platform {

// Puts bytes out to standard output (buffered until the next key is read).
void emit(const char* bytes, int32_t count);

}  // namespace console::platform

namespace console {

// Room for the run-time error line of any 32-bit error number.
constexpr int32_t RuntimeErrorLineCapacity = 32;

// The exit code of run-time error `errorNumber`: the number itself, or
// ExitRuntimeError for a number that could pass for an answer or does not
// fit.
uint8_t runtimeErrorExitCode(int32_t errorNumber);

// "Runtime error ", the number in at least three digits, CR LF; returns the
// number of bytes put into `line`.
int32_t formatRuntimeErrorLine(char* line, int32_t errorNumber);

}  // namespace console
