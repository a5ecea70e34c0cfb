#include "argument_vector.hpp"

#include "console.hpp"

namespace {

constexpr char Tab = '\t';
constexpr char CarriageReturn = '\r';
constexpr char Space = ' ';
constexpr char DoubleQuote = '"';
constexpr char SingleQuote = '\'';

// Room for entry 0 and the closing empty entry must stay countable.
constexpr int32_t MostArguments = INT32_MAX - 2;

bool isSeparator(char character) {
    return character == Tab || character == CarriageReturn || character == Space;
}

// Where an argument ends: at its closing quote when it began with one, else at
// the first separator; the terminating NUL ends every argument.
bool endsArgument(char character, char quote) {
    if (character == '\0') {
        return true;
    }
    return quote != '\0' ? character == quote : isSeparator(character);
}

// A new NUL-terminated copy of `length` characters, at exactly length + 1 bytes.
char* copyOf(const char* chars, size_t length) {
    char* copy = static_cast<char*>(console::allocate(length + 1));
    for (size_t index = 0; index < length; ++index) {
        copy[index] = chars[index];
    }
    copy[length] = '\0';
    return copy;
}

// Allocates the slots for entry 0, `wordCount` words and the closing empty
// entry, and fills entry 0 and the closing entry.
void startList(ArgumentVector& vector, const char* path, int32_t wordCount) {
    const auto slots = static_cast<size_t>(wordCount) + 2;
    if (slots > SIZE_MAX / sizeof(char*)) {
        console::runtimeError(console::ErrorOutOfMemory);
    }
    vector.count = wordCount + 1;
    vector.entries = static_cast<char**>(console::allocate(sizeof(char*) * slots));
    vector.entries[0] = copyOf(path, static_cast<size_t>(textLength(path)));
    vector.entries[vector.count] = nullptr;
}

// One pass over the tail. Counts the arguments, and stores them when
// `entries` is given (from entry 1 on).
int32_t splitTail(const char* tail, char** entries) {
    int32_t found = 0;
    size_t position = 0;
    while (found < MostArguments) {
        while (isSeparator(tail[position])) {
            ++position;
        }
        if (tail[position] == '\0') {
            break;
        }
        char quote = '\0';
        if (tail[position] == DoubleQuote || tail[position] == SingleQuote) {
            quote = tail[position];
            ++position;
        }
        const size_t start = position;
        while (!endsArgument(tail[position], quote)) {
            ++position;
        }
        ++found;
        if (entries != nullptr) {
            entries[found] = copyOf(tail + start, position - start);
        }
        if (tail[position] != '\0') {
            ++position;
        }
    }
    return found;
}

}  // namespace

void buildFromWords(ArgumentVector& vector, const char* path, const char* const* words, int32_t wordCount) {
    if (wordCount < 0) {
        wordCount = 0;
    }
    if (wordCount > MostArguments) {
        wordCount = MostArguments;
    }
    startList(vector, path, wordCount);
    for (int32_t index = 0; index < wordCount; ++index) {
        vector.entries[index + 1] = copyOf(words[index], static_cast<size_t>(textLength(words[index])));
    }
}

void buildFromTail(ArgumentVector& vector, const char* path, const char* tail) {
    // Counted first, so that the slots fit whatever the tail holds.
    startList(vector, path, splitTail(tail, nullptr));
    splitTail(tail, vector.entries);
}

void build(ArgumentVector& vector) {
    int32_t wordCount = console::splitArgumentCount();
    if (wordCount < 0) {
        buildFromTail(vector, console::programPath(), console::commandTail());
        return;
    }
    if (wordCount > MostArguments) {
        wordCount = MostArguments;
    }
    startList(vector, console::programPath(), wordCount);
    for (int32_t number = 1; number <= wordCount; ++number) {
        const char* word = console::splitArgument(number);
        vector.entries[number] = copyOf(word, static_cast<size_t>(textLength(word)));
    }
}

namespace arguments {

namespace {
ArgumentVector list;
}

void start() { build(list); }

ShortText argumentText(int32_t number) {
    if (number < 0 || number >= list.count) {
        return ShortText{};
    }
    return shortText(list.entries[number]);
}

int32_t argumentCount() { return list.count; }

}  // namespace arguments
