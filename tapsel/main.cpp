// Asks for one key out of a list and ends with its position as the exit code.
#include "argument_vector.hpp"
#include "command_line.hpp"
#include "console.hpp"
#include "key_prompt.hpp"
#include "option_parser.hpp"

void programMain() {
    console::setHighestAnswerCode(HighestKeyPosition);
    arguments::start();
    console::start();
    options::start();  // the stopwatch needs no start-up

    console::setUp();
    commandline::scanCommandLine();
    keyprompt::composePrompt();
    keyprompt::waitForKey();
}
