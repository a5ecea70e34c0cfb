// UTF-8 sequences and the characters they form. The width and case answers
// come from character_properties.cpp, which the DOS build replaces by a
// single-byte one.
#include "characters.hpp"

#include "text.hpp"

namespace characters {

namespace {

constexpr uint32_t LastScalar = 0x10FFFF;
constexpr uint32_t FirstSurrogate = 0xD800;
constexpr uint32_t LastSurrogate = 0xDFFF;
constexpr uint32_t DeleteCode = 0x7F;
constexpr uint32_t FirstC1 = 0x80;
constexpr uint32_t LastC1 = 0x9F;
constexpr uint32_t FirstControlledByte = 0x20;
constexpr uint8_t FirstNonAsciiByte = 0x80;

// The cast keeps a byte from 0x80 up from being sign-extended where char is signed. The length of
// 1 lets a caller step over the byte and try again at the next one.
Decoded invalidByte(const char* bytes) { return {static_cast<uint8_t>(bytes[0]), 1, false}; }

}  // namespace

Decoded decodeUtf8(const char* bytes, int32_t count) {
    const uint32_t lead = static_cast<uint8_t>(bytes[0]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    const int32_t length = sequenceLength(static_cast<uint8_t>(lead));
    if (length == 0) {
        return invalidByte(bytes);
    }
    // The lead's payload bits, and the smallest code point that needs this
    // many bytes: below it the sequence is an overlong form.
    constexpr uint32_t LeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    constexpr uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    uint32_t codePoint = lead & LeadMask[length];
    const uint32_t smallest = Smallest[length];
    // Checked before the loop, which would otherwise read past the available bytes when a sequence
    // is cut short.
    if (count < length) {
        return invalidByte(bytes);
    }
    for (int32_t index = 1; index < length; ++index) {
        if (!isContinuation(static_cast<uint8_t>(bytes[index]))) {
            return invalidByte(bytes);
        }
        // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and then
        // 0x20AC.
        codePoint = (codePoint << 6) | (static_cast<uint8_t>(bytes[index]) & 0x3F);
    }
    // The byte patterns alone still let through E0 80 80 (0, overlong), ED A0 80 (0xD800, a
    // surrogate) and F4 90 80 80 (0x110000, past the last scalar).
    if (codePoint < smallest || codePoint > LastScalar || (codePoint >= FirstSurrogate && codePoint <= LastSurrogate)) {
        return invalidByte(bytes);
    }
    return {codePoint, length, true};
}

int32_t sequenceLength(uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    // C0 and C1 are left out because they could only begin overlong forms of ASCII, and the leads
    // from F5 up because they would pass 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The value is not checked: a surrogate would come out as three bytes that decodeUtf8 turns away.
// For 0x20AC the shifts give 2, 2 and 0x2C, written as E2 82 AC.
int32_t encodeUtf8(uint32_t codePoint, char* target) {
    if (codePoint < 0x80) {
        target[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        target[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        target[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        target[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        target[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        target[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    target[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    target[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    target[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    target[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

bool isControl(uint32_t codePoint) {
    return codePoint < FirstControlledByte || codePoint == DeleteCode || (codePoint >= FirstC1 && codePoint <= LastC1);
}

int32_t upperCaseForm(const char* bytes, int32_t count, bool utf8, char* target) {
    const Decoded decoded = decodeUtf8(bytes, count);
    // In single-byte text the decoded result is ignored, since two neighbouring code page bytes
    // may happen to form a valid sequence.
    if (!utf8 || !decoded.valid) {
        target[0] = upperCaseLetter(bytes[0]);
        return 1;
    }
    // The result may differ in length from the source: under the Unicode mapping U+0131, two
    // bytes, becomes the one-byte I. Callers must go by the returned length.
    return encodeUtf8(upperCase(decoded.codePoint), target);
}

int32_t shownForm(const char* bytes, int32_t count, bool utf8, char* target, int32_t& taken) {
    const Decoded decoded = decodeUtf8(bytes, count);
    // Counts source bytes, not written ones: for U+0085 `taken` is 2 while the replacement
    // character written takes 3. The caller finds the marks behind the code point by it.
    taken = utf8 ? decoded.length : 1;
    if (!utf8) {
        target[0] = bytes[0];
        return 1;
    }
    if (!decoded.valid || isControl(decoded.codePoint)) {
        return encodeUtf8(ReplacementCharacter, target);
    }
    int32_t length = 0;
    // The blank and a four-byte code point together fill the five bytes of LongestShownForm.
    if (cellWidth(decoded.codePoint) == 0) {
        target[length++] = ' ';
    }
    for (int32_t index = 0; index < decoded.length; ++index) {
        target[length++] = bytes[index];
    }
    return length;
}

// Joins marks to the first code point whatever that is, even a mark: "e" followed by U+0301 (CC
// 81) gives 1 + 2 = 3. It needs count > 0 and returns at least 1, so loops that advance by it come
// to an end.
int32_t clusterLength(const char* bytes, int32_t count, bool utf8) {
    if (!utf8) {
        return 1;
    }
    // ASCII, the common case, is one byte and no mark: no lookup for it.
    int32_t length = static_cast<uint8_t>(bytes[0]) < FirstNonAsciiByte ? 1 : decodeUtf8(bytes, count).length;
    while (length < count) {
        if (static_cast<uint8_t>(bytes[length]) < FirstNonAsciiByte) {
            break;
        }
        const Decoded next = decodeUtf8(bytes + length, count - length);
        // An invalid byte ends the cluster as a character with a cell does, and begins one of its
        // own.
        if (!next.valid || cellWidth(next.codePoint) != 0) {
            break;
        }
        length += next.length;
    }
    return length;
}

int32_t clusterWidth(const char* bytes, int32_t count, bool utf8) {
    if (!utf8) {
        return 1;
    }
    if (static_cast<uint8_t>(bytes[0]) < FirstNonAsciiByte) {
        return 1;  // below every mark and wide character
    }
    const Decoded first = decodeUtf8(bytes, count);
    // Only the first code point is measured. A mark with no base gives 0 here, which
    // characterCells in the line drawing raises to one cell.
    return first.valid ? cellWidth(first.codePoint) : 1;
}

}  // namespace characters
