/*
 * Reads a byte string as a row of keys and turns keys back into bytes. Both loops over a list step
 * by the length entryAt reports, so they never land inside a character. keyBytes is the reverse of
 * entryAt, and appendKey builds on it.
 */
#include "key_list.hpp"

#include "characters.hpp"

namespace keylist {
namespace {

constexpr KeyCode InvalidByteBase = 0x110000;  // one past the last code point
constexpr uint8_t ByteMask = 0xFF;

}  // namespace

Entry entryAt(const char* bytes, int32_t count, bool utf8) {
    const auto byte = static_cast<uint8_t>(bytes[0]);
    if (!utf8) {
        return Entry{byte, 1};
    }
    const characters::Decoded decoded = characters::decodeUtf8(bytes, count);
    if (!decoded.valid) {
        // A stray byte 0xE9 becomes 0x1100E9, while the character U+00E9 is key 0xE9, so the two
        // never match.
        return Entry{InvalidByteBase + byte, 1};
    }
    return Entry{decoded.codePoint, decoded.length};
}

KeyCode firstKey(const ShortText& text, bool utf8) {
    return text.length > 0 ? entryAt(text.text, text.length, utf8).key : NoKey;
}

int32_t positionOf(const ShortText& keys, KeyCode key, bool utf8) {
    int32_t position = 1;
    // Position counts keys, not bytes: behind a three-byte first key, the second key starts at
    // index 3 but has position 2.
    for (int32_t index = 0; index < keys.length; ++position) {
        const Entry entry = entryAt(keys.text + index, keys.length - index, utf8);
        if (entry.key == key) {
            return position;
        }
        index += entry.length;
    }
    return 0;
}

KeyCode upperCase(KeyCode key, bool utf8) {
    if (!utf8) {
        return static_cast<uint8_t>(upperCaseLetter(static_cast<char>(key)));
    }
    return key >= InvalidByteBase ? key : characters::upperCase(key);
}

ShortText upperCase(const ShortText& keys, bool utf8) {
    ShortText result{};
    for (int32_t index = 0; index < keys.length;) {
        const Entry entry = entryAt(keys.text + index, keys.length - index, utf8);
        index += entry.length;
        char folded[characters::LongestSequence];
        const int32_t length = keyBytes(upperCase(entry.key, utf8), folded, utf8);
        // What is still to come must keep its room.
        const bool fits = result.length + length + (keys.length - index) <= ShortTextCapacity;
        // The result plus the bytes still to read stays within the capacity, so the entry as given
        // has room and later positions do not shift.
        appendKey(result, fits ? upperCase(entry.key, utf8) : entry.key, utf8);
    }
    return result;
}

int32_t keyBytes(KeyCode key, char* target, bool utf8) {
    if (!utf8 || key >= InvalidByteBase) {
        // The mask takes the base off again: 0x1100E9 gives 0xE9.
        target[0] = static_cast<char>(key & ByteMask);
        return 1;
    }
    return characters::encodeUtf8(key, target);
}

void appendKey(ShortText& text, KeyCode key, bool utf8) {
    char bytes[characters::LongestSequence];
    const int32_t length = keyBytes(key, bytes, utf8);
    if (text.length + length > ShortTextCapacity) {
        return;
    }
    for (int32_t index = 0; index < length; ++index) {
        append(text, bytes[index]);
    }
}

}  // namespace keylist
