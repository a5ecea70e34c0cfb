#include <gtest/gtest.h>

#include <algorithm>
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
        std::memcpy(bytes, text.c_str(), text.size() + 1);
    }
    std::string text() const { return bytes; }
};

struct DeleteCase {
    const char* text;
    int32_t start;
    int32_t count;
    const char* expected;
};

// Test names show the case instead of its raw bytes.
void PrintTo(const DeleteCase& c, std::ostream* out) {
    *out << '"' << c.text << "\" from " << c.start << " count " << c.count;
}

class DeleteText : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteText, RemovesTheRangeWithinTheText) {
    const DeleteCase& c = GetParam();
    Buffer buffer(c.text);
    deleteText(buffer.bytes, c.start, c.count);
    EXPECT_EQ(buffer.text(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteText,
                         ::testing::Values(DeleteCase{"abcdef", 1, 2, "adef"},
                                           DeleteCase{"abcdef", 0, 1, "bcdef"},
                                           DeleteCase{"abcdef", 5, 1, "abcde"},
                                           DeleteCase{"abcdef", 0, 6, ""},
                                           DeleteCase{"abcdef", 4, 5, "abcd"},   // runs past the end: cut there
                                           DeleteCase{"abcdef", 4, 2, "abcd"},   // ends exactly at the end
                                           DeleteCase{"abcdef", 6, 1, "abcdef"}, // start at the end
                                           DeleteCase{"abcdef", 20, 3, "abcdef"},
                                           DeleteCase{"abcdef", 2, 0, "abcdef"},
                                           DeleteCase{"abcdef", 0, 0, "abcdef"},
                                           DeleteCase{"", 0, 0, ""},
                                           DeleteCase{"", 0, 5, ""},
                                           DeleteCase{"", 3, 1, ""}));

struct InsertCase {
    const char* source;
    const char* target;
    int32_t index;
    const char* expected;
};

void PrintTo(const InsertCase& c, std::ostream* out) {
    *out << '"' << c.source << "\" into \"" << c.target << "\" at " << c.index;
}

class InsertText : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertText, PutsTheSourceInFrontOfTheIndex) {
    const InsertCase& c = GetParam();
    Buffer buffer(c.target);
    insertText(c.source, buffer.bytes, c.index);
    EXPECT_EQ(buffer.text(), c.expected);
    // Nothing beyond the new terminator is touched.
    const size_t end = std::strlen(c.expected) + 1;
    for (size_t index = std::max(end, std::strlen(c.target) + 1); index < BufferSize; ++index) {
        EXPECT_EQ(buffer.bytes[index], Marker) << "byte " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InsertText,
                         ::testing::Values(InsertCase{"X", "abc", 0, "Xabc"},
                                           InsertCase{"X", "abc", 1, "aXbc"},
                                           InsertCase{"X", "abc", 3, "abcX"},
                                           InsertCase{"X", "abc", 10, "abcX"},  // past the end appends
                                           InsertCase{"", "abc", 1, "abc"},
                                           InsertCase{"XYZ", "abcdef", 2, "abXYZcdef"},  // moves a longer tail
                                           InsertCase{"XYZ", "", 0, "XYZ"},
                                           InsertCase{"XYZ", "", 4, "XYZ"},
                                           InsertCase{"%", "50%", 2, "50%%"}));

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

TEST(TextBuffer, FullLineKeepsItsTerminatorInPlace) {
    // A 2048-character line in a 2049-byte buffer: insert up to full, delete back.
    std::string line(2047, 'a');
    char buffer[2049];
    std::memcpy(buffer, line.c_str(), line.size() + 1);
    insertText("Z", buffer, 1000);
    ASSERT_EQ(std::strlen(buffer), 2048u);
    EXPECT_EQ(buffer[1000], 'Z');
    EXPECT_EQ(buffer[2048], '\0');
    deleteText(buffer, 1000, 1);
    EXPECT_EQ(std::string(buffer), line);
}

}  // namespace
