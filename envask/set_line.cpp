#include "set_line.hpp"

#include "console.hpp"
#include "line_input.hpp"
#include "text_buffer.hpp"

namespace {

constexpr char PercentSign = '%';
constexpr char LessThan = '<';
constexpr char GreaterThan = '>';
constexpr char VerticalBar = '|';
constexpr char Caret = '^';
constexpr char Ampersand = '&';
constexpr char DoubleQuote = '"';
constexpr unsigned char LastControlCharacter = 31;

// The doubled value of a text shorter than InputLengthLimit can be almost
// twice the line's length, so it gets a buffer of its own.
char doubledValue[DoubledCapacity];
char escapedName[2 * ShortTextCapacity + 1];

bool isRedirection(char character) {
    return character == LessThan || character == GreaterThan || character == VerticalBar;
}

bool isForbidden(char character, bool keepRedirections) {
    const auto code = static_cast<unsigned char>(character);
    return code <= LastControlCharacter || (!keepRedirections && isRedirection(character));
}

// The characters that cmd.exe acts on in a SET line unless a caret stands
// before them: the escape itself, the command separator and redirections,
// and the double quote, behind which carets would stay in the value until
// the next one.
bool needsCaret(char character) {
    return character == Caret || character == Ampersand || character == LessThan || character == GreaterThan ||
           character == VerticalBar || character == DoubleQuote;
}

}  // namespace

namespace setline {

void removeForbiddenCharacters(const char* source, char* target, int32_t capacity, bool keepRedirections) {
    int32_t stored = 0;
    for (const char* next = source; *next != '\0' && stored < capacity - 1; ++next) {
        if (!isForbidden(*next, keepRedirections)) {
            target[stored] = *next;
            ++stored;
        }
    }
    target[stored] = '\0';
}

void reducePercentSigns(char* buffer) {
    int32_t kept = 0;
    for (int32_t index = 0; buffer[index] != '\0'; ++index) {
        // Of each pair the first sign goes and the second stays, so a third
        // sign in a row starts a new pair.
        if (buffer[index] == PercentSign && buffer[index + 1] == PercentSign) {
            ++index;
        }
        buffer[kept] = buffer[index];
        ++kept;
    }
    buffer[kept] = '\0';
}

void doublePercentSigns(const char* source, char* target, bool caretEscapes) {
    int32_t stored = 0;
    for (const char* next = source; *next != '\0'; ++next) {
        if (*next == PercentSign) {
            target[stored] = PercentSign;
            ++stored;
        } else if (caretEscapes && needsCaret(*next)) {
            target[stored] = Caret;
            ++stored;
        }
        target[stored] = *next;
        ++stored;
    }
    target[stored] = '\0';
}

void addCaretEscapes(const char* source, char* target) {
    int32_t stored = 0;
    for (const char* next = source; *next != '\0'; ++next) {
        if (needsCaret(*next)) {
            target[stored] = Caret;
            ++stored;
        }
        target[stored] = *next;
        ++stored;
    }
    target[stored] = '\0';
}

int32_t countPercentSigns(const char* text) {
    int32_t count = 0;
    for (const char* next = text; *next != '\0'; ++next) {
        if (*next == PercentSign) {
            ++count;
        }
    }
    return count;
}

void loadValue() {
    LineInputSettings& settings = lineinput::settings;
    const char* current = console::environmentValue(settings.variableName);
    if (current == nullptr) {
        settings.value[0] = '\0';
        return;
    }
    removeForbiddenCharacters(current, settings.value, LineCapacity, console::valueMayHoldRedirections());
    reducePercentSigns(settings.value);
}

void writeSetLine() {
    LineInputSettings& settings = lineinput::settings;
    const int32_t length = textLength(settings.value);
    if (length >= InputLengthLimit) {
        truncateText(settings.value, length - countPercentSigns(settings.value));
    }
    const bool caretEscapes = console::setLineNeedsCaretEscapes();
    doublePercentSigns(settings.value, doubledValue, caretEscapes);
    console::writeFileText("SET ");
    if (caretEscapes) {
        addCaretEscapes(settings.variableName, escapedName);
        console::writeFileText(escapedName);
    } else {
        console::writeFileText(settings.variableName);
    }
    console::writeFileText("=");
    console::writeFileText(doubledValue);
    console::writeFileLineBreak();
    console::closeFile();
}

void clearDoubledValue() { wipeText(doubledValue, DoubledCapacity); }

}  // namespace setline
