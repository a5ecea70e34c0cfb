// What a first argument alone asks for, before any option is read: the help
// screen ("/?", and "--help" as scripts on POSIX expect) or the version.
#pragma once

namespace firstargument {

// Whether argument 1 is exactly "/?" or "--help".
bool asksForHelp();

// When argument 1 is exactly "--version": writes one line, the program's
// name and the release's version, ending in a line feed alone on POSIX and
// in CR LF elsewhere, and ends the process with exit code 0.
// Returns otherwise.
void answerVersion(const char* programName);

}  // namespace firstargument
