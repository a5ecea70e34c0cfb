// Lets the user edit an environment variable's value on one line and writes
// the result as a batch file "SET NAME=value" for the calling script.
#include "argument_vector.hpp"
#include "console.hpp"
#include "line_editor.hpp"
#include "line_input.hpp"
#include "option_parser.hpp"

void programMain() {
    console::setHighestAnswerCode(ExitCommandLine);
    arguments::start();  // the text buffers need no start-up
    options::start();
    console::start();
    lineeditor::start();

    lineinput::scanOptions();
    lineinput::validateSettings();
    lineinput::runInput();
    lineinput::finish(ExitConfirmed);
}
