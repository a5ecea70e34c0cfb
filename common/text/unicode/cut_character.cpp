#include "cut_character.hpp"

#include "characters.hpp"

namespace cutcharacter {
namespace {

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

void dropCutCharacter(ShortText& text, bool utf8) {
    if (!utf8 || text.length < ShortTextCapacity) {
        return;
    }
    // A character cut short leaves at most its first three bytes.
    for (int32_t kept = 1; kept < characters::LongestSequence && kept <= text.length; ++kept) {
        const int32_t start = text.length - kept;
        if (beginsCharacter(text.text + start, kept)) {
            text.length = static_cast<uint8_t>(start);
            return;
        }
    }
}

}  // namespace cutcharacter
