/*
 * Checks how the character set of a locale is settled as UTF-8 or single bytes. The codeset
 * reported by the C library decides for an installed locale, except that plain C and POSIX count
 * as UTF-8 despite their ASCII codeset. Without an installed locale the requested name is read
 * instead.
 */
#include <gtest/gtest.h>

#include "locale_charset.hpp"

namespace {

struct LocaleCase {
    const char* label;
    const char* chosen;     // what the C library took; nullptr: not installed
    const char* codeset;    // what it reports for that locale
    const char* requested;  // LC_ALL, LC_CTYPE or LANG; nullptr: none set
    bool utf8;
};

class LocaleCharset : public ::testing::TestWithParam<LocaleCase> {};

// The three strings are passed in as plain values, so the cases do not depend on the locales or
// environment of the machine that runs them.
TEST_P(LocaleCharset, DecidesUtf8OrBytes) {
    const LocaleCase& c = GetParam();
    EXPECT_EQ(localecharset::isUtf8(c.chosen, c.codeset, c.requested), c.utf8);
}

// For a missing locale the charset is what stands between the dot and the @:
// de_DE.ISO-8859-15@euro gives ISO-8859-15, so bytes. With no charset, or an empty one as in
// de_DE., the answer is UTF-8. An installed locale whose codeset is null counts as bytes, even if
// its name says UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleCharset,
    ::testing::Values(
        // No locale, and the plain ones, whose ASCII terminals never keep to.
        LocaleCase{"none", "C", "ANSI_X3.4-1968", nullptr, true},
        LocaleCase{"c", "C", "ANSI_X3.4-1968", "C", true},
        LocaleCase{"posix", "POSIX", "ANSI_X3.4-1968", "POSIX", true},
        LocaleCase{"c_utf8", "C.UTF-8", "UTF-8", "C.UTF-8", true},
        LocaleCase{"c_utf8_spelled_short", "C.utf8", "UTF-8", "C.utf8", true},
        LocaleCase{"german_utf8", "de_DE.UTF-8", "UTF-8", "de_DE.UTF-8", true},
        // Another set named by the library.
        LocaleCase{"latin1", "en_US.ISO-8859-1", "ISO-8859-1", "en_US.ISO-8859-1", false},
        LocaleCase{"euc_jp", "ja_JP.eucJP", "EUC-JP", "ja_JP.eucJP", false},
        LocaleCase{"legacy_without_charset", "en_US", "ISO-8859-1", "en_US", false},
        LocaleCase{"codeset_unknown", "xx_XX.UTF-8", nullptr, "xx_XX.UTF-8", false},
        // Not installed: the name alone tells.
        LocaleCase{"missing_latin1", nullptr, nullptr, "de_DE.ISO-8859-1", false},
        LocaleCase{"missing_c_latin1", nullptr, nullptr, "C.ISO-8859-15", false},
        LocaleCase{"missing_latin1_modifier", nullptr, nullptr, "de_DE.ISO-8859-15@euro", false},
        LocaleCase{"missing_utf8", nullptr, nullptr, "fr_FR.UTF-8", true},
        LocaleCase{"missing_utf8_modifier", nullptr, nullptr, "sr_RS.utf8@latin", true},
        LocaleCase{"missing_without_charset", nullptr, nullptr, "de_DE", true},
        LocaleCase{"missing_modifier_only", nullptr, nullptr, "de_DE@euro", true},
        LocaleCase{"missing_empty_charset", nullptr, nullptr, "de_DE.", true}),
    [](const ::testing::TestParamInfo<LocaleCase>& param) { return std::string(param.param.label); });

TEST(LocaleCharsetNames, Utf8InItsSpellings) {
    for (const char* name : {"UTF-8", "utf-8", "utf8", "UTF_8", "Utf8"}) {
        EXPECT_TRUE(localecharset::namesUtf8(name, static_cast<int32_t>(std::string(name).size()))) << name;
    }
    // Case and the separator are free, but the whole name must match, so UTF-8X and XUTF8 fail.
    // The empty name fails too, although an empty charset in a missing locale means UTF-8; isUtf8
    // has to keep those two apart.
    for (const char* name : {"", "UTF", "UTF-16", "UTF-8X", "ISO-8859-1", "UTF-88", "XUTF8"}) {
        EXPECT_FALSE(localecharset::namesUtf8(name, static_cast<int32_t>(std::string(name).size()))) << name;
    }
}

}  // namespace
