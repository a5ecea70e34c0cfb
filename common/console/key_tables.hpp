// What each key sends on the terminals we know of, as tables the key decoder
// looks sequences up in.
#pragma once

#include <cstdint>

namespace keytables {

// How a sequence begins: CSI is ESC [, SS3 is ESC O, and the Linux console
// sends its F1..F5 as ESC [ [ and a letter.
enum class Introducer : uint8_t { Csi, Ss3, LinuxConsole };

// One key a terminal sends as an escape sequence. `number` is the first
// parameter of the "CSI number ~" forms and 1 for the forms that end in a
// letter. The three codes are the key alone, with Shift, and with Ctrl;
// scan::Unknown where the key has no code that a key map uses.
struct SequenceKey {
    Introducer introducer;
    uint8_t number;
    uint8_t final;
    uint8_t plain;
    uint8_t shifted;
    uint8_t ctrl;
};

// The key a sequence stands for; nullptr for a sequence no key sends.
const SequenceKey* findSequenceKey(Introducer introducer, int32_t number, uint8_t final);

// The character a key of the numeric keypad types in application mode, where
// it sends SS3 and `final`; 0 when no keypad key ends so.
uint8_t keypadCharacter(uint8_t final);

}  // namespace keytables
