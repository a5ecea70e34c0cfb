// Placeholder POSIX console; replaced by the real terminal implementation.
#include <cstdlib>
#include <unistd.h>

#include "console.hpp"

namespace {
// Set once by main and read by the command-line functions below. build copies each word into its
// own memory, so reordering options leaves this array as it was.
int savedCount;
char** savedWords;
}

namespace console {
void start() {}
void setUp() {}
// Waits for one byte from standard input; end of input or a read error ends the process with code
// 1.
uint8_t nextKeyByte() { unsigned char b = 0; if (read(0, &b, 1) != 1) _exit(1); return b; }
bool keyWaiting() { return false; }
int32_t cursorColumn() { return 1; }
int32_t cursorRow() { return 1; }
void placeCursor(int32_t, int32_t) {}
int32_t screenColumns() { return DefaultScreenColumns; }
int32_t screenRows() { return DefaultScreenRows; }
void writeText(const ShortText& text) { (void)!write(1, text.text, text.length); }
void writeText(const char* text) { (void)!write(1, text, static_cast<size_t>(textLength(text))); }
void writeNumber(int32_t) {}
void writeChar(char c) { (void)!write(1, &c, 1); }
void writeLineBreak() { (void)!write(1, "\r\n", 2); }
// _exit skips exit handlers and stdio flushing. The output functions here call write directly, so
// they leave no text in a buffer.
void endProcess(uint8_t code) { _exit(code); }
void runtimeError(int32_t n) { _exit(n); }
TimeOfDay timeOfDay() { return TimeOfDay{}; }
const char* commandTail() { return ""; }
// The program's path is not counted: "prog -a x" has an argc of 3 and gives 2. Word numbers 1 and
// 2 then index savedWords directly.
int32_t splitArgumentCount() { return savedCount - 1; }
const char* splitArgument(int32_t n) { return savedWords[n]; }
const char* programPath() { return savedWords[0]; }
const char* environmentValue(const char*) { return nullptr; }
void* allocate(size_t bytes) { return std::malloc(bytes); }
int32_t createTextFile(const char*, bool) { return 1; }
void writeFileText(const char*) {}
void writeFileText(const ShortText&) {}
void writeFileLineBreak() {}
void closeFile() {}
void deleteFile() {}
}  // namespace console

int main(int argc, char** argv) {
    // Both must be set before programMain, which reads the command line through them.
    savedCount = argc;
    savedWords = argv;
    programMain();
}
