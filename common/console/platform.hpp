// Between the console's shared core and each platform's console: the few
// primitives every platform gives (console::platform), and what the shared
// core builds on them for every platform alike (the output buffer, run-time
// errors, memory, the environment's search). The programs never include this
// header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console::platform {

// ===== Given by each platform ==============================================

// Standard output as the program writes it. It goes into the output buffer
// (bufferOutput), where a platform that follows the cursor itself sees it
// first.
void emit(const char* bytes, int32_t count);

// The output buffer, sized by each platform for its memory.
extern char outputBuffer[];
extern const int32_t OutputCapacity;

// Where the shared core writes.
enum class Stream : uint8_t {
    Output,         // buffered output: standard output, or the screen itself
                    // while a program draws on it with standard output elsewhere
    ErrorReport,    // where the run-time error line goes first: the standard
                    // output the process was given, or where output goes now
    StandardError,  // the report's way when the first one fails
};

// Writes the whole block to `stream`. Returns 0, or the run-time error number
// of the failure.
int32_t write(Stream stream, const char* bytes, int32_t count);

// The platform's way out of the process, taken by every end: puts back what
// the console changed (the keyboard's mode, the break handling), removes an
// unfinished output file where the platform does so, and ends the process
// with `exitCode`. Writes nothing still buffered.
[[noreturn]] void leave(uint8_t exitCode);

// Memory that lives until the process ends; nullptr when none is left.
void* claimMemory(size_t bytes);

// The environment entry ("NAME=value") at `position`, which starts at 0 and
// is moved on to the next entry; nullptr after the last. The text lives until
// the next call at least.
const char* environmentEntry(uint32_t& position);

}  // namespace console::platform

namespace console {

// ===== Built on them, for every platform ====================================

// Puts bytes into the output buffer, writing it out first when it is full.
void bufferOutput(const char* bytes, int32_t count);

// Writes out what the output buffer holds. When standard output fails, the
// run-time error line goes to standard error and the process ends.
void flushOutput();

// The exit code of run-time error `errorNumber`: the number itself, or
// ExitRuntimeError for a number that could pass for an answer or does not
// fit.
uint8_t runtimeErrorExitCode(int32_t errorNumber);

}  // namespace console
