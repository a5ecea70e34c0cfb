#include "key_list.hpp"

#include "characters.hpp"

namespace keylist {
namespace {

constexpr KeyCode InvalidByteBase = 0x110000;  // one past the last code point
constexpr uint8_t ByteMask = 0xFF;

// Continuation bytes that, put after a cut-short sequence, show whether
// anything could complete it: every lead byte takes one of the first three
// as its second byte (E0 and F0 ask for A0 and 90 at least, ED and F4 for
// 9F and 8F at most), and any continuation byte after that.
constexpr char SecondByteTries[] = {'\x80', '\x90', '\xA0'};
constexpr char LaterByte = '\x80';

// Whether the `count` bytes at `bytes` are the start of a UTF-8 character
// whose other bytes are missing.
bool beginsCharacter(const char* bytes, int32_t count) {
    char trial[characters::LongestSequence];
    for (char second : SecondByteTries) {
        for (int32_t index = 0; index < characters::LongestSequence; ++index) {
            trial[index] = index < count ? bytes[index] : (index == 1 ? second : LaterByte);
        }
        const characters::Decoded decoded = characters::decodeUtf8(trial, characters::LongestSequence);
        if (decoded.valid && decoded.length > count) {
            return true;
        }
        if (count > 1) {
            return false;  // the second byte is there already: no other try differs
        }
    }
    return false;
}

}  // namespace

Entry entryAt(const char* bytes, int32_t count, bool utf8) {
    const auto byte = static_cast<uint8_t>(bytes[0]);
    if (!utf8) {
        return Entry{byte, 1};
    }
    const characters::Decoded decoded = characters::decodeUtf8(bytes, count);
    if (!decoded.valid) {
        return Entry{InvalidByteBase + byte, 1};
    }
    return Entry{decoded.codePoint, decoded.length};
}

KeyCode firstKey(const ShortText& text, bool utf8) {
    return text.length > 0 ? entryAt(text.text, text.length, utf8).key : NoKey;
}

int32_t positionOf(const ShortText& keys, KeyCode key, bool utf8) {
    int32_t position = 1;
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
        appendKey(result, fits ? upperCase(entry.key, utf8) : entry.key, utf8);
    }
    return result;
}

int32_t keyBytes(KeyCode key, char* target, bool utf8) {
    if (!utf8 || key >= InvalidByteBase) {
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

ShortText withoutCutCharacter(const ShortText& text, bool utf8) {
    if (!utf8 || text.length < ShortTextCapacity) {
        return text;
    }
    // A character cut short leaves at most its first three bytes.
    for (int32_t kept = 1; kept < characters::LongestSequence && kept <= text.length; ++kept) {
        const int32_t start = text.length - kept;
        if (beginsCharacter(text.text + start, kept)) {
            return shortText(text.text, start);
        }
    }
    return text;
}

}  // namespace keylist
