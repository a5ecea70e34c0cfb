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

// An escape sequence that runs this long without its final byte is given up
// as an unknown key, even while more input may come. A caller whose buffer
// holds at least this many bytes therefore never waits on a full buffer.
constexpr int32_t LongestSequence = 32;

// Decodes the first key at the start of `bytes`. With `inputComplete` false, an
// incomplete escape sequence asks for more input (consumed 0); with it true
// (the short wait after the last byte has passed), the bytes are decided as
// they stand: a lone ESC is the Esc key, a cut sequence an unknown key.
//
// A sequence that is not known is consumed whole and gives 0 and
// scan::Unknown, so its bytes never arrive as typed characters. Alt+key (ESC
// and a printable byte) is an unknown extended key too. ESC before a control
// byte, another ESC or a byte above 126 is a lone Esc, so that Ctrl+C right
// after Esc is never lost. Byte 127 becomes Backspace (8); a 0 byte
// (Ctrl+2, Ctrl+Space) becomes the extended key scan::CtrlTwo, since a bare 0
// would take the next key for its scan code.
Decoded decodeKey(const uint8_t* bytes, int32_t count, bool inputComplete);

}  // namespace keydecoder
