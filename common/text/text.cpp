/*
 * Builds, compares and searches length-prefixed texts and NUL-terminated buffers. In a ShortText
 * the length alone tells which bytes count: no terminator is kept, so toTerminated makes the form
 * that needs one. Whatever fills a ShortText stops at ShortTextCapacity, which is also the largest
 * value its length byte can hold.
 */
#include "text.hpp"

int32_t textLength(const char* text) {
    int32_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

void copyText(char* target, int32_t capacity, const char* source) {
    if (capacity <= 0) {
        return;
    }
    int32_t index = 0;
    // One byte is held back for the terminator: with capacity 4, "abcdef" becomes "abc". Capacity
    // 1 gives an empty text.
    while (index < capacity - 1 && source[index] != '\0') {
        target[index] = source[index];
        ++index;
    }
    target[index] = '\0';
}

ShortText shortText(const char* chars, int32_t count) {
    ShortText result{};
    // Cut before the copy: a count of 300 would write past the array, and its length would wrap to
    // 44 in the byte.
    if (count > ShortTextCapacity) {
        count = ShortTextCapacity;
    }
    for (int32_t index = 0; index < count; ++index) {
        result.text[index] = chars[index];
    }
    // A negative count copied nothing above and gives an empty text.
    result.length = static_cast<uint8_t>(count < 0 ? 0 : count);
    return result;
}

ShortText shortText(const char* text) {
    int32_t count = 0;
    // The capacity is tested first, so no byte after the 255th is read.
    while (count < ShortTextCapacity && text[count] != '\0') {
        ++count;
    }
    return shortText(text, count);
}

void append(ShortText& target, char character) {
    if (target.length < ShortTextCapacity) {
        target.text[target.length] = character;
        ++target.length;
    }
}

void append(ShortText& target, const ShortText& tail) {
    for (int32_t index = 0; index < tail.length; ++index) {
        append(target, tail.text[index]);
    }
}

void append(ShortText& target, const char* tail) {
    for (int32_t index = 0; tail[index] != '\0' && target.length < ShortTextCapacity; ++index) {
        append(target, tail[index]);
    }
}

bool equals(const ShortText& text, const ShortText& other) {
    if (text.length != other.length) {
        return false;
    }
    for (int32_t index = 0; index < text.length; ++index) {
        if (text.text[index] != other.text[index]) {
            return false;
        }
    }
    return true;
}

bool equals(const ShortText& text, const char* other) {
    int32_t index = 0;
    for (; index < text.length; ++index) {
        // Stops at the terminator of `other` even when the text itself holds a NUL byte, so
        // nothing behind it is read.
        if (other[index] == '\0' || other[index] != text.text[index]) {
            return false;
        }
    }
    return other[index] == '\0';
}

int32_t positionOf(const ShortText& text, char character) {
    for (int32_t index = 0; index < text.length; ++index) {
        if (text.text[index] == character) {
            return index + 1;
        }
    }
    return 0;
}

const char* environmentEntryValue(const char* entry, const char* name) {
    int32_t index = 0;
    // An entry's name ends at its first "=": a name holding one names no entry.
    while (name[index] != '\0' && name[index] != '=' && entry[index] != '\0' &&
           upperCaseLetter(name[index]) == upperCaseLetter(entry[index])) {
        ++index;
    }
    // Both names must end together: "PATH" matches "Path=x" but not "PATHEXT=x", where an E stands
    // in place of the "=". An empty name would otherwise match an entry that begins with "=".
    if (index > 0 && name[index] == '\0' && entry[index] == '=') {
        return entry + index + 1;
    }
    return nullptr;
}

void wipeText(char* buffer, int32_t capacity) {
    volatile char* cell = buffer;
    for (int32_t index = 0; index < capacity; ++index) {
        cell[index] = '\0';
    }
}

void toTerminated(const ShortText& text, char* target) {
    for (int32_t index = 0; index < text.length; ++index) {
        target[index] = text.text[index];
    }
    target[text.length] = '\0';
}
