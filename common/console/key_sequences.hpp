// What a complete escape sequence stands for: its numeric parameters, and the
// key it names with the modifiers applied, from the tables of key_tables.
#pragma once

#include <cstdint>

#include "key_tables.hpp"

namespace keysequences {

constexpr int32_t MostParameters = 2;
constexpr uint8_t KeyNumberFinal = '~';  // CSI number ~, and the key's number first

// What sequencePress gives for a sequence that no key the programs see
// sends; no scan code is 0.
constexpr uint8_t NotAKey = 0;

// The numeric parameters of a sequence; an empty field counts as 0.
struct Parameters {
    bool valid;  // only digits and separators, and no more fields than a key uses
    int32_t count;
    int32_t values[MostParameters];
    bool empty[MostParameters];
};

Parameters readParameters(const uint8_t* bytes, int32_t count);

// A key that a sequence stands for, with Alt held or not.
struct SequencePress {
    uint8_t scanCode;  // NotAKey for none
    bool alt;
};

// The key of a complete sequence given its parameter bytes and final byte;
// NotAKey for anything not in the tables.
SequencePress sequencePress(keytables::Introducer introducer, const uint8_t* parameterBytes,
                            int32_t parameterCount, uint8_t final);

// rxvt's Shift forms end in $, which is otherwise an intermediate byte: it is
// final right after a plain key number (bytes[start] up to bytes[index]).
bool isRxvtShiftEnd(const uint8_t* bytes, int32_t start, int32_t index);

}  // namespace keysequences
