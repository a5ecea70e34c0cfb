/*
 * Checks parseWholeNumber through two tables, one of texts it must accept and one it must refuse,
 * plus a text with long padding and one holding a NUL. Each sample is turned into a ShortText
 * first, and the number comes back through a reference while the return value tells success. A
 * refused text must leave that reference as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "whole_number.hpp"

namespace {

// Differs from every value in the accepted table, so a parse that returns true without storing a
// number fails the comparison too.
constexpr int32_t Untouched = 12345;

struct Accepted {
    const char* text;
    int32_t value;
};

struct Rejected {
    const char* text;
    const char* why;
};

TEST(ParseWholeNumber, AcceptsDecimalAndHexadecimal) {
    // Hex digits fill a 32-bit pattern read as signed, and a minus then negates that: $FFFFFFFF is
    // -1, so -$FFFFFFFF is 1, while -$80000000 stays INT32_MIN. Leading zeros do not count towards
    // the width.
    const Accepted cases[] = {
        {"0", 0},
        {"7", 7},
        {"+7", 7},
        {"-7", -7},
        {"-0", 0},
        {"   42", 42},
        {"  -42", -42},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"+2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483647", -INT32_MAX},
        {"0000000000002147483647", INT32_MAX},
        {"$0", 0},
        {"$ff", 255},
        {"$FF", 255},
        {"$aBcD", 0xABCD},
        {"$7FFFFFFF", INT32_MAX},
        {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"$ffffffff", -1},
        {"$000000000FFFFFFFF", -1},
        {"-$1", -1},
        {"+$10", 16},
        {"-$FFFFFFFF", 1},
        {"-$80000000", INT32_MIN},
        {"  $10", 16},
    };
    for (const Accepted& sample : cases) {
        int32_t result = Untouched;
        EXPECT_TRUE(parseWholeNumber(shortText(sample.text), result)) << sample.text;
        EXPECT_EQ(result, sample.value) << sample.text;
    }
}

TEST(ParseWholeNumber, RejectsAndLeavesTheResultAlone) {
    // The limits differ by notation: decimal 2147483648 is refused although $80000000 is accepted,
    // and hex fails only from 33 significant bits.
    const Rejected cases[] = {
        {"", "empty"},
        {"   ", "spaces only"},
        {"+", "lone sign"},
        {"-", "lone sign"},
        {"$", "lone hex mark"},
        {"-$", "sign and hex mark"},
        {"12 ", "trailing space"},
        {"12x", "trailing letter"},
        {"1 2", "space between digits"},
        {"\t12", "only code 32 counts as a leading space"},
        {"- 12", "space after the sign"},
        {"+-12", "two signs"},
        {"$-12", "sign after the hex mark"},
        {"$$1", "two hex marks"},
        {"12$", "hex mark after digits"},
        {"$G", "not a hex digit"},
        {"$1g", "not a hex digit"},
        {"1A", "hex digit in a decimal"},
        {"0x10", "C-style prefix"},
        {"2147483648", "one above the highest"},
        {"-2147483649", "one below the lowest"},
        {"99999999999", "far too large"},
        {"4294967296", "wraps to 0 in 32 bits"},
        {"4294967297", "wraps to 1 in 32 bits"},
        {"$100000000", "33 significant bits"},
        {"$FFFFFFFFF", "36 significant bits"},
    };
    for (const Rejected& sample : cases) {
        // Set afresh for each sample, so a wrong write in one cannot spill into the next.
        int32_t result = Untouched;
        EXPECT_FALSE(parseWholeNumber(shortText(sample.text), result)) << sample.text << " (" << sample.why << ")";
        EXPECT_EQ(result, Untouched) << sample.text;
    }
}

TEST(ParseWholeNumber, ReadsTheWholeShortText) {
    // 255 characters: many leading spaces before the digits still count.
    const std::string padded = std::string(250, ' ') + "-1234";
    int32_t result = Untouched;
    ASSERT_TRUE(parseWholeNumber(shortText(padded.c_str()), result));
    EXPECT_EQ(result, -1234);

    // A NUL inside the stored length is a character like any other.
    ShortText withNul = shortText("12");
    // Appended separately because a C string ends at its first NUL and could not carry one.
    append(withNul, '\0');
    EXPECT_FALSE(parseWholeNumber(withNul, result));
}

}  // namespace
