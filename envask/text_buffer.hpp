// In-place operations on NUL-terminated buffers. The caller guarantees the
// room; indexes and counts are 0-based and not negative.
#pragma once

#include <cstdint>

// Keeps at most the first `length` characters; looks no further than
// `length` bytes for the terminator.
void truncateText(char* buffer, int32_t length);
