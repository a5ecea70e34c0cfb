// Runs the line editor once for the end-to-end tests and the benchmark:
//   edit_driver [-m] [-u] [-n] [-o] [-b] [-l N] [-p prompt] [value]
// -m mask, -u upper case, -n digits only, -o overtype, -b cursor at the
// beginning, -l the length limit (default 2048). The prompt is written first,
// then the value is edited. The result goes to the file named by
// EDIT_DRIVER_RESULT, or is printed in brackets on the next line when that is
// not set. Exit code 0 after Enter, 1 after Ctrl+C, 2 for a wrong argument.
#include <cstdint>

#include "console.hpp"
#include "line_editor.hpp"
#include "text.hpp"

namespace {

constexpr uint8_t ExitAccepted = 0;
constexpr uint8_t ExitAborted = 1;
constexpr uint8_t ExitUsage = 2;
constexpr int32_t DefaultLimit = LineCapacity - 1;

char value[LineCapacity];

[[noreturn]] void usage() {
    console::writeText("usage: edit_driver [-m] [-u] [-n] [-o] [-b] [-l N] [-p prompt] [value]");
    console::writeLineBreak();
    console::endProcess(ExitUsage);
}

int32_t parseLimit(const char* text) {
    int32_t limit = 0;
    if (*text == '\0') {
        usage();
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9' || limit > DefaultLimit) {
            usage();
        }
        limit = limit * 10 + (*text - '0');
    }
    return limit;
}

}  // namespace

void programMain() {
    console::start();
    lineeditor::start();

    bool mask = false;
    bool upperCase = false;
    bool numericOnly = false;
    bool overtype = false;
    bool atBeginning = false;
    int32_t limit = DefaultLimit;
    const char* prompt = "";
    const int32_t count = console::splitArgumentCount();
    for (int32_t number = 1; number <= count; ++number) {
        const char* word = console::splitArgument(number);
        if (word[0] != '-' || word[1] == '\0' || word[2] != '\0') {
            copyText(value, LineCapacity, word);
            continue;
        }
        switch (word[1]) {
            case 'm': mask = true; break;
            case 'u': upperCase = true; break;
            case 'n': numericOnly = true; break;
            case 'o': overtype = true; break;
            case 'b': atBeginning = true; break;
            case 'l':
                if (number == count) {
                    usage();
                }
                limit = parseLimit(console::splitArgument(++number));
                break;
            case 'p':
                if (number == count) {
                    usage();
                }
                prompt = console::splitArgument(++number);
                break;
            default: usage();
        }
    }

    console::drawOnScreen();
    lineeditor::writePrompt(shortText(prompt));
    const bool accepted = lineeditor::editLine(value, limit, mask, upperCase, numericOnly, overtype, atBeginning);

    const char* resultFile = console::environmentValue("EDIT_DRIVER_RESULT");
    if (resultFile != nullptr && resultFile[0] != '\0') {
        const int32_t error = console::createTextFile(resultFile, false);
        if (error != 0) {
            console::runtimeError(error);
        }
        console::writeFileText(value);
        console::closeFile();
    } else {
        console::writeText("[");
        console::writeText(value);
        console::writeText("]");
        console::writeLineBreak();
    }
    console::endProcess(accepted ? ExitAccepted : ExitAborted);
}
