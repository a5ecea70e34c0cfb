/*
 * Checks how a text is split into keys, how a key is found in a list, written back as bytes and
 * folded to upper case. In UTF-8 a key is a whole character or a single invalid byte, otherwise it
 * is one byte, so the tests pass the encoding to each call. Tables of named cases drive the
 * splitting and the folding, and the helpers turn strings into the fixed-size text that the key
 * functions take.
 */
#include "key_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string str(const ShortText& text) { return std::string(text.text, text.length); }
// Passes the size along, so the length is not searched for in the text.
ShortText shortOf(const std::string& text) { return shortText(text.c_str(), static_cast<int32_t>(text.size())); }

// The list's entries as the bytes each takes.
std::vector<std::string> entries(const std::string& list, bool utf8) {
    std::vector<std::string> found;
    const ShortText keys = shortOf(list);
    for (int32_t index = 0; index < keys.length;) {
        // Gets the remaining length too, so that a character cut off at the end of the list is
        // seen as such.
        const keylist::Entry entry = keylist::entryAt(keys.text + index, keys.length - index, utf8);
        found.emplace_back(keys.text + index, static_cast<size_t>(entry.length));
        // An entry must be at least one byte long, or this loop would not end.
        index += entry.length;
    }
    return found;
}

KeyCode keyOf(const std::string& bytes, bool utf8) { return keylist::firstKey(shortOf(bytes), utf8); }

// The label becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
struct EntryCase {
    const char* label;
    std::string list;
    bool utf8;
    std::vector<std::string> entries;
};

class KeyListEntries : public ::testing::TestWithParam<EntryCase> {};

// Positions start at 1, hence the index position - 1.
TEST_P(KeyListEntries, SplitTheListIntoKeys) {
    const EntryCase& c = GetParam();
    EXPECT_EQ(entries(c.list, c.utf8), c.entries);
    // Every entry is found at its own position, and its bytes come back whole.
    for (size_t index = 0; index < c.entries.size(); ++index) {
        const KeyCode key = keyOf(c.entries[index], c.utf8);
        const int32_t position = keylist::positionOf(shortOf(c.list), key, c.utf8);
        EXPECT_EQ(c.entries[static_cast<size_t>(position - 1)], c.entries[index]);
        // Four bytes hold the longest UTF-8 character; the returned count marks the end, not a
        // terminator.
        char bytes[4];
        EXPECT_EQ(std::string(bytes, static_cast<size_t>(keylist::keyBytes(key, bytes, c.utf8))), c.entries[index]);
    }
}

// Literals such as "\xC3" "A" are split because A is a hexadecimal digit and would be read as part
// of the escape. In "cut_sequence" the first two bytes begin a three-byte character that B breaks
// off, so each becomes a key of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyListEntries,
    ::testing::Values(
        EntryCase{"ascii", "YN", true, {"Y", "N"}},
        EntryCase{"umlauts", "ÄÖÜ", true, {"Ä", "Ö", "Ü"}},
        EntryCase{"mixed_lengths", "a€😀ж", true, {"a", "€", "😀", "ж"}},
        // A byte that begins no character is a key of its own.
        EntryCase{"invalid_bytes", "\xC3" "A\xFF\x80", true, {"\xC3", "A", "\xFF", "\x80"}},
        EntryCase{"cut_sequence", "\xE2\x82" "B", true, {"\xE2", "\x82", "B"}},
        EntryCase{"single_bytes", "\xC4\xD6\xDC", false, {"\xC4", "\xD6", "\xDC"}},
        EntryCase{"utf8_bytes_in_single_byte_text", "Ä", false, {"\xC3", "\x84"}}),
    [](const ::testing::TestParamInfo<EntryCase>& param) { return std::string(param.param.label); });

