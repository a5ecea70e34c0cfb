// Console key events turned into the console's key bytes, between the
// Windows console files. Windows files only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

#include "characters.hpp"

namespace console::windows {

// What one key press gives: no byte, one byte, the bytes of one character
// (a UTF-8 sequence, or a character of a multi-byte code page), or 0 and a
// scan code.
struct KeyBytes {
    int32_t count;
    uint8_t bytes[characters::LongestSequence];
};

// The bytes of one key event. A character beyond the basic plane comes as
// two events, a high and a low surrogate: the first gives nothing and waits
// in here for the second.
KeyBytes decodeKeyEvent(const KEY_EVENT_RECORD& event);

}  // namespace console::windows
