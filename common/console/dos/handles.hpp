// Writes to a DOS handle, between the DOS console files. DOS files only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dosconsole {

// Writes the whole block to a handle; returns 0, or the run-time error
// number: DOS's error, or ErrorDiskFull for fewer bytes written than asked.
int32_t writeHandle(uint32_t handle, const char* bytes, size_t count);

}  // namespace dosconsole
