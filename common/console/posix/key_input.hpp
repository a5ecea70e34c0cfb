// Key input, between the POSIX console files: the terminal's bytes decoded
// into key bytes, and the answer to the cursor query picked out of them.
// POSIX files only.
#pragma once

#include <cstdint>

#include "timing.hpp"

namespace posixkeys {

// Readies key decoding for the run's character set.
void setUp();

// Keys may have been a secret (a masked line): nothing typed outlives this
// in a buffer of the console's.
void forget();

// Forgets the keys as forget does; a cursor report the terminal still owes
// is waited for first (until it comes or the query's time is up) and dropped,
// so that it never reaches whoever reads the terminal after the program.
void forgetWithOwedReport();

// One wait while output is owed and cannot be written yet: for room on the
// output, a signal that ends the process (acted on here), or keys, which go
// to the key queue. A Ctrl+C among them gives the output up (see
// posixoutput::giveUp) and becomes the program's next key.
void waitForOutput();

// The cursor query has reached the terminal: its answer is due from now on,
// and owed until it comes or `until`.
void expectCursorReport(posixtiming::Nanoseconds until);

enum class ReportWait : uint8_t { Answered, Break, TimedOut };

// Waits until the terminal has answered the cursor query, or the deadline
// has passed; keys typed meanwhile are kept for the program, in order. With
// `breakEnds` Ctrl+C does not wait: the keys before it are dropped, and it
// is the next key. Answered comes with the position the answer tells
// (1-based, not yet held to the screen).
ReportWait awaitCursorReport(posixtiming::Nanoseconds deadline, bool breakEnds, int32_t& column, int32_t& row);

// A key for the program to hear before the keys already waiting.
void pushExtendedKeyFirst(uint8_t scanCode);

}  // namespace posixkeys
