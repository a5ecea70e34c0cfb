// In-place operations on NUL-terminated buffers. The caller guarantees the
// room; indexes and counts are 0-based and not negative.
#pragma once

#include <cstdint>

// Keeps at most the first `length` characters; looks no further than
// `length` bytes for the terminator.
void truncateText(char* buffer, int32_t length);

// Removes `count` characters from index `start`; a range past the end is cut
// there, a start at or past the end changes nothing.
void deleteText(char* buffer, int32_t start, int32_t count);

// Inserts `source` in front of the character at `index` of `target`; an index
// past the end appends. `source` and `target` are different buffers.
void insertText(const char* source, char* target, int32_t index);
