// The valid keys as characters. In UTF-8 text a key is one UTF-8 sequence,
// and a byte that starts no valid sequence is a key of its own; otherwise
// every byte is one key. The list itself stays the bytes it was given.
#pragma once

#include <cstdint>

#include "text.hpp"

// A key as one number: the code point of a UTF-8 character, the byte itself
// in single-byte text, or for a byte that starts no valid UTF-8 sequence
// that byte above every code point, so that it matches only itself.
using KeyCode = uint32_t;

constexpr KeyCode NoKey = 0;

namespace keylist {

struct Entry {
    KeyCode key;
    int32_t length;  // bytes it takes
};

// The key at the start of `bytes` (`count` > 0 bytes available).
Entry entryAt(const char* bytes, int32_t count, bool utf8);

// The first key of a text; NoKey for an empty one.
KeyCode firstKey(const ShortText& text, bool utf8);

// 1-based position of the key's first entry in the list, 0 when absent.
int32_t positionOf(const ShortText& keys, KeyCode key, bool utf8);

// The upper case of a key: the simple upper-case mapping in UTF-8, a..z to
// A..Z otherwise.
KeyCode upperCase(KeyCode key, bool utf8);

// The list with every entry in upper case. An entry whose upper case takes
// more bytes than the rest of the text has room for stays as it is.
ShortText upperCase(const ShortText& keys, bool utf8);

// Writes the key's bytes into `target` (room for 4) and returns how many.
int32_t keyBytes(KeyCode key, char* target, bool utf8);

// Appends the key's bytes when all of them fit; otherwise nothing.
void appendKey(ShortText& text, KeyCode key, bool utf8);

}  // namespace keylist
