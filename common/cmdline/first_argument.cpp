#include "first_argument.hpp"

#include <cstdint>

#include "argument_vector.hpp"
#include "console.hpp"

// The build passes the project's version, so that it is written down once,
// and whether the platform's own tools end a line with a line feed alone.
#ifndef PROGRAM_VERSION
#error "PROGRAM_VERSION must come from the build: the project version"
#endif
#ifndef PROGRAM_VERSION_LINE_FEED
#error "PROGRAM_VERSION_LINE_FEED must come from the build: 1 on POSIX, 0 where lines end in CR LF"
#endif

namespace {

constexpr uint8_t ExitVersionShown = 0;

// Scripts compare the version line as text, so it ends the way the
// platform's own tools end a line (a line feed alone on POSIX), while every
// other text of the programs keeps its CR LF.
constexpr bool VersionEndsInLineFeed = PROGRAM_VERSION_LINE_FEED != 0;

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
    if (VersionEndsInLineFeed) {
        console::writeChar('\n');
    } else {
        console::writeLineBreak();
    }
    console::endProcess(ExitVersionShown);
}

}  // namespace firstargument