// Ö stands second and fourth in the list and gives 2. The small ö gives 0, not found, because the
// search does not fold.
TEST(KeyList, PositionCountsKeysNotBytesAndTakesTheFirstOccurrence) {
    const ShortText keys = shortOf("ÄÖÜÖ");
    EXPECT_EQ(keylist::positionOf(keys, keyOf("Ä", true), true), 1);
    EXPECT_EQ(keylist::positionOf(keys, keyOf("Ö", true), true), 2);
    EXPECT_EQ(keylist::positionOf(keys, keyOf("Ü", true), true), 3);
    EXPECT_EQ(keylist::positionOf(keys, keyOf("ö", true), true), 0);
    // An invalid byte matches only itself, never the character of that number.
    EXPECT_EQ(keylist::positionOf(shortOf("\xC4" "Ä"), keyOf("Ä", true), true), 2);
    // Ä has the character number C4 in hexadecimal, so the byte of that value must have a
    // different key code.
    EXPECT_EQ(keylist::positionOf(shortOf("\xC4" "Ä"), keyOf("\xC4", true), true), 1);
    EXPECT_EQ(keylist::firstKey(shortOf(""), true), NoKey);
}

struct FoldCase {
    const char* label;
    std::string list;
    bool utf8;
    std::string folded;
};

class KeyListFold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(KeyListFold, FoldsEveryKey) {
    const FoldCase& c = GetParam();
    EXPECT_EQ(str(keylist::upperCase(shortOf(c.list), c.utf8)), c.folded);
}

// The limit is 255 bytes. ɐ takes two bytes and its upper case three: after 253 letters that makes
// 256 and the key stays, after 252 it makes 255 and is folded. At the front of 253 letters it
// stays too, since growing would push the last one out.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyListFold,
    ::testing::Values(
        FoldCase{"ascii", "yn1", true, "YN1"},
        FoldCase{"accents", "äöüéж", true, "ÄÖÜÉЖ"},
        FoldCase{"no_simple_mapping", "ß€", true, "ß€"},
        FoldCase{"shorter_upper_case", "ı", true, "I"},
        FoldCase{"longer_upper_case", "ɐ", true, "Ɐ"},
        FoldCase{"invalid_bytes_stay", "\xE4" "a", true, "\xE4" "A"},
        FoldCase{"single_bytes_a_to_z_only", "\xE4" "a\xFF", false, "\xE4" "A\xFF"},
        // An upper case that no longer fits leaves its key as it is.
        FoldCase{"longer_upper_case_at_the_end", std::string(253, 'x') + "ɐ", true, std::string(253, 'X') + "ɐ"},
        FoldCase{"longer_upper_case_that_fits", std::string(252, 'x') + "ɐ", true, std::string(252, 'X') + "Ɐ"},
        FoldCase{"room_kept_for_what_follows", "ɐ" + std::string(253, 'x'), true, "ɐ" + std::string(253, 'X')}),
    [](const ::testing::TestParamInfo<FoldCase>& param) { return std::string(param.param.label); });

TEST(KeyList, FoldsOneKey) {
    EXPECT_EQ(keylist::upperCase(keyOf("ö", true), true), keyOf("Ö", true));
    EXPECT_EQ(keylist::upperCase(keyOf("y", false), false), keyOf("Y", false));
    // In single-byte text only a to z have an upper case, so this byte comes back unchanged.
    EXPECT_EQ(keylist::upperCase(keyOf("\xF6", false), false), keyOf("\xF6", false));
    EXPECT_EQ(keylist::upperCase(NoKey, true), NoKey);
}

// The three bytes of € would make 256, so the text stays as it was; the two of é fill it to
// exactly 255.
TEST(KeyList, AppendsAKeyWholeOrNotAtAll) {
    ShortText text = shortOf(std::string(253, 'x'));
    keylist::appendKey(text, keyOf("€", true), true);
    EXPECT_EQ(str(text), std::string(253, 'x'));
    keylist::appendKey(text, keyOf("é", true), true);
    EXPECT_EQ(str(text), std::string(253, 'x') + "é");
}

}  // namespace
