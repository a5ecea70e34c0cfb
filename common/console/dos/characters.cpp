// The characters module for DOS, where text is never UTF-8: every byte of
// the code page is one character of one cell, and only a..z have an upper
// case. It stands in for common/text/unicode/characters.cpp and the Unicode
// tables behind it, and for cut_character.cpp, which would not fit a .COM
// file; every answer is the one for single-byte text, whatever the caller
// asks.
#include "characters.hpp"
#include "cut_character.hpp"

#include "text.hpp"

namespace characters {

Decoded decodeUtf8(const char* bytes, int32_t) { return {static_cast<uint8_t>(bytes[0]), 1, false}; }

int32_t sequenceLength(uint8_t) { return 1; }

int32_t encodeUtf8(uint32_t codePoint, char* target) {
    target[0] = static_cast<char>(codePoint);
    return 1;
}

int32_t cellWidth(uint32_t) { return 1; }

uint32_t upperCase(uint32_t codePoint) {
    return (codePoint >= 'a' && codePoint <= 'z') ? codePoint - ('a' - 'A') : codePoint;
}

int32_t upperCaseForm(const char* bytes, int32_t, bool, char* target) {
    target[0] = upperCaseLetter(bytes[0]);
    return 1;
}

int32_t shownForm(const char* bytes, int32_t, bool, char* target, int32_t& taken) {
    target[0] = bytes[0];
    taken = 1;
    return 1;
}

bool isControl(uint32_t codePoint) { return codePoint < ' ' || codePoint == 0x7F; }

int32_t clusterLength(const char*, int32_t, bool) { return 1; }

int32_t clusterWidth(const char*, int32_t, bool) { return 1; }

}  // namespace characters

namespace cutcharacter {

void dropCutCharacter(ShortText&, bool) {}

}  // namespace cutcharacter
