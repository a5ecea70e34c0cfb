// Standard output as every platform writes it: the output buffer over the
// platform's writes, and the run-time error with its way out when standard
// output itself fails.
#include "console.hpp"
#include "platform.hpp"

namespace {

constexpr int32_t Decimal = 10;
constexpr int32_t MostDigits = 10;  // of a 32-bit value
constexpr int32_t RuntimeErrorDigits = 3;
constexpr int32_t RuntimeErrorLineCapacity = 32;  // the line of any 32-bit error number

int32_t outputUsed;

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

// "Runtime error ", the number in at least three digits, CR LF; returns the
// number of bytes put into `line`.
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

// Writes the run-time error line, to standard error when standard output
// fails or has failed already, and ends the process with the error's exit
// code.
[[noreturn]] void reportRuntimeError(int32_t errorNumber, bool outputWorks) {
    char line[RuntimeErrorLineCapacity];
    const int32_t length = formatRuntimeErrorLine(line, errorNumber);
    using console::platform::Stream;
    if (!outputWorks || console::platform::write(Stream::ErrorReport, line, length) != 0) {
        (void)console::platform::write(Stream::StandardError, line, length);
    }
    console::platform::leave(console::runtimeErrorExitCode(errorNumber));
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

void bufferOutput(const char* bytes, int32_t count) {
    for (int32_t index = 0; index < count; ++index) {
        if (outputUsed == platform::OutputCapacity) {
            flushOutput();
        }
        platform::outputBuffer[outputUsed++] = bytes[index];
    }
}

void flushOutput() {
    if (outputUsed == 0) {
        return;
    }
    const int32_t count = outputUsed;
    outputUsed = 0;
    const int32_t error = platform::write(platform::Stream::Output, platform::outputBuffer, count);
    if (error != 0) {
        reportRuntimeError(error, false);  // what is still buffered is dropped
    }
}

void runtimeError(int32_t errorNumber) {
    flushOutput();
    reportRuntimeError(errorNumber, true);
}

}  // namespace console
