// The write loop and terminal release the POSIX console files share. POSIX
// files only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console::posix {

// Writes the whole block to the descriptor, waiting while it is full. A
// signal that ends the process ends it here. Returns 0, or the run-time error
// number of the failure.
int32_t writeAll(int descriptor, const char* bytes, size_t count);

// Puts out what the program has written so far. A file that is the terminal
// or standard output itself must show its lines after that.
void flushOutput();

// Puts the terminal back as the user had it, for the rest of the run: no key
// is read after this. Called before a write that may wait (a FIFO someone
// filled, a terminal stopped by XOFF), so that the user's keys, Ctrl+C
// among them, work again meanwhile.
void releaseTerminal();

}  // namespace console::posix
