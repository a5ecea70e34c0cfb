// Which character set a POSIX locale gives the terminal's text. The console
// asks the C library; this rule turns the answer into UTF-8 or single bytes.
// Freestanding: no library calls.
#pragma once

#include <cstdint>

namespace localecharset {

// Whether text is UTF-8 under the LC_CTYPE locale the environment asks for.
// `chosen` is the locale the C library took for it (nullptr when the one
// asked for is not installed), `codeset` the character set the library
// reports for that locale, and `requested` the first non-empty one of
// LC_ALL, LC_CTYPE and LANG (nullptr for none). The "C" and "POSIX" locales
// and no locale at all mean UTF-8, since that is what terminals send; so does
// a locale the library lacks unless its name spells out another set.
bool isUtf8(const char* chosen, const char* codeset, const char* requested);

// Whether a character set name is UTF-8, in any of its spellings ("UTF-8",
// "utf8", "UTF_8").
bool namesUtf8(const char* charset, int32_t length);

}  // namespace localecharset
