// The numbered list of command-line arguments. Entry 0 is the program's path,
// entries 1 to count - 1 the arguments in order, entry `count` is nullptr.
#pragma once

#include <cstdint>

#include "text.hpp"

struct ArgumentVector {
    int32_t count;
    char** entries;
};

// Fills `vector` from the process, through the console: from the split
// arguments where the platform has them, else by splitting the raw command
// tail. Allocates through the console; texts live until the process ends.
void build(ArgumentVector& vector);

// Fills `vector` by splitting a raw command tail, with `path` as entry 0.
void buildFromTail(ArgumentVector& vector, const char* path, const char* tail);

// Fills `vector` from already split words (`words[0]` .. `words[wordCount - 1]`).
void buildFromWords(ArgumentVector& vector, const char* path, const char* const* words, int32_t wordCount);

namespace arguments {

// Module start-up: builds the module's own list, which never changes after.
void start();

// The text of argument n, cut to 255 characters; empty for n outside the list.
ShortText argumentText(int32_t number);

// Number of entries, the program's path included.
int32_t argumentCount();

}  // namespace arguments
