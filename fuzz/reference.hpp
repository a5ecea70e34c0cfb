// Plain models of the command-line layer for the fuzz targets, written
// straight from the rules with library strings and 64-bit arithmetic, so
// that the real code can be compared against them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reference {

// Results held in a ShortText are compared up to this length: of a 300-byte word the first 255
// bytes count.
constexpr size_t StoredLength = 255;

inline std::string cut(const std::string& text) { return text.substr(0, StoredLength); }

// A line feed is not a separator, so "a", a line feed and "b" make one word.
inline bool isSeparator(char character) { return character == '\t' || character == '\r' || character == ' '; }

// A quote counts only at the start of a word: a"b c" gives the two words a"b and c", while "a b"c
// gives a b and c. An empty pair of quotes gives an empty word.
inline std::vector<std::string> split(const std::string& tail) {
    std::vector<std::string> words;
    size_t position = 0;
    for (;;) {
        while (position < tail.size() && isSeparator(tail[position])) {
            ++position;
        }
        if (position == tail.size()) {
            return words;
        }
        std::string word;
        const char first = tail[position];
        if (first == '"' || first == '\'') {
            // Only the same kind of quote closes the word, so an apostrophe inside double quotes
            // is plain text.
            const size_t close = tail.find(first, position + 1);
            if (close == std::string::npos) {
                // An unclosed quote takes the rest of the tail, trailing blanks included. A quote
                // that is the last character gives an empty word, since substr accepts a start
                // equal to the size.
                words.push_back(tail.substr(position + 1));
                return words;
            }
            words.push_back(tail.substr(position + 1, close - position - 1));
            position = close + 1;
        } else {
            size_t end = position;
            while (end < tail.size() && !isSeparator(tail[end])) {
                ++end;
            }
            words.push_back(tail.substr(position, end - position));
            // Steps over the separator, but not past the end: a position of size + 1 would miss
            // the equality test above and read outside the text.
            position = end == tail.size() ? end : end + 1;
        }
    }
}

// parseWholeNumber with a 64-bit value; saturates far above 32 bits.
inline bool wholeNumber(const std::string& text, int32_t& result) {
    // The order is fixed: spaces, one sign, "$", digits. "- 5" and "$-5" are therefore refused,
    // and so is a leading tab. A refusal leaves `result` untouched.
    size_t index = 0;
    while (index < text.size() && text[index] == ' ') {
        ++index;
    }
    bool negative = false;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    const bool hexadecimal = index < text.size() && text[index] == '$';
    if (hexadecimal) {
        ++index;
    }
    // Nothing is left after the prefix, as in "", "-" or "$".
    if (index == text.size()) {
        return false;
    }
    const int64_t base = hexadecimal ? 16 : 10;
    // Far outside 32 bits, yet one more step from here (2^40 * 16 + 15) still fits in 64. A number
    // that has grown too large stays too large, however many digits follow.
    const int64_t ceiling = int64_t{1} << 40;
    int64_t value = 0;
    for (; index < text.size(); ++index) {
        const char c = text[index];
        int64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hexadecimal && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hexadecimal && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        value = value * base + digit;
        if (value > ceiling) {
            value = ceiling;
        }
    }
    int64_t signedValue = 0;
    if (hexadecimal) {
        if (value > 0xFFFFFFFFll) {
            return false;
        }
        // Hexadecimal digits are a 32-bit pattern: $FFFFFFFF is -1, and -$FFFFFFFF is therefore 1.
        signedValue = value >= 0x80000000ll ? value - 0x100000000ll : value;
        if (negative) {
            signedValue = -signedValue;
        }
        // -(-2^31) is 2^31, which 32 bits hold as -2^31 again.
        if (signedValue == 0x80000000ll) {
            signedValue = -0x80000000ll;
        }
    } else {
        signedValue = negative ? -value : value;
        // Tested after the sign is applied, so -2147483648 is accepted and 2147483648 is refused.
        if (signedValue < INT32_MIN || signedValue > INT32_MAX) {
            return false;
        }
    }
    result = static_cast<int32_t>(signedValue);
    return true;
}

// One result of the scanner as the model expects it.
struct Event {
    int result;            // the code nextOption returns
    std::string argument;  // optionArgument after the call
    // Zero when there is no error, which tells a listed option "?" from the error result "?".
    char failed;           // failedOption after an error result
    bool missingArgument = false;
};

