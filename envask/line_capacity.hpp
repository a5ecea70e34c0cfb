// The size of envask's value buffers: the input line, the loaded value and
// the variable's name.
#pragma once

#include <cstdint>

// 2048 bytes and the terminator. In single-byte text a byte is a character;
// in UTF-8 a character may take several.
constexpr int32_t LineCapacity = 2049;

// The longest text the editor accepts; the -l argument must lie in 1..this.
constexpr int32_t InputLengthLimit = 2040;
