// Turns the bytes a terminal sends into the console's key bytes: a byte of its
// own, a whole UTF-8 character, or 0 and a PC scan code for keys that send an
// escape sequence. Whatever else a terminal sends (reports, mouse events,
// strings, sequences no key sends) is taken whole and gives nothing. Every
// key typed counts, in order: an ESC that begins no escape sequence is the
// Esc key, and Alt with a key, which terminals send as ESC and the key, is
// Esc and then that key. A pure function over bytes and a small state the
// caller keeps, so that it can be tested alone.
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
// control sequence too long to keep or cut by a pause, of a string (OSC, DCS,
// APC, PM, SOS) too long to keep, up to its terminator, or of a mouse report,
// however many reads it takes.
enum class Swallowing : uint8_t { Nothing, ControlSequence, String, MouseReport };

struct State {
    bool utf8;  // text is UTF-8: a character may take several bytes
    Swallowing swallowing;
    int32_t mouseBytesLeft;
    bool pasting;  // between the bracketed-paste markers
    pastefilter::State paste;
};

// A control sequence is kept for decoding up to this many bytes, a string up
// to LongestString while its end is awaited; the rest of a longer one is
// swallowed. A caller whose buffer holds at least LongestSequence bytes is
// never asked for more input.
constexpr int32_t LongestControlSequence = 32;
constexpr int32_t LongestString = 256;
constexpr int32_t LongestSequence = LongestString;

// Decodes the first key at the start of `bytes`. With `inputComplete` false, an
// incomplete escape sequence or UTF-8 character asks for more input; with it
// true (the short wait after the last byte has passed), the bytes are decided
// as they stand: a lone ESC is the Esc key, ESC [ or ESC O alone gives
// nothing, a control sequence cut later is swallowed up to its end when the
// rest comes, a string not yet ended was typed, and the lead byte of a cut
// character goes out alone.
//
// ESC before anything but [, O or a string introducer is the Esc key at once,
// and the bytes after it are keys of their own. A string (ESC and one of
// ] P _ ^ X) that ends in BEL or ESC backslash before input pauses is a
// terminal's and gives nothing; one that does not end so, or holds another
// control byte, was typed: Esc, then the introducer and the rest, as keys. A
// key sequence with Alt among its modifiers gives Esc and then the key
// without Alt, as terminals that send Alt as an ESC before the key do. A
// control byte inside a control sequence ends it and stays for the next key.
// Byte 127 becomes Backspace (8) and a line feed (Ctrl+J; the keypad's Enter
// in tmux) Enter (13), as does ESC O M, the keypad's Enter in application
// mode; a 0 byte (Ctrl+2, Ctrl+Space) becomes
// the extended key scan::CtrlTwo, since a bare 0 would take the next key for
// its scan code. A bracketed paste gives scan::PasteBegin, the pasted text as
// pastefilter makes it, and scan::PasteEnd, which is found whatever comes
// before it.
Decoded decodeKey(State& state, const uint8_t* bytes, int32_t count, bool inputComplete);

}  // namespace keydecoder
