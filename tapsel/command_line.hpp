// Turns the command line into validated key-prompt settings, or ends the
// process with the help screen or a message.
#pragma once

#include "text.hpp"

namespace commandline {

void scanCommandLine();
[[noreturn]] void showHelp();
// Every key of the list in upper case (a..z alone unless text is UTF-8).
ShortText upperCaseLetters(const ShortText& text);

}  // namespace commandline
