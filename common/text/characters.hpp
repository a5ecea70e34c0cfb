// Characters in text: how many bytes one takes, how many screen cells it
// covers, and its upper-case form. Two ways of reading bytes: UTF-8, where a
// character is one UTF-8 sequence, and single bytes (a code page), where every
// byte is one character of one cell. Freestanding: no library calls; the
// width and case tables are generated from the Unicode data.
#pragma once

#include <cstdint>

namespace characters {

constexpr uint32_t ReplacementCharacter = 0xFFFD;
constexpr int32_t LongestSequence = 4;  // bytes of the longest UTF-8 sequence

struct Decoded {
    uint32_t codePoint;  // for an invalid byte: the byte itself
    int32_t length;      // bytes taken: 1..4; always 1 for an invalid byte
    bool valid;          // false: a byte that starts no valid sequence here
};

// The character at the start of `bytes` (`count` > 0 bytes available). Bytes
// that do not form a valid, shortest-form UTF-8 sequence of a scalar value
// give one invalid character of one byte.
Decoded decodeUtf8(const char* bytes, int32_t count);

// Bytes of the UTF-8 sequence that `lead` begins when it is valid; 0 for a
// byte that begins none (a continuation byte, C0, C1, F5..FF). ASCII: 1.
int32_t sequenceLength(uint8_t lead);

// Whether a byte continues a UTF-8 sequence (10xxxxxx).
constexpr bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Writes the UTF-8 form of a scalar value into `target` (room for 4 bytes)
// and returns its length.
int32_t encodeUtf8(uint32_t codePoint, char* target);

// Screen cells of a code point as terminals give them: 2 for East Asian wide
// and fullwidth characters and wide emoji, 0 for combining marks and other
// zero-width characters, 1 for everything else (ambiguous width included).
int32_t cellWidth(uint32_t codePoint);

// The simple one-to-one upper-case mapping; the code point itself when there
// is none.
uint32_t upperCase(uint32_t codePoint);

// The upper-case form of one character (`count` bytes: one code point, or
// one byte that is none) into `target` (room for 4 bytes); returns its
// length. In UTF-8 by the simple mapping; in single-byte text, and for an
// invalid byte, only a..z change.
int32_t upperCaseForm(const char* bytes, int32_t count, bool utf8, char* target);

// What to write for the first code point of a character so that the
// terminal shows it in its cells (the marks after it are written as they
// are): the code point itself; the replacement character U+FFFD for an
// invalid byte or a control character, which must not reach a terminal; a
// blank and the code point for a zero-width one, which would otherwise join
// whatever stands before it. In single-byte text the byte itself. Writes into
// `target` (room for 5 bytes), returns the length written and sets `taken`
// to the bytes of the code point.
int32_t shownForm(const char* bytes, int32_t count, bool utf8, char* target, int32_t& taken);
constexpr int32_t LongestShownForm = LongestSequence + 1;

// C0 controls, DEL and the C1 controls U+0080..U+009F. Ask only for a valid
// character: an invalid byte's code point is the byte, not a character.
bool isControl(uint32_t codePoint);

// Bytes of the character at the start of `bytes` with the combining marks
// (every valid zero-width character) that follow it, which belong to it; 1 in
// single-byte text. An invalid byte takes the marks behind it too, as the
// screen joins them to whatever it shows for the byte.
int32_t clusterLength(const char* bytes, int32_t count, bool utf8);

// Cells of that character (its marks take none); 1 in single-byte text, and
// 1 for an invalid byte.
int32_t clusterWidth(const char* bytes, int32_t count, bool utf8);

}  // namespace characters
