/*
 * Runs truncateText on terminated texts from a table, each in a buffer whose unused bytes hold a
 * marker, and then on two bare arrays whose terminator is missing or lies past the cut. Lengths
 * below, at and above the text's own length are covered, as are zero and the empty text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text_buffer.hpp"

namespace {

// Room for every case, filled with a marker so that stray writes show.
constexpr size_t BufferSize = 32;
constexpr char Marker = '#';

struct Buffer {
    char bytes[BufferSize];
    explicit Buffer(const std::string& text) {
        std::memset(bytes, Marker, sizeof bytes);
        // The copy takes the terminator too, so text() stops there and runs on into the markers if
        // it is lost. A text may have at most 31 characters, since the size is not checked here.
        std::memcpy(bytes, text.c_str(), text.size() + 1);
    }
    std::string text() const { return bytes; }
};

struct TruncateCase {
    const char* text;
    int32_t length;
    const char* expected;
};

void PrintTo(const TruncateCase& c, std::ostream* out) { *out << '"' << c.text << "\" to " << c.length; }

class TruncateText : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateText, KeepsAtMostTheFirstCharacters) {
    const TruncateCase& c = GetParam();
    Buffer buffer(c.text);
    truncateText(buffer.bytes, c.length);
    EXPECT_EQ(buffer.text(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TruncateText,
                         ::testing::Values(TruncateCase{"abcdef", 3, "abc"}, TruncateCase{"abcdef", 6, "abcdef"},
                                           TruncateCase{"abcdef", 7, "abcdef"},
                                           TruncateCase{"abcdef", 20, "abcdef"},
                                           TruncateCase{"abcdef", 0, ""}, TruncateCase{"", 0, ""},
                                           TruncateCase{"", 5, ""}));

TEST(TruncateTextUnterminated, TerminatesBlanksThatHaveNoTerminator) {
    // One byte more than the length of 10, so index 10 has room for the terminator.
    char blanks[11];
    std::memset(blanks, ' ', sizeof blanks);
    truncateText(blanks, 10);
    EXPECT_EQ(std::string(blanks), std::string(10, ' '));
}

TEST(TruncateTextUnterminated, LooksNoFurtherThanTheLength) {
    // A terminator beyond `length` must not stop the cut.
    char bytes[] = {'a', 'b', 'c', 'd', '\0'};
    truncateText(bytes, 2);
    EXPECT_STREQ(bytes, "ab");
}

}  // namespace
