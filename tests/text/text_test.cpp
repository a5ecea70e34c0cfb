/*
 * Checks the basic operations on ShortText, a text of at most 255 bytes with its length, and the
 * lookup of a value in a NAME=value environment entry. Both fold letters in ASCII alone, leaving
 * bytes from 80 up as they are.
 */
#include <gtest/gtest.h>

#include <string>

#include "text.hpp"

namespace {

std::string str(const ShortText& text) { return std::string(text.text, text.length); }

TEST(ShortText, LongerValuesAreCutWhenStored) {
    const std::string longText(300, 'x');
    EXPECT_EQ(shortText(longText.c_str()).length, 255);
    // One byte is free after 254, so of "bcd" only the b is kept. The text is then full, and
    // appending z changes nothing.
    ShortText text = shortText(std::string(254, 'a').c_str());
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
    // Positions count from 1, which leaves 0 to mean not found. Of the two Ys the first is
    // reported.
    EXPECT_EQ(positionOf(keys, 'Y'), 1);
    EXPECT_EQ(positionOf(keys, 'N'), 2);
    EXPECT_EQ(positionOf(keys, 'x'), 0);
    EXPECT_TRUE(equals(shortText(""), ""));
}

TEST(ShortText, UpperCaseTouchesOnlyAsciiLetters) {
    EXPECT_EQ(upperCaseLetter('a'), 'A');
    EXPECT_EQ(upperCaseLetter('z'), 'Z');
    // The brace follows z in ASCII and the backquote comes just before a, so both catch a range
    // that is one too wide.
    EXPECT_EQ(upperCaseLetter('{'), '{');
    EXPECT_EQ(upperCaseLetter('`'), '`');
    EXPECT_EQ(upperCaseLetter(static_cast<char>(0xE9)), static_cast<char>(0xE9));
}

}  // namespace

namespace {

TEST(EnvironmentEntry, MatchesTheWholeNameWithTheCaseOfLettersIgnored) {
    struct Case {
        const char* entry;
        const char* name;
        const char* value;  // nullptr: no match
    };
    const Case cases[] = {
        {"Path=C:\\DOS", "PATH", "C:\\DOS"},
        {"PATH=", "path", ""},
        {"PATH2=x", "PATH", nullptr},   // a longer name
        {"PAT=x", "PATH", nullptr},     // a shorter one
        {"PATHx", "PATH", nullptr},     // no "=" behind the name
        {"=C:=C:\\", "", nullptr},      // entries without a name never match
        {"\xC4=x", "\xE4", nullptr},    // only a..z fold
        {"A=b=c", "a", "b=c"},          // the value runs to the end
        {"A=B=hello", "A=B", nullptr},  // "=" ends every entry's name
        {"A==x", "A=", nullptr},
        {"=x", "=", nullptr},
    };
    for (const Case& c : cases) {
        const char* value = environmentEntryValue(c.entry, c.name);
        // A null result means no match, while an entry such as PATH= matches with an empty value;
        // callers must tell the two apart.
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr) << c.entry;
        } else {
            // Ends the whole test when it fails, so the rows after that one are not tried.
            ASSERT_NE(value, nullptr) << c.entry;
            EXPECT_STREQ(value, c.value) << c.entry;
        }
    }
}

}  // namespace
