// Turns the bytes a terminal sends into the console's key bytes: a byte of its
// own, a whole UTF-8 character, or 0 and a PC scan code for keys that send an
// escape sequence. Whatever else a terminal sends (reports, mouse events,
// strings, sequences no key sends, Alt with a key) is taken whole and gives
// nothing. A pure function over bytes and a small state the caller keeps, so
// that it can be tested alone.
#pragma once

#include <cstdint>

#include "paste_filter.hpp"

namespace keydecoder {

constexpr int32_t MostKeyBytes = 4;  // a UTF-8 character

struct Decoded {
    // Input bytes used. With no key bytes either, more input is needed first;
    // with key bytes, they come before the input (a space for a line break
    // held in a paste), and the caller asks again.
    int32_t consumed;
    int32_t keyCount;  // key bytes produced; 0 when the input gave nothing for the program
    uint8_t keyBytes[MostKeyBytes];
    // A cursor position report (ESC [ row ; column R) gives no key bytes but
    // its numbers, for a caller that asked for it.
    bool cursorReport;
    int32_t reportRow;
    int32_t reportColumn;
};

// What is left of input that is taken without being looked at: the rest of a
// control sequence too long to keep, of a string (OSC, DCS, APC, PM, SOS) up
// to its terminator, or of a mouse report, however many reads it takes.
enum class Swallowing : uint8_t { Nothing, ControlSequence, String, MouseReport };

struct State {
    bool utf8;  // text is UTF-8: a character may take several bytes
    Swallowing swallowing;
    int32_t mouseBytesLeft;
    bool pasting;  // between the bracketed-paste markers
    pastefilter::State paste;
    // The caller has asked the terminal where the cursor is and waits for the
    // answer: an ESC right before a cursor report is the Esc key typed ahead,
    // not Alt, since the report is no key. Otherwise the two together are
    // Alt with the key of that shape and give nothing.
    bool cursorReportDue;
};

// A control sequence is kept for decoding up to this many bytes; the rest of
// a longer one is swallowed. A caller whose buffer holds at least
// LongestSequence bytes is never asked for more input.
constexpr int32_t LongestControlSequence = 32;
constexpr int32_t LongestSequence = LongestControlSequence + 1;  // with Alt's ESC before it

// Decodes the first key at the start of `bytes`. With `inputComplete` false, an
// incomplete escape sequence or UTF-8 character asks for more input; with it
// true (the short wait after the last byte has passed), the bytes are decided
// as they stand: a lone ESC is the Esc key, ESC and one more byte is Alt with
// that key, a sequence cut later is swallowed up to its end when the rest
// comes, and the lead byte of a cut character goes out alone.
//
// Alt+key (ESC right before a key, its own sequence included) gives nothing;
// ESC before Ctrl+C gives nothing and leaves the Ctrl+C, which is never lost.
// A control byte inside a sequence or string ends it and stays for the next
// key. Byte 127 becomes Backspace (8); a 0 byte (Ctrl+2, Ctrl+Space) becomes
// the extended key scan::CtrlTwo, since a bare 0 would take the next key for
// its scan code. A bracketed paste gives scan::PasteBegin, the pasted text as
// pastefilter makes it, and scan::PasteEnd.
Decoded decodeKey(State& state, const uint8_t* bytes, int32_t count, bool inputComplete);

}  // namespace keydecoder
