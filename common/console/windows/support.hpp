// What the Windows console file gives the other Windows files of the
// console. Windows files only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace console::windows {

// Writes the whole block or reports the run-time error number (0 for
// success).
int32_t writeAll(HANDLE handle, const char* bytes, size_t count);

// The run-time error number for a system error code.
int32_t errorNumberFor(DWORD error);

// The code page every text of the programs is in.
UINT consoleCodePage();

}  // namespace console::windows
