// Plain texts shared by every module: the length-prefixed ShortText and a few
// helpers over NUL-terminated buffers. Freestanding: no library calls.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest text a ShortText holds; longer values are cut when stored.
constexpr int32_t ShortTextCapacity = 255;

struct ShortText {
    uint8_t length;
    char text[ShortTextCapacity];
};

// Length of a NUL-terminated text.
int32_t textLength(const char* text);

// Copies a NUL-terminated text into a buffer of `capacity` bytes, cutting it
// so that the terminator always fits.
void copyText(char* target, int32_t capacity, const char* source);

// A ShortText of the first 255 characters of a NUL-terminated text.
ShortText shortText(const char* text);

// A ShortText of the first `count` characters (at most 255) of `chars`.
ShortText shortText(const char* chars, int32_t count);

// Appends one character; a full text stays as it is.
void append(ShortText& target, char character);

// Appends as much of the tail as fits.
void append(ShortText& target, const ShortText& tail);
void append(ShortText& target, const char* tail);

// Exact comparison with a NUL-terminated text.
bool equals(const ShortText& text, const char* other);
bool equals(const ShortText& text, const ShortText& other);

// 1-based position of the first occurrence of `character`, 0 when absent.
int32_t positionOf(const ShortText& text, char character);

// Copies the text with a terminator into `target`, which holds at least
// ShortTextCapacity + 1 bytes.
void toTerminated(const ShortText& text, char* target);

// The value of an environment entry "NAME=value" whose NAME equals `name`,
// the case of a..z ignored; nullptr for any other entry. A name is never
// empty: an entry that begins with "=" has no name to match; nor does it hold
// "=", which ends the name of every entry.
const char* environmentEntryValue(const char* entry, const char* name);

// Overwrites a buffer that may have held a secret. The writes are volatile so
// that the compiler keeps them although nothing reads the buffer afterwards.
void wipeText(char* buffer, int32_t capacity);

// a..z to A..Z; every other byte is left alone.
constexpr char upperCaseLetter(char character) {
    return (character >= 'a' && character <= 'z') ? static_cast<char>(character - ('a' - 'A')) : character;
}