struct Scan {
    std::vector<Event> events;
    // Position i holds the old index of the entry that ends up there. For path, file, -a with "a"
    // listed it is 0, 2, 1, and nextIndex is 2.
    std::vector<size_t> finalOrder;  // indices into the list scanned, entry 0 included
    size_t nextIndex;
};

// A scan over `list` (entry 0 is the path), built without moving anything in
// place: options and their arguments, and non-options, collected in order.
inline Scan scan(const std::vector<std::string>& list, const std::string& optionString) {
    // Permute collects non-options for the end of the list, Stop ends the scan at the first one,
    // and Return reports each as an event with result 1. The prefix character is skipped through
    // `start`, so it does not count as a listed option.
    enum { Permute, Stop, Return } ordering = Permute;
    size_t start = 0;
    if (!optionString.empty() && optionString[0] == '+') {
        ordering = Stop;
        start = 1;
    } else if (!optionString.empty() && optionString[0] == '-') {
        ordering = Return;
        start = 1;
    }
    const bool colonMode = start < optionString.size() && optionString[start] == ':';
    // 0: not listed, 1: plain, 2: takes an argument
    auto kindOf = [&](char c) {
        // These codes are refused even when the option string holds them. The colon is the
        // argument marker, and 1 is already the result for a non-option.
        if (c == ':' || static_cast<unsigned char>(c) == 255 || c == 1) {
            return 0;
        }
        // The first listing wins: with "a:a" the option takes an argument.
        const size_t at = optionString.find(c, start);
        if (at == std::string::npos) {
            return 0;
        }
        return at + 1 < optionString.size() && optionString[at + 1] == ':' ? 2 : 1;
    };
    // A lone "-" or "/" is too short and counts as a non-option.
    auto isOptionElement = [](const std::string& a) { return a.size() >= 2 && (a[0] == '-' || a[0] == '/'); };

    Scan out;
    std::vector<size_t> used{0};
    std::vector<size_t> others;
    const size_t count = list.size();
    size_t index = 1;
    bool stopped = false;
    while (index < count && !stopped) {
        const std::string& a = list[index];
        if (a == "--") {
            // The "--" itself counts as used, so it ends up ahead of the non-options that follow
            // it.
            used.push_back(index);
            ++index;
            for (; index < count; ++index) {
                others.push_back(index);
            }
            stopped = true;
            break;
        }
        if (!isOptionElement(a)) {
            if (ordering == Permute) {
                others.push_back(index);
                ++index;
            } else if (ordering == Stop) {
                for (; index < count; ++index) {
                    others.push_back(index);
                }
                stopped = true;
            } else {
                out.events.push_back(Event{1, cut(a), 0});
                // Already reported, so it keeps its place among the used entries instead of moving
                // to the end.
                used.push_back(index);
                ++index;
            }
            continue;
        }
        used.push_back(index);
        ++index;
        // One element may hold several options: with "ao:", "-aofile" gives a, then o with the
        // argument "file". An unlisted character gives an error event and the walk goes on with
        // the next one.
        for (size_t position = 1; position < a.size(); ++position) {
            const char c = a[position];
            const int kind = kindOf(c);
            if (kind == 0) {
                out.events.push_back(Event{'?', "", c});
                continue;
            }
            if (kind == 1) {
                out.events.push_back(Event{static_cast<unsigned char>(c), "", 0});
                continue;
            }
            if (position + 1 < a.size()) {
                out.events.push_back(Event{static_cast<unsigned char>(c), cut(a.substr(position + 1)), 0});
            } else if (index < count) {
                // The next entry is taken whatever it looks like, so "-o --" makes "--" the
                // argument and does not end the options.
                out.events.push_back(Event{static_cast<unsigned char>(c), cut(list[index]), 0});
                used.push_back(index);
                ++index;
            } else {
                out.events.push_back(Event{colonMode ? ':' : '?', "", c, true});
            }
            break;
        }
    }
    // Used entries come first in finalOrder, so their number is the index of the first non-option.
    out.nextIndex = others.empty() ? count : used.size();
    out.finalOrder = used;
    out.finalOrder.insert(out.finalOrder.end(), others.begin(), others.end());
    return out;
}

}  // namespace reference
