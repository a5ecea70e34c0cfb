/*
 * Decides whether text is UTF-8 from what is already known about the locale. A locale that was
 * found is judged by its codeset, unless it is a plain one. When none was found, the requested
 * name is taken apart between its first dot and an at sign or the end. Both paths compare the
 * set's name through namesUtf8.
 */
#include "locale_charset.hpp"

#include "text.hpp"

namespace localecharset {
namespace {

constexpr char CharsetMark = '.';   // language_TERRITORY.charset@modifier
constexpr char ModifierMark = '@';

bool isPlainLocale(const char* name) { return equals(shortText(name), "C") || equals(shortText(name), "POSIX"); }

}  // namespace

bool namesUtf8(const char* charset, int32_t length) {
    constexpr char Wanted[] = "UTF8";
    int32_t matched = 0;
    for (int32_t index = 0; index < length; ++index) {
        const char character = upperCaseLetter(charset[index]);
        if (character == '-' || character == '_') {
            continue;
        }
        // Once all four letters are matched, a further one fails here, as the X of "UTF-8X" does;
        // "UTF" ends too early and fails the last test.
        if (Wanted[matched] == '\0' || character != Wanted[matched]) {
            return false;
        }
        ++matched;
    }
    return Wanted[matched] == '\0';
}

bool isUtf8(const char* chosen, const char* codeset, const char* requested) {
    if (chosen != nullptr && !isPlainLocale(chosen)) {
        return codeset != nullptr && namesUtf8(codeset, textLength(codeset));
    }
    if (chosen != nullptr || requested == nullptr) {
        return true;
    }
    // The library lacks the locale asked for: its name alone tells.
    const char* charset = requested;
    while (*charset != '\0' && *charset != CharsetMark) {
        ++charset;
    }
    if (*charset == '\0') {
        return true;
    }
    ++charset;
    int32_t length = 0;
    while (charset[length] != '\0' && charset[length] != ModifierMark) {
        ++length;
    }
    // An empty set, as in "de_DE.@euro", names no other one.
    return length == 0 || namesUtf8(charset, length);
}

}  // namespace localecharset
