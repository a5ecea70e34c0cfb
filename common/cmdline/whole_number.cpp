#include "whole_number.hpp"

namespace {

constexpr char Space = ' ';
constexpr char HexMark = '$';
constexpr uint32_t DecimalBase = 10;
constexpr uint32_t HexBase = 16;
constexpr uint32_t LargestPositive = 2147483647u;
constexpr uint32_t LargestNegative = 2147483648u;   // the magnitude of the lowest value
constexpr uint32_t HexTopNibbleFree = 0x0FFFFFFFu;  // one more digit still fits 32 bits

// The value of a hexadecimal digit, or HexBase when it is none.
uint32_t hexDigit(char character) {
    if (character >= '0' && character <= '9') {
        return static_cast<uint32_t>(character - '0');
    }
    if (character >= 'A' && character <= 'F') {
        return static_cast<uint32_t>(character - 'A') + DecimalBase;
    }
    if (character >= 'a' && character <= 'f') {
        return static_cast<uint32_t>(character - 'a') + DecimalBase;
    }
    return HexBase;
}

}  // namespace

bool parseWholeNumber(const ShortText& text, int32_t& result) {
    const int32_t length = text.length;
    int32_t index = 0;
    while (index < length && text.text[index] == Space) {
        ++index;
    }
    bool negative = false;
    if (index < length && (text.text[index] == '+' || text.text[index] == '-')) {
        negative = text.text[index] == '-';
        ++index;
    }
    const bool hexadecimal = index < length && text.text[index] == HexMark;
    if (hexadecimal) {
        ++index;
    }
    if (index >= length) {
        return false;
    }
    // The magnitude is kept unsigned, so that no step can overflow a signed value.
    uint32_t magnitude = 0;
    if (hexadecimal) {
        for (; index < length; ++index) {
            const uint32_t digit = hexDigit(text.text[index]);
            if (digit >= HexBase || magnitude > HexTopNibbleFree) {
                return false;
            }
            magnitude = magnitude * HexBase + digit;
        }
    } else {
        const uint32_t limit = negative ? LargestNegative : LargestPositive;
        for (; index < length; ++index) {
            const char character = text.text[index];
            if (character < '0' || character > '9') {
                return false;
            }
            const auto digit = static_cast<uint32_t>(character - '0');
            if (magnitude > (limit - digit) / DecimalBase) {
                return false;
            }
            magnitude = magnitude * DecimalBase + digit;
        }
    }
    // A hexadecimal value is its 32 bits read as signed; the sign then negates
    // it in 32-bit arithmetic, so "-$80000000" stays the lowest value.
    if (negative) {
        magnitude = 0u - magnitude;
    }
    result = static_cast<int32_t>(magnitude);
    return true;
}
