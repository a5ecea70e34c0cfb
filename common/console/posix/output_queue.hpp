// Output that waits its turn, between the POSIX console files: the bytes for
// standard output, the terminal and standard error are kept until their
// descriptor takes them, so that no write waits for a full pipe or a stopped
// terminal while the program could be reading keys. POSIX files only.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>

namespace posixoutput {

enum class Queue : uint8_t {
    StandardOutput,  // standard output when it is not the controlling terminal
    Terminal,        // the controlling terminal, through the console's own descriptor
    StandardError,
};

// The most poll entries addWaits gives: one per queue.
constexpr int MostWaits = 3;

// Queues the bytes and writes what fits at once. While the queue has no room
// for them it waits, reading keys (posixkeys::waitForOutput). Returns 0, or
// the run-time error number of a failed write, now or earlier. Once the
// output was given up, standard output and the terminal take nothing more:
// the bytes are dropped, and `taken` (when given) says so.
int32_t send(Queue queue, const char* bytes, size_t count, bool* taken = nullptr);

// Waits, reading keys, until the queue has been written or given up. Returns
// 0 or the run-time error number.
int32_t finish(Queue queue);

// Every queue written or given up; a failure on standard error counts for
// nothing, as there is nowhere left to report it.
int32_t finishAll();

// What writeWaiting returns for bytes given up with the output.
constexpr int32_t NotWritten = -1;

// Queues the bytes and waits, reading keys, until they are written: for a
// report that must be out before the process ends. Returns 0, NotWritten, or
// the run-time error number.
int32_t writeWaiting(Queue queue, const char* bytes, size_t count);

// Whether some queue still holds bytes.
bool owed();

// The output is given up (a Ctrl+C while it was owed, a way out): what the
// queues hold is dropped, and standard output and the terminal take nothing
// more for the rest of the run.
void giveUp();
bool givenUp();

// The program took Ctrl+C and ends at once: from now on output goes out as
// far as it fits at once, and is given up, what is owed now included, where
// it would have to be waited for.
void endAtOnce();

// Poll entries that wait for room on each queue that holds bytes, put at
// `waits`; returns how many. writeReady writes to those that polled ready.
int addWaits(pollfd* waits);
void writeReady(const pollfd* waits, int count);

// A write to standard output or the terminal that failed while the console
// waited, given once, so that it is reported once; 0 when none.
int32_t takeFailure();

}  // namespace posixoutput
