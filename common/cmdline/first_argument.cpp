#include "first_argument.hpp"

#include <cstdint>

#include "argument_vector.hpp"
#include "console.hpp"

// The build passes the project's version, so that it is written down once.
#ifndef PROGRAM_VERSION
#error "PROGRAM_VERSION must come from the build: the project version"
#endif

namespace {

constexpr uint8_t ExitVersionShown = 0;

}  // namespace

namespace firstargument {

bool asksForHelp() {
    const ShortText first = arguments::argumentText(1);
    return equals(first, "/?") || equals(first, "--help");
}

void answerVersion(const char* programName) {
    if (!equals(arguments::argumentText(1), "--version")) {
        return;
    }
    console::writeText(programName);
    console::writeChar(' ');
    console::writeText(PROGRAM_VERSION);
    console::writeLineBreak();
    console::endProcess(ExitVersionShown);
}

}  // namespace firstargument
