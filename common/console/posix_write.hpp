// The write loop the POSIX console files share. POSIX files only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console::posix {

// Writes the whole block to the descriptor, waiting while it is full. A
// signal that ends the process ends it here. Returns 0, or the run-time error
// number of the failure.
int32_t writeAll(int descriptor, const char* bytes, size_t count);

}  // namespace console::posix
