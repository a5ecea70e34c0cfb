/*
 * Checks that ShortText values stop at 255 characters, that comparison needs equal lengths and
 * positions count from 1 with 0 for not found, and that upper-casing leaves other characters
 * alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "text.hpp"

namespace {

std::string str(const ShortText& text) { return std::string(text.text, text.length); }

TEST(ShortText, LongerValuesAreCutWhenStored) {
    const std::string longText(300, 'x');
    EXPECT_EQ(shortText(longText.c_str()).length, 255);
    ShortText text = shortText(std::string(254, 'a').c_str());
    // 254 + 3 would be 257, so 'b' takes the last place and "cd" is dropped.
    append(text, "bcd");
    EXPECT_EQ(text.length, 255);
    EXPECT_EQ(str(text).back(), 'b');
    append(text, 'z');
    EXPECT_EQ(str(text).back(), 'b');
}

TEST(ShortText, ComparesAndFindsCharacters) {
    const ShortText keys = shortText("YNY");
    EXPECT_TRUE(equals(keys, "YNY"));
    EXPECT_FALSE(equals(keys, "YN"));
    EXPECT_FALSE(equals(keys, "YNYN"));
    EXPECT_EQ(positionOf(keys, 'Y'), 1);
    EXPECT_EQ(positionOf(keys, 'N'), 2);
    EXPECT_EQ(positionOf(keys, 'x'), 0);
    EXPECT_TRUE(equals(shortText(""), ""));
}

TEST(ShortText, UpperCaseTouchesOnlyAsciiLetters) {
    EXPECT_EQ(upperCaseLetter('a'), 'A');
    EXPECT_EQ(upperCaseLetter('z'), 'Z');
    // '{' and '`' are the ASCII neighbours of 'z' and 'a', so they catch a range that is off by
    // one.
    EXPECT_EQ(upperCaseLetter('{'), '{');
    EXPECT_EQ(upperCaseLetter('`'), '`');
    EXPECT_EQ(upperCaseLetter(static_cast<char>(0xE9)), static_cast<char>(0xE9));
}

}  // namespace
