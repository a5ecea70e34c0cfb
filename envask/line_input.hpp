// The line-input run: the settings from the command line, their checks, the
// output batch file and the interaction, ending with the exit code that tells
// the calling script what happened.
#pragma once

#include <cstdint>

#include "line_capacity.hpp"
#include "text.hpp"

// Exit codes the calling script tests.
constexpr uint8_t ExitConfirmed = 0;     // the SET line was written
constexpr uint8_t ExitHelp = 0;
constexpr uint8_t ExitAborted = 1;       // Ctrl+C; no file is left
constexpr uint8_t ExitEmptyLine = 2;     // an empty line confirmed; no file is left
constexpr uint8_t ExitCommandLine = 3;   // a command-line error

struct LineInputSettings {
    char variableName[LineCapacity];  // letters a..z in capitals
    char value[LineCapacity];
    ShortText outputFileName;
    bool variableNameTooLong;  // the -v argument did not fit: no other name may be taken for it
    bool outputFileNameTooLong;
    ShortText prompt;
    int32_t maxLength;
    bool upperCase;
    bool mask;
    bool numericOnly;
    bool overtype;
    bool cursorAtBeginning;
};

namespace lineinput {

extern LineInputSettings settings;

// Reads the options into the settings and loads the variable's value. Ends
// the process with the help screen for a first argument "/?" or for -h.
void scanOptions();

// Checks the settings and creates (or empties) the output file. The first
// failed check ends the process with its message and exit code 3. With -m
// the process is made to keep the secret first (no core dump).
void validateSettings();

// Shows the prompt and the editor. Ends the process on Ctrl+C and on an
// empty line; returns once the SET line is written and the file closed.
void runInput();

[[noreturn]] void showHelp();
[[noreturn]] void failCommandLine(const char* message, uint8_t exitCode);

// Overwrites every buffer that held the typed value, then ends the process.
[[noreturn]] void finish(uint8_t exitCode);

}  // namespace lineinput
