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
