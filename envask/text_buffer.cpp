#include "text_buffer.hpp"

#include "text.hpp"

void truncateText(char* buffer, int32_t length) {
    // The first `length` bytes need not hold a terminator (the redraw's
    // scratch line has none), so never look past them.
    for (int32_t index = 0; index < length; ++index) {
        if (buffer[index] == '\0') {
            return;
        }
    }
    buffer[length] = '\0';
}

void deleteText(char* buffer, int32_t start, int32_t count) {
    const int32_t length = textLength(buffer);
    if (start >= length) {
        return;
    }
    if (count > length - start) {  // the same as start + count > length, without overflow
        buffer[start] = '\0';
        return;
    }
    int32_t to = start;
    for (int32_t from = start + count; from < length; ++from) {
        buffer[to] = buffer[from];
        ++to;
    }
    buffer[to] = '\0';
}

void insertText(const char* source, char* target, int32_t index) {
    const int32_t sourceLength = textLength(source);
    if (sourceLength == 0) {
        return;
    }
    const int32_t targetLength = textLength(target);
    if (index > targetLength) {
        index = targetLength;
    }
    // From the terminator down, so that no byte is overwritten before it moved.
    for (int32_t from = targetLength; from >= index; --from) {
        target[from + sourceLength] = target[from];
    }
    for (int32_t offset = 0; offset < sourceLength; ++offset) {
        target[index + offset] = source[offset];
    }
}
