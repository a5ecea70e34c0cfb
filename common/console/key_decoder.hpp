// Turns the bytes a terminal sends into the console's key bytes: a byte of its
// own, or 0 and a PC scan code for keys that send an escape sequence. A pure
// function over bytes, so that it can be tested alone.
#pragma once

#include <cstdint>

namespace keydecoder {

struct Decoded {
    int32_t consumed;     // input bytes used; 0 when more input is needed first
    int32_t keyCount;     // key bytes produced: 1, or 2 for an extended key
    uint8_t keyBytes[2];
};

// Decodes the first key at the start of `bytes`. With `inputComplete` false, an
// incomplete escape sequence asks for more input (consumed 0); with it true
// (the short wait after the last byte has passed), the bytes are decided as
// they stand: a lone ESC is the Esc key, a cut sequence an unknown key.
Decoded decodeKey(const uint8_t* bytes, int32_t count, bool inputComplete);

}  // namespace keydecoder
