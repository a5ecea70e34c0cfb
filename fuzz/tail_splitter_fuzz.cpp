// Splits random command tails and compares the list with the model, through
// each way a list is built.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "argument_vector.hpp"
#include "fuzz_console.hpp"
#include "reference.hpp"

namespace {

constexpr const char* Path = "C:\\FUZZ\\SPLIT.EXE";

// Calls abort directly because assert would vanish in a build with NDEBUG.
void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Entry 0 is the path, so words sit one place further on and the count is one higher. Two words
// give a count of 3, with the closing null at index 3.
void checkList(const ArgumentVector& vector, const std::vector<std::string>& words) {
    check(vector.count == static_cast<int32_t>(words.size()) + 1);
    check(std::string(vector.entries[0]) == Path);
    check(vector.entries[vector.count] == nullptr);
    for (size_t index = 0; index < words.size(); ++index) {
        check(std::string(vector.entries[index + 1]) == words[index]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A tail ends at its first NUL.
    std::string tail(reinterpret_cast<const char*>(data), size);
    // The builders get a C string and stop at a NUL, so the model must see the same shortened
    // text.
    tail = tail.substr(0, tail.find('\0'));
    const std::vector<std::string> words = reference::split(tail);

    ArgumentVector fromTail{};
    buildFromTail(fromTail, Path, tail.c_str());
    checkList(fromTail, words);

    // These pointers borrow from `words`, which must stay unchanged while they are in use.
    std::vector<const char*> pointers;
    for (const std::string& word : words) {
        pointers.push_back(word.c_str());
    }
    ArgumentVector fromWords{};
    buildFromWords(fromWords, Path, pointers.data(), static_cast<int32_t>(words.size()));
    checkList(fromWords, words);

    fuzzconsole::setCommandTail(tail, Path);
    arguments::start();
    check(arguments::argumentCount() == static_cast<int32_t>(words.size()) + 1);
    // Runs one number past each end: with two words, -1 and 3 must both give an empty text.
    for (int32_t number = -1; number <= arguments::argumentCount(); ++number) {
        const ShortText text = arguments::argumentText(number);
        std::string expected;
        if (number == 0) {
            expected = Path;
        } else if (number > 0 && number < arguments::argumentCount()) {
            // argumentText returns a ShortText, so long words are compared cut; checkList compares
            // them whole.
            expected = reference::cut(words[static_cast<size_t>(number - 1)]);
        }
        check(std::string(text.text, text.length) == expected);
    }

    // From here the console reports an empty tail and ready-made words, so this build has to take
    // the split arguments.
    fuzzconsole::setArguments(words, Path);
    ArgumentVector built{};
    build(built);
    checkList(built, words);

    fuzzconsole::releaseAll();
    return 0;
}
