#include "command_line.hpp"

#include "console.hpp"
#include "key_prompt.hpp"

namespace commandline {

void scanCommandLine() { keyprompt::setDefaults(); }

void showHelp() { console::endProcess(ExitHelpOrRejected); }

ShortText upperCaseLetters(const ShortText& text) {
    ShortText result = text;
    for (int32_t index = 0; index < result.length; ++index) {
        result.text[index] = upperCaseLetter(result.text[index]);
    }
    return result;
}

}  // namespace commandline
