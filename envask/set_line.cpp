#include "set_line.hpp"

#include "characters.hpp"
#include "console.hpp"
#include "line_capacity.hpp"

namespace {

constexpr char PercentSign = '%';
constexpr char LessThan = '<';
constexpr char GreaterThan = '>';
constexpr char VerticalBar = '|';
constexpr char Caret = '^';
constexpr char Ampersand = '&';
constexpr char DoubleQuote = '"';
constexpr unsigned char LastControlCharacter = 31;
constexpr uint32_t DeleteCode = 0x7F;

// The doubled value can be twice the line's length, so it gets a buffer of
// its own; loading a value uses it as room to reduce the signs in.
char doubledValue[DoubledCapacity];
char escapedName[2 * ShortTextCapacity + 1];

bool isRedirection(char character) {
    return character == LessThan || character == GreaterThan || character == VerticalBar;
}

bool isForbidden(char character, bool keepRedirections) {
    const auto code = static_cast<unsigned char>(character);
    return code <= LastControlCharacter || (!keepRedirections && isRedirection(character));
}

// The C1 controls U+0080..U+009F, which a UTF-8 terminal may act on as it
// does on the C0 ones. DEL stays, as in single-byte text.
bool isC1Control(const characters::Decoded& character) {
    return character.valid && character.codePoint > DeleteCode && characters::isControl(character.codePoint);
}

// Bytes of the NUL-terminated text at `text` that one look at a character
// may need: up to the longest sequence, never past the terminator.
int32_t bytesAvailable(const char* text) {
    int32_t count = 0;
    while (count < characters::LongestSequence && text[count] != '\0') {
        ++count;
    }
    return count;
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

void removeForbiddenCharacters(const char* source, char* target, int32_t capacity, bool keepRedirections,
                               bool utf8) {
    int32_t stored = 0;
    const char* next = source;
    while (*next != '\0' && stored < capacity - 1) {
        // In single-byte text every byte is a character that is no UTF-8.
        const characters::Decoded character = utf8 ? characters::decodeUtf8(next, bytesAvailable(next))
                                                   : characters::Decoded{static_cast<uint8_t>(*next), 1, false};
        if (isForbidden(*next, keepRedirections) || isC1Control(character)) {
            next += character.length;
            continue;
        }
        if (stored + character.length > capacity - 1) {
            // Full: the character that does not fit goes, and so does the one
            // before it when this is a mark that belongs to it.
            if (character.valid && characters::cellWidth(character.codePoint) == 0) {
                target[stored] = '\0';
                stored = wholeCharactersWithin(target, stored - 1, true);
            }
            break;
        }
        for (int32_t index = 0; index < character.length; ++index) {
            target[stored] = next[index];
            ++stored;
        }
        next += character.length;
    }
    target[stored] = '\0';
}

int32_t wholeCharactersWithin(const char* text, int32_t limit, bool utf8) {
    if (!utf8) {
        return limit;
    }
    const int32_t total = textLength(text);
    int32_t end = 0;
    while (end < total) {
        const int32_t length = characters::clusterLength(text + end, total - end, true);
        if (end + length > limit) {
            break;
        }
        end += length;
    }
    return end;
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

bool valueMayHoldRedirections() {
    return console::commandInterpreter() == console::CommandInterpreter::PosixShell;
}

bool needsCaretEscapes() { return console::commandInterpreter() == console::CommandInterpreter::CmdExe; }

void loadValue(const char* name, char* value) {
    const char* current = console::environmentValue(name);
    if (current == nullptr) {
        value[0] = '\0';
        return;
    }
    // The signs are reduced before the value is brought within the line, so
    // that a value the shell function doubled comes back whole: cleaned and
    // reduced in the room of a doubled line first, then cut to the line.
    const bool utf8 = console::textIsUtf8();
    removeForbiddenCharacters(current, doubledValue, DoubledCapacity, valueMayHoldRedirections(), utf8);
    reducePercentSigns(doubledValue);
    removeForbiddenCharacters(doubledValue, value, LineCapacity, true, utf8);
    clearDoubledValue();
}

void writeSetLine(const char* name, const char* value) {
    const bool caretEscapes = needsCaretEscapes();
    doublePercentSigns(value, doubledValue, caretEscapes);
    console::writeFileText("SET ");
    if (caretEscapes) {
        addCaretEscapes(name, escapedName);
        console::writeFileText(escapedName);
    } else {
        console::writeFileText(name);
    }
    console::writeFileText("=");
    console::writeFileText(doubledValue);
    console::writeFileLineBreak();
    console::closeFile();
}

void clearDoubledValue() { wipeText(doubledValue, DoubledCapacity); }

}  // namespace setline
