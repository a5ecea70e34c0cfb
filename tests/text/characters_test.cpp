/*
 * Checks how text bytes become code points, terminal cells, capitals and displayable bytes.
 * Decoding is the ground for the rest: an invalid byte is taken alone, and the form and cluster
 * tests expect the same one-byte step. Functions with a utf8 flag treat every byte as a character
 * of its own when it is false. Most tests walk a table of inputs and expected results, so a new
 * case is usually one more row.
 */
#include <gtest/gtest.h>

#include <string>

#include "unicode/character_tables.hpp"
#include "characters.hpp"

namespace {

using characters::Decoded;

Decoded decode(const std::string& bytes) {
    return characters::decodeUtf8(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// An invalid sequence is expected to give its first byte as codePoint, with length 1 and valid
// false. The bytes are a std::string because the Nul case holds a zero byte, which a C string
// would take as its end.
struct DecodeCase {
    const char* name;
    std::string bytes;
    uint32_t codePoint;
    int32_t length;
    bool valid;
};

class DecodeUtf8 : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8, TakesOneSequenceOrOneInvalidByte) {
    const DecodeCase& c = GetParam();
    const Decoded decoded = decode(c.bytes);
    EXPECT_EQ(decoded.codePoint, c.codePoint);
    EXPECT_EQ(decoded.length, c.length);
    EXPECT_EQ(decoded.valid, c.valid);
}

// E4 B8 AD gives 4, 38 and 2D in hex as payload bits, together 4E2D. Among the invalid rows, C0 AF
// would be an overlong 2F, ED A0 80 the surrogate D800 and F4 90 80 80 the value 110000, one past
// the last scalar. Taking just one byte matters in the last row: after E4 the decoder can go on
// with C3 A9, a whole character. A hex escape swallows every hex digit behind it, so the letter
// following one here is x.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8,
    testing::Values(DecodeCase{"Ascii", "a", 'a', 1, true}, DecodeCase{"Nul", std::string(1, '\0'), 0, 1, true},
                    DecodeCase{"TwoBytes", "\xC3\xA9x", 0xE9, 2, true},
                    DecodeCase{"ThreeBytes", "\xE4\xB8\xAD", 0x4E2D, 3, true},
                    DecodeCase{"FourBytes", "\xF0\x9F\x98\x80", 0x1F600, 4, true},
                    DecodeCase{"LastScalar", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
                    DecodeCase{"LoneContinuation", "\x80", 0x80, 1, false},
                    DecodeCase{"OverlongTwo", "\xC0\xAF", 0xC0, 1, false},
                    DecodeCase{"OverlongC1", "\xC1\xBF", 0xC1, 1, false},
                    DecodeCase{"OverlongThree", "\xE0\x80\xAF", 0xE0, 1, false},
                    DecodeCase{"OverlongFour", "\xF0\x8F\xBF\xBF", 0xF0, 1, false},
                    DecodeCase{"Surrogate", "\xED\xA0\x80", 0xED, 1, false},
                    DecodeCase{"BeyondLastScalar", "\xF4\x90\x80\x80", 0xF4, 1, false},
                    DecodeCase{"LeadF5", "\xF5\x80\x80\x80", 0xF5, 1, false},
                    DecodeCase{"LeadFF", "\xFF", 0xFF, 1, false},
                    DecodeCase{"CutShort", "\xE4\xB8", 0xE4, 1, false},
                    DecodeCase{"NoContinuation", "\xC3x", 0xC3, 1, false},
                    DecodeCase{"SecondLeadInsteadOfContinuation", "\xE4\xC3\xA9", 0xE4, 1, false}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return std::string(param.param.name); });

// The second byte is there in memory, but the count of 1 excludes it, so the sequence must be
// judged as cut short.
TEST(DecodeUtf8, StopsAtTheCountGiven) {
    const std::string bytes = "\xC3\xA9";
    EXPECT_FALSE(characters::decodeUtf8(bytes.data(), 1).valid);
}

TEST(EncodeUtf8, GivesBackWhatDecodes) {
    // The values sit on both sides of each change in length: 7F and 80 for one and two bytes, 7FF
    // and 800 for two and three, FFFF and 10000 for three and four. Surrogates are left out, since
    // decoding refuses them.
    for (const uint32_t codePoint : {0x0u, 0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        char bytes[characters::LongestSequence] = {};
        const int32_t length = characters::encodeUtf8(codePoint, bytes);
        const Decoded decoded = characters::decodeUtf8(bytes, length);
        EXPECT_TRUE(decoded.valid) << codePoint;
        EXPECT_EQ(decoded.codePoint, codePoint);
        EXPECT_EQ(decoded.length, length);
    }
}

struct WidthCase {
    uint32_t codePoint;
    int32_t cells;
};

// A code point takes 0, 1 or 2 cells, and 1 is the answer for whatever is neither zero-width nor
// wide, unassigned values included. Where both could apply, zero wins: 3099 lies among the wide
// kana and still takes no cell.
TEST(CellWidth, AsTerminalsGiveIt) {
    const WidthCase cases[] = {
        {'a', 1},      {0xE9, 1},     {0xAD, 1},      // soft hyphen: shown
        {0x0301, 0},   {0x0488, 0},                   // combining acute (Mn), enclosing mark (Me)
        {0x200B, 0},   {0x200D, 0},   {0xFE0F, 0},    // zero-width space, joiner, variation selector
        {0xFEFF, 0},   {0x1160, 0},   {0x11FF, 0},    // byte order mark; Hangul medial vowel, final consonant
        {0xD7B0, 0},   {0x1100, 2},   {0x115F, 2},    // Hangul initial consonants are wide
        {0x4E2D, 2},   {0xAC00, 2},   {0x3042, 2},    // CJK, Hangul syllable, hiragana
        {0xFF21, 2},   {0x3000, 2},   {0x1F600, 2},   // fullwidth A, ideographic space, emoji
        {0x3099, 0},                                  // a wide combining mark still combines
        {0x9FFF, 2},   {0x3FFFD, 2},  {0x20000, 2},   // unassigned in wide blocks
        {0xFF61, 1},   {0x00B1, 1},   {0x2500, 1},    // halfwidth katakana, ambiguous ones narrow
        {0x0378, 1},   {0xE000, 1},   {0x10FFFF, 1},  // unassigned, private use
        {0x263A, 1},                                  // an emoji that is narrow without a selector
    };
    for (const WidthCase& c : cases) {
        EXPECT_EQ(characters::cellWidth(c.codePoint), c.cells) << std::hex << c.codePoint;
    }
}

// A character without a single-character capital comes back unchanged, as do capitals and digits.
// The result can lie far from its source: FF becomes 178, outside Latin-1, and B5 becomes the
// Greek capital 39C.
TEST(UpperCase, SimpleOneToOneMapping) {
    const uint32_t cases[][2] = {
        {'a', 'A'},       {'z', 'Z'},       {'A', 'A'},       {'1', '1'},
        {0xE4, 0xC4},     {0xE9, 0xC9},     {0xFF, 0x178},    {0xDF, 0xDF},    // ß has no one-to-one form
        {0x101, 0x100},   {0x100, 0x100},   {0x17E, 0x17D},   {0x131, 'I'},    // dotless i
        {0x436, 0x416},   {0x3C9, 0x3A9},   {0x3C2, 0x3A3},   {0x1F00, 0x1F08},  // ж, ω, final σ, Greek extended
        {0xFF41, 0xFF21}, {0x10428, 0x10400}, {0x4E2D, 0x4E2D}, {0xB5, 0x39C},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(characters::upperCase(c[0]), c[1]) << std::hex << c[0];
    }
}

TEST(UpperCaseForm, OneCharacterAsBytes) {
    struct Case {
        std::string bytes;
        bool utf8;
        std::string folded;
    };
    const Case cases[] = {
        {"a", true, "A"},           {"\xC3\xA4", true, "\xC3\x84"},      // ä
        {"\xC9\x90", true, "\xE2\xB1\xAF"},                         // ɐ grows to three bytes
        {"\xC4\xB1", true, "I"},                                    // ı shrinks to one
        {"\xFF", true, "\xFF"},      {"\xE4", false, "\xE4"},        // invalid; single bytes: a..z only
        {"z", false, "Z"},
    };
    for (const Case& c : cases) {
        // Sized for the longest sequence and not for the source, because folding can change the
        // byte count: C9 90 has two bytes and its capital E2 B1 AF three. The returned length
        // tells how much of the target is filled.
        char target[characters::LongestSequence] = {};
        const int32_t length =
            characters::upperCaseForm(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.utf8, target);
        EXPECT_EQ(std::string(target, static_cast<size_t>(length)), c.folded) << c.bytes;
    }
}

// The returned length counts bytes written and taken counts bytes read, and the two differ: 7F
// reads one byte and writes the three of the replacement character U+FFFD, while a lone CC 81
// reads two and writes three, a space being put before it. A base is taken without its marks, so a
// caller passes those on itself; handing them to shownForm again would add the space. With utf8
// false even FF and 7F pass unchanged.
TEST(ShownForm, WhatTheTerminalIsGiven) {
    struct Case {
        std::string bytes;
        bool utf8;
        std::string shown;
        int32_t taken;
    };
    const Case cases[] = {
        {"a", true, "a", 1},
        {"\xE4\xB8\xAD\xCC\x81", true, "\xE4\xB8\xAD", 3},        // the marks follow as they are
        {"\xFF", true, "\xEF\xBF\xBD", 1},                         // invalid
        {"\xC2\x9B", true, "\xEF\xBF\xBD", 2},                     // C1 control
        {"\x7F", true, "\xEF\xBF\xBD", 1},
        {"\xCC\x81", true, " \xCC\x81", 2},                         // a mark without its base
        {"\xFF", false, "\xFF", 1},
        {"\x7F", false, "\x7F", 1},
    };
    for (const Case& c : cases) {
        char target[characters::LongestShownForm] = {};
        int32_t taken = 0;
        const int32_t length =
            characters::shownForm(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.utf8, target, taken);
        EXPECT_EQ(std::string(target, static_cast<size_t>(length)), c.shown) << c.bytes;
        EXPECT_EQ(taken, c.taken) << c.bytes;
    }
}

TEST(CharacterTables, SortedAndApart) {
    const struct {
        const characters::tables::CodeRange* ranges;
        int32_t count;
    } tables[] = {{characters::tables::ZeroWidth, characters::tables::ZeroWidthCount},
                  {characters::tables::Wide, characters::tables::WideCount}};
    for (const auto& table : tables) {
        for (int32_t index = 0; index < table.count; ++index) {
            EXPECT_LE(table.ranges[index].first, table.ranges[index].last);
            if (index > 0) {
                // Ranges include both ends, and the + 1 demands a gap between them: 10..1F
                // followed by 20..2F fails here and has to be written as one range. The upper-case
                // ranges below may touch, but not overlap.
                EXPECT_GT(table.ranges[index].first, table.ranges[index - 1].last + 1);
            }
        }
    }
    for (int32_t index = 1; index < characters::tables::UpperCaseCount; ++index) {
        EXPECT_GT(characters::tables::UpperCase[index].first, characters::tables::UpperCase[index - 1].last);
    }
}

// Tests the edges of both control blocks: 1F is in and the space after it out, 7F to 9F is in and
// A0 out. The zero-width space 200B is invisible, yet no control.
TEST(IsControl, C0DeleteAndC1) {
    for (uint32_t codePoint = 0; codePoint < 0x20; ++codePoint) {
        EXPECT_TRUE(characters::isControl(codePoint));
    }
    EXPECT_TRUE(characters::isControl(0x7F));
    EXPECT_TRUE(characters::isControl(0x80));
    EXPECT_TRUE(characters::isControl(0x9F));
    EXPECT_FALSE(characters::isControl(' '));
    EXPECT_FALSE(characters::isControl('~'));
    EXPECT_FALSE(characters::isControl(0xA0));
    EXPECT_FALSE(characters::isControl(0x200B));
}

struct ClusterCase {
    const char* name;
    std::string bytes;
    int32_t length;  // in UTF-8
    int32_t cells;
};

class Cluster : public testing::TestWithParam<ClusterCase> {};

// Each case is measured twice. With utf8 false the same bytes must give one byte and one cell,
// whatever they would form as UTF-8.
TEST_P(Cluster, BaseWithItsMarks) {
    const ClusterCase& c = GetParam();
    const int32_t count = static_cast<int32_t>(c.bytes.size());
    EXPECT_EQ(characters::clusterLength(c.bytes.data(), count, true), c.length);
    EXPECT_EQ(characters::clusterWidth(c.bytes.data(), count, true), c.cells);
    EXPECT_EQ(characters::clusterLength(c.bytes.data(), count, false), 1);
    EXPECT_EQ(characters::clusterWidth(c.bytes.data(), count, false), 1);
}

// The length covers the base and all zero-width characters behind it, and the width is that of the
// base. HangulJamo is 1100, 1161 and 11A8, three bytes each, so 9 bytes in 2 + 0 + 0 cells. An
// invalid byte can be a base of one cell but never a mark: in MarkCutShort the final CC stays
// outside, leaving 1 + 2 = 3 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cluster,
    testing::Values(ClusterCase{"Ascii", "ab", 1, 1}, ClusterCase{"Accented", "\xC3\xA9x", 2, 1},
                    ClusterCase{"BaseAndMark", "e\xCC\x81x", 3, 1},
                    ClusterCase{"BaseAndTwoMarks", "e\xCC\x81\xCC\xA3x", 5, 1},
                    ClusterCase{"WideAndMark", "\xE4\xB8\xAD\xCC\x81", 5, 2},
                    ClusterCase{"WideAlone", "\xE4\xB8\xAD\xE4\xB8\xAD", 3, 2},
                    ClusterCase{"HangulJamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 9, 2},
                    ClusterCase{"MarkWithoutBase", "\xCC\x81x", 2, 0},
                    ClusterCase{"InvalidByte", "\xFFx", 1, 1},
                    ClusterCase{"InvalidByteTakesMarks", "\xFF\xCC\x81x", 3, 1},
                    ClusterCase{"InvalidByteIsNoMark", "e\xCC", 1, 1},
                    ClusterCase{"MarkCutShort", "e\xCC\x81\xCC", 3, 1}),
    [](const testing::TestParamInfo<ClusterCase>& param) { return std::string(param.param.name); });

}  // namespace
