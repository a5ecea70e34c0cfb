/*
 * Checks the removal of a character that lost its last bytes when a text was cut to the 255 bytes
 * a ShortText holds. Each case stores its bytes, runs dropCutCharacter on the stored text and
 * compares what is left. Bytes go only if the text is full, is UTF-8 and ends in the valid
 * beginning of a longer sequence.
 */
#include "cut_character.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string str(const ShortText& text) { return std::string(text.text, text.length); }
ShortText shortOf(const std::string& text) { return shortText(text.c_str(), static_cast<int32_t>(text.size())); }

struct CutCase {
    const char* label;
    std::string text;
    bool utf8;
    std::string kept;
};

class CutCharacter : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutCharacter, DropsACharacterCutShortAtTheEndOfAFullText) {
    const CutCase& c = GetParam();
    ShortText text = shortOf(c.text);
    cutcharacter::dropCutCharacter(text, c.utf8);
    EXPECT_EQ(str(text), c.kept);
}

// Each filler leaves room for a tail that makes exactly 255 bytes: 252 + 3, 253 + 2 or 254 + 1. A
// tail of another length needs another filler, or the text is not full and nothing is dropped.
const std::string x252(252, 'x');
const std::string x253(253, 'x');
const std::string x254(254, 'x');

// After E0 the second byte must be at least A0, and after F4 at most 8F, so those two rows are
// real beginnings and are dropped. E0 80 and ED A0 can begin no character and stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutCharacter,
    ::testing::Values(
        CutCase{"one_byte_of_two", x254 + "\xC3", true, x254},
        CutCase{"two_bytes_of_three", x253 + "\xE2\x82", true, x253},
        CutCase{"three_bytes_of_four", x252 + "\xF0\x9F\x98", true, x252},
        CutCase{"lowest_second_bytes", x253 + "\xE0\xA0", true, x253},
        CutCase{"highest_second_bytes", x253 + "\xF4\x8F", true, x253},
        CutCase{"whole_character_at_the_end", x252 + "€", true, x252 + "€"},
        CutCase{"ascii", x254 + "y", true, x254 + "y"},
        // Bytes that no character begins with were there before the cut.
        CutCase{"no_lead_byte", x254 + "\xFF", true, x254 + "\xFF"},
        CutCase{"continuation_alone", x254 + "\x80", true, x254 + "\x80"},
        CutCase{"overlong_start", x253 + "\xE0\x80", true, x253 + "\xE0\x80"},
        CutCase{"surrogate_start", x253 + "\xED\xA0", true, x253 + "\xED\xA0"},
        CutCase{"not_full", "ab\xC3", true, "ab\xC3"},
        CutCase{"single_bytes", x254 + "\xC3", false, x254 + "\xC3"}),
    [](const ::testing::TestParamInfo<CutCase>& param) { return std::string(param.param.label); });

}  // namespace
