#include "argument_vector.hpp"

#include "console.hpp"

void buildFromWords(ArgumentVector& vector, const char* path, const char* const* words, int32_t wordCount) {
    vector.count = wordCount + 1;
    vector.entries = static_cast<char**>(console::allocate(sizeof(char*) * static_cast<size_t>(wordCount + 2)));
    vector.entries[0] = const_cast<char*>(path);
    for (int32_t index = 0; index < wordCount; ++index) {
        vector.entries[index + 1] = const_cast<char*>(words[index]);
    }
    vector.entries[wordCount + 1] = nullptr;
}

void buildFromTail(ArgumentVector& vector, const char* path, const char* tail) {
    (void)tail;
    buildFromWords(vector, path, nullptr, 0);
}

void build(ArgumentVector& vector) { buildFromWords(vector, console::programPath(), nullptr, 0); }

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
