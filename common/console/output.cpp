// Standard output as every platform writes it, over the platform's emit.
#include "console.hpp"
#include "platform.hpp"

namespace {

constexpr int32_t Decimal = 10;
constexpr int32_t MostDigits = 10;  // of a 32-bit value
constexpr int32_t RuntimeErrorDigits = 3;

// The decimal digits of `value`, at least `minimum` of them; returns how many.
int32_t decimalDigits(uint32_t value, int32_t minimum, char* digits) {
    char reversed[MostDigits];
    int32_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % Decimal);
        value /= Decimal;
    } while (value > 0);
    while (count < minimum) {
        reversed[count++] = '0';
    }
    for (int32_t index = 0; index < count; ++index) {
        digits[index] = reversed[count - 1 - index];
    }
    return count;
}

}  // namespace

namespace console {

void writeText(const ShortText& text) { platform::emit(text.text, text.length); }

void writeText(const char* text) { platform::emit(text, textLength(text)); }

void writeNumber(int32_t number) {
    char digits[MostDigits + 1];
    int32_t count = 0;
    if (number < 0) {
        digits[count++] = '-';
    }
    const uint32_t magnitude = number < 0 ? 0U - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    count += decimalDigits(magnitude, 1, digits + count);
    platform::emit(digits, count);
}

void writeChar(char character) { platform::emit(&character, 1); }

void writeLineBreak() { platform::emit("\r\n", 2); }

int32_t formatRuntimeErrorLine(char* line, int32_t errorNumber) {
    static const char Opening[] = "Runtime error ";
    int32_t used = 0;
    for (int32_t index = 0; Opening[index] != '\0'; ++index) {
        line[used++] = Opening[index];
    }
    const uint32_t number = errorNumber < 0 ? 0U : static_cast<uint32_t>(errorNumber);
    used += decimalDigits(number, RuntimeErrorDigits, line + used);
    line[used++] = '\r';
    line[used++] = '\n';
    return used;
}

}  // namespace console
