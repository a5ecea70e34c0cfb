// Process services, between the POSIX console files: the one way out of the
// process, the signals that end it, and the write loop that they may cut
// short. POSIX files only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace posixprocess {

// The exit code of a run ended by a signal whose default action, against
// expectation, did not end it.
constexpr uint8_t ExitBySignal = 255;

// The one way out of the process, for every path: drops the output still
// owed, forgets the keys typed (a cursor report the terminal still owes is
// awaited and dropped with them), puts the terminal back as the user had it
// without waiting for its output, removes an unfinished output file, and
// ends the process by `signal`'s default action (the parent sees
// the real cause) or, for 0, with `exitCode`.
[[noreturn]] void leave(uint8_t exitCode, int signal = 0);

// The part of the way out that a signal handler may take, with only calls
// that are safe there: the terminal put back, an unfinished output file
// removed.
void restoreAndRemove();

// Puts the terminal back as the user had it, for the rest of the run: no key
// is read after this. Called before a write that may wait (a FIFO someone
// filled, a terminal stopped by XOFF), so that the user's keys, Ctrl+C
// among them, work again meanwhile.
void releaseTerminal();

// The signals that end the process, looked at wherever it might wait: one of
// them ends it here.
void actOnEndings();

// The run-time error number of a failed write's `error` (0 for a write that
// took nothing).
int32_t runtimeErrorNumber(int error);

// Writes the whole block to the descriptor, waiting while it is full, for
// the output file, which is written with the terminal released. A signal
// that ends the process ends it here. Returns 0, or the run-time error
// number of the failure.
int32_t writeAll(int descriptor, const char* bytes, size_t count);

// The program's name as it was started, without its folder.
const char* programName();

}  // namespace posixprocess
