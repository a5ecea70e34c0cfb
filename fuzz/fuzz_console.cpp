/*
 * Replaces the console with one that needs no terminal: the keyboard reports no input, writes only
 * add to a counter, and memory comes from malloc. What must last between calls sits in one State
 * object, which the fuzzconsole functions set or read and the console functions use. A target sets
 * a command line, runs the code under test, may take the output count, and calls releaseAll last.
 */
#include "fuzz_console.hpp"

#include <cstdlib>

#include "console.hpp"

namespace {

struct State {
    std::vector<void*> blocks;
    std::string tail;
    std::vector<std::string> words;
    bool split = false;
    std::string path = "FUZZ.EXE";
    size_t written = 0;
};

// The local static is built on first use, so it is ready whichever file's globals are set up
// first, and it carries over from one input to the next.
State& state() {
    static State instance;
    return instance;
}

}  // namespace

namespace fuzzconsole {

void releaseAll() {
    for (void* block : state().blocks) {
        std::free(block);
    }
    // Without this the next call would free the same blocks twice.
    state().blocks.clear();
}

void setCommandTail(const std::string& tail, const std::string& path) {
    state().split = false;
    state().tail = tail;
    state().path = path;
}

void setArguments(const std::vector<std::string>& words, const std::string& path) {
    state().split = true;
    state().words = words;
    state().path = path;
}

size_t takeOutputCount() {
    const size_t count = state().written;
    state().written = 0;
    return count;
}

}  // namespace fuzzconsole

namespace console {

void start() {}
void setUp() {}
uint8_t nextKeyByte() { std::abort(); }
bool keyWaiting() { return false; }
bool keyWithin(uint32_t) { return false; }
void discardTypeAhead() {}
bool keyboardPresent() { return false; }
void endWithoutKeyboard(uint8_t) { std::abort(); }
void drawOnScreen() {}
int32_t cursorColumn() { return 1; }
int32_t cursorRow() { return 1; }
void placeCursor(int32_t, int32_t) {}
int32_t screenColumns() { return DefaultScreenColumns; }
int32_t screenRows() { return DefaultScreenRows; }
void writeText(const ShortText& text) { state().written += text.length; }
void writeText(const char* text) { state().written += static_cast<size_t>(textLength(text)); }
void writeNumber(int32_t) { ++state().written; }
void writeChar(char) { ++state().written; }
// Two bytes, as for CR LF. The expected message lengths in the option scanner target depend on
// these counts.
void writeLineBreak() { state().written += 2; }
void endProcess(uint8_t) { std::abort(); }
void runtimeError(int32_t) { std::abort(); }
uint32_t clockMilliseconds() { return 0; }
const char* commandTail() { return state().split ? "" : state().tail.c_str(); }
// -1 means the line is not split; 0 means it is split but holds no words.
int32_t splitArgumentCount() { return state().split ? static_cast<int32_t>(state().words.size()) : -1; }
const char* splitArgument(int32_t number) { return state().words.at(static_cast<size_t>(number - 1)).c_str(); }
const char* programPath() { return state().path.c_str(); }
const char* environmentValue(const char*) { return nullptr; }

void* allocate(size_t bytes) {
    // malloc(0) may return null, which would look like a failed allocation.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        std::abort();
    }
    state().blocks.push_back(block);
    return block;
}

int32_t createTextFile(const char*, bool) { return 0; }
void writeFileText(const char*) {}
void writeFileText(const ShortText&) {}
void writeFileLineBreak() {}
void closeFile() {}
void deleteFile() {}

}  // namespace console
