// What becomes of pasted text: the characters between the terminal's
// bracketed-paste markers are typed as they are, except that a tab or a line
// break (CR, LF or CR LF) becomes one space, line breaks at the end are
// dropped, and other control characters are dropped. Nothing pasted can
// confirm a line or act as an editing key.
#pragma once

#include <cstdint>

namespace pastefilter {

struct State {
    int32_t heldBreaks;        // line breaks not yet known to lie inside the text
    bool afterCarriageReturn;  // an LF now completes a CR LF
};

enum class Action : uint8_t {
    Type,       // the character is typed as it is
    Space,      // the character is typed as one space
    Drop,       // the character is taken and gives nothing
    HeldSpace,  // type a space for a held line break, then offer the character again
    Interrupt,  // Ctrl+C: the paste ends here and the byte reaches the program as typed
};

// Starts a paste.
void begin(State& state);

// Decides on the next pasted character: `length` bytes at `bytes`, one byte
// or one whole UTF-8 sequence (`utf8` tells which kind of text it is).
Action take(State& state, const uint8_t* bytes, int32_t length, bool utf8);

// Ends the paste: the line breaks still held were at its end.
void finish(State& state);

}  // namespace pastefilter
