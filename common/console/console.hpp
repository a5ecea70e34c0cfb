// The one interface through which the programs reach the platform: keyboard,
// cursor and screen size, standard output, process end, the wait clock, the
// command line, the environment and one output text file.
//
// Every platform has its own implementation file behind this header; the build
// picks one. Nothing platform-specific may appear here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text.hpp"

namespace console {

// Exit codes and run-time error numbers the console itself produces.
constexpr uint8_t ExitBreak = 255;             // Ctrl+C noticed by the system itself
constexpr uint8_t ExitRuntimeError = 255;      // a run-time error with no exit code of its own
constexpr int32_t ErrorDiskFull = 101;         // fewer bytes written than asked
constexpr int32_t ErrorOutOfMemory = 203;
constexpr int32_t ErrorNoKeyboard = 6;         // no terminal to read a key from

// Screen size when the platform reports none.
constexpr int32_t DefaultScreenColumns = 80;
constexpr int32_t DefaultScreenRows = 25;

// Module start-up: reads the screen size. Runs once.
void start();

// The console set-up each program makes before it reads options: Ctrl+Break
// no longer ends the program but reaches nextKeyByte as 3, screen output goes
// through the system's character output, and standard input and output are
// bound to the process's standard handles (keys come from the keyboard
// itself). A failure ends the process with a run-time error.
void setUp();

// Keyboard. A key without a character code gives 0, then its scan code.
// Without a keyboard (no terminal) nextKeyByte ends the process with a line
// on standard error that says so, as a run-time error; an unfinished output
// file is removed first.
uint8_t nextKeyByte();

// Whether a key has arrived; never waits.
bool keyWaiting();

// Sleeps until a key has arrived or `milliseconds` have passed, and tells
// whether a key waits. It may return early without a key; the caller's clock
// decides whether the time is up.
bool keyWithin(uint32_t milliseconds);

// Throws away every key that has already arrived, without waiting, and then
// shows what was written so far: a key typed once that shows is kept.
void discardTypeAhead();

// Whether there is a keyboard to read keys from at all.
bool keyboardPresent();

// Says on standard error that there is no terminal to read a key from,
// removes an unfinished output file and ends the process with `exitCode`.
[[noreturn]] void endWithoutKeyboard(uint8_t exitCode);

// The program edits on the screen from here on: its output goes to the
// screen even when standard output is redirected, the console follows the
// cursor (on a terminal it asks where the cursor is, once), and a change of
// the screen's size arrives as the key scan::ScreenResized.
void drawOnScreen();

// Cursor position, 1-based. Placing the cursor off the screen does nothing.
int32_t cursorColumn();
int32_t cursorRow();
void placeCursor(int32_t column, int32_t row);

// Screen size, read at start-up and again when the screen changes size.
int32_t screenColumns();
int32_t screenRows();

// Standard output, which may be redirected. Each write is checked; a failure
// ends the process with a run-time error.
void writeText(const ShortText& text);
void writeText(const char* text);
void writeNumber(int32_t number);
void writeChar(char character);
void writeLineBreak();

// The highest exit code that gives the calling script an answer; each
// program sets it before anything else. A run-time error numbered 0 to that
// code ends the process with ExitRuntimeError instead of its number, so that
// it never passes for an answer.
void setHighestAnswerCode(uint8_t exitCode);

// Flushes standard output, puts the terminal back as it was and ends the
// process with the exit code.
[[noreturn]] void endProcess(uint8_t exitCode);

// Writes the "Runtime error NNN" line and ends the process with that number.
[[noreturn]] void runtimeError(int32_t errorNumber);

// Milliseconds on a clock that no change of the time of day moves (on DOS the
// BIOS clock, with a reading below the last one counted as midnight). It
// wraps around after 2^32 ms, so only differences of readings mean anything.
uint32_t clockMilliseconds();

// The command line. A platform that hands over the raw command tail gives it
// through commandTail and reports -1 from splitArgumentCount; a platform whose
// shell has already split the words reports their number and hands them out
// through splitArgument (1-based), leaving commandTail empty.
const char* commandTail();
int32_t splitArgumentCount();
const char* splitArgument(int32_t number);
const char* programPath();

// The value of the first environment entry whose name equals `name`, the case
// of a..z ignored; nullptr when there is none. The text lives until the
// process ends.
const char* environmentValue(const char* name);

// The run handles a secret: from now on no core file or memory dump of the
// process may show it.
void protectSecrets();

// Memory that lives until the process ends. Running out ends the process
// with run-time error 203.
void* allocate(size_t bytes);

// The one output text file. createTextFile creates or empties it and returns
// 0 or the system's error number; with `ownerOnly` the file is readable by
// its owner alone, and an existing file may be replaced by a new one instead
// of emptied, so that nobody who opened it before can read the answer. The
// open never waits. A target that is no regular file (a terminal, a pipe) is
// written but never emptied or removed, and a target that may not receive
// the answer is refused. The other operations end the process with a
// run-time error when they fail. deleteFile removes the file just closed,
// when its name still refers to it; a file already gone is no error.
int32_t createTextFile(const char* name, bool ownerOnly);
void writeFileText(const char* text);
void writeFileText(const ShortText& text);
void writeFileLineBreak();
void closeFile();
void deleteFile();

// Whether text (keys, output, the command line and the environment) is UTF-8,
// so that one character may take several bytes and zero, one or two cells.
// Otherwise every byte is one character of one cell.
bool textIsUtf8();

// The command interpreter that runs batch files on this platform.
enum class CommandInterpreter : uint8_t {
    CommandCom,  // DOS: "<", ">" and "|" act wherever they stand, no escape
    CmdExe,      // Windows: "^" escapes, "&" separates commands
    PosixShell,  // POSIX: no batch files; a shell function reads them as text
};
CommandInterpreter commandInterpreter();

}  // namespace console

// The program's own entry, defined by each program and called by the
// platform's start code. It never returns: every path ends in endProcess.
[[noreturn]] void programMain();
