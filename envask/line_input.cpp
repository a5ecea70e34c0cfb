/*
 * Turns the command line into one shared settings record, lets the user edit the value of an
 * environment variable, and writes the result as a SET line. The three stages must run in order:
 * scanOptions fills the settings and loads the value, validateSettings checks them and creates the
 * output file, and runInput edits the value in place and writes the file. Failed checks, an abort
 * and an empty line all end the process through finish, which wipes the value first.
 */
#include "line_input.hpp"

#include "argument_vector.hpp"
#include "console.hpp"
#include "cut_character.hpp"
#include "first_argument.hpp"
#include "line_editor.hpp"
#include "option_parser.hpp"
#include "set_line.hpp"
#include "whole_number.hpp"

// The build passes the project's major version, so that it is written down once.
#ifndef PROGRAM_VERSION_MAJOR
#error "PROGRAM_VERSION_MAJOR must come from the build: the project's major version"
#endif

namespace {

// A colon after a letter means that the option takes an argument. Both cases are listed because
// the scan sees the letter as typed; applyOption folds it only afterwards.
constexpr const char* OptionString = "BbF:f:HhL:l:MmNnOoP:p:UuV:v:";
constexpr int32_t NameBufferSize = ShortTextCapacity + 1;

void writeLine(const char* text) {
    console::writeText(text);
    console::writeLineBreak();
}

// A repeated option overwrites what the earlier one stored, so the last -v, -f, -l or -p counts.
void applyOption(uint8_t option) {
    LineInputSettings& settings = lineinput::settings;
    const ShortText& argument = options::scanner.optionArgument;
    // The scanner reports the argument's full length, so a length above the capacity shows that
    // the stored text is only its beginning.
    const bool cut = options::scanner.optionArgumentLength > ShortTextCapacity;
    switch (upperCaseLetter(static_cast<char>(option))) {
    case 'B':
        settings.cursorAtBeginning = true;
        break;
    case 'F':
        settings.outputFileName = argument;
        settings.outputFileNameTooLong = cut;
        break;
    case 'H':
        // Does not return, so control never runs on into the length case.
        lineinput::showHelp();
    case 'L':
        if (!parseWholeNumber(argument, settings.maxLength)) {
            // Zero lies outside the accepted range, so a length that cannot be parsed is refused
            // later by validateSettings, just like "-l 0".
            settings.maxLength = 0;
        }
        break;
    case 'M':
        settings.mask = true;
        break;
    case 'N':
        settings.numericOnly = true;
        break;
    case 'O':
        settings.overtype = true;
        break;
    case 'P':
        settings.prompt = argument;
        break;
    case 'U':
        settings.upperCase = true;
        break;
    case 'V':
        toTerminated(argument, settings.variableName);
        settings.variableNameTooLong = cut;
        // The folded name serves both the lookup and the SET line: "-v path" reads and writes
        // PATH.
        for (int32_t index = 0; settings.variableName[index] != '\0'; ++index) {
            settings.variableName[index] = upperCaseLetter(settings.variableName[index]);
        }
        break;
    default:
        // unrecognised options and missing arguments pass without a word
        break;
    }
}

}  // namespace

namespace lineinput {

// Static storage starts zeroed, and scanOptions relies on that: it sets no default for mask,
// numericOnly, upperCase, the names or their too-long flags.
LineInputSettings settings;

void scanOptions() {
    if (firstargument::asksForHelp()) {
        showHelp();
    }
    firstargument::answerVersion("envask");
    settings.overtype = false;
    settings.cursorAtBeginning = false;
    settings.maxLength = InputLengthLimit;
    settings.prompt = ShortText{};
    options::scanner.reportErrors = false;
    const ShortText optionString = shortText(OptionString);
    for (uint8_t option = options::nextOption(optionString); option != options::EndOfOptions;
         option = options::nextOption(optionString)) {
        applyOption(option);
    }
    // Loaded only after the last option, when the variable name is final. From here on the process
    // holds the value, so it must end through finish.
    setline::loadValue(settings.variableName, settings.value);
}

// The file is created last, so an error in the name or the length leaves an existing output file
// untouched.
void validateSettings() {
    // An argument longer than a ShortText was cut, maybe inside a character.
    cutcharacter::dropCutCharacter(settings.prompt, console::textIsUtf8());
    if (settings.variableNameTooLong) {
        failCommandLine("Environment variable name too long", ExitCommandLine);
    }
    if (settings.variableName[0] == '\0') {
        failCommandLine("Environment variable name not specified", ExitCommandLine);
    }
    if (settings.outputFileName.length == 0) {
        failCommandLine("Output file name not specified", ExitCommandLine);
    }
    if (settings.maxLength < 1 || settings.maxLength > InputLengthLimit) {
        failCommandLine("Invalid maximum length specified", ExitCommandLine);
    }
    if (settings.mask) {
        // Masking overrides -n: a masked line takes any character, not digits only.
        settings.numericOnly = false;
        console::protectSecrets();
    }
    char fileName[NameBufferSize];
    toTerminated(settings.outputFileName, fileName);
    // A typed secret must not land in a file that others can read. A name
    // cut short would name another file.
    if (settings.outputFileNameTooLong || console::createTextFile(fileName, settings.mask) != 0) {
        failCommandLine("Cannot open file for output", ExitCommandLine);
    }
}

void runInput() {
    console::drawOnScreen();
    lineeditor::writePrompt(settings.prompt);
    const bool confirmed = lineeditor::editLine(settings.value, settings.maxLength, settings.mask,
                                                settings.upperCase, settings.numericOnly, settings.overtype,
                                                settings.cursorAtBeginning);
    // Ctrl+C empties the value too, so only the confirmed flag tells exit code 1 from exit code 2.
    if (!confirmed || settings.value[0] == '\0') {
        console::closeFile();
        console::deleteFile();
        finish(confirmed ? ExitEmptyLine : ExitAborted);
    }
    // Also closes the output file.
    setline::writeSetLine(settings.variableName, settings.value);
}

void showHelp() {
    writeLine("Envask * Version " PROGRAM_VERSION_MAJOR " * Copyright (c) the Envask developers");
    writeLine("");
    writeLine("Usage: envask -v var -f filename [-l length] [-p prompt] [-b] [-m] [-n] [-o]");
    writeLine("              [-u]");
    writeLine("");
    writeLine("  -v var       specifies the environment variable name to create/edit");
    writeLine("  -f filename  specifies the name of the output batch file");
    console::writeText("  -l length    limits the length of the input string (range=1 to ");
    console::writeNumber(InputLengthLimit);
    writeLine(")");
    writeLine("  -p prompt    the prompt to display (enclose in quotes if needed)");
    writeLine("  -b           position cursor at beginning of input line, instead of the end");
    writeLine("  -m           mask input (typed characters appear as asterisks)");
    writeLine("  -n           numeric input only (0-9)");
    writeLine("  -o           start editing in overtype mode rather than insert mode");
    writeLine("  -u           upper case input (all typed characters forced to upper case)");
    writeLine("");
    writeLine("Places the contents of the specified environment variable onto the input line");
    writeLine("for editing. Then the output batch file is created in the following form:");
    writeLine("  SET varname=value");
    writeLine("");
    writeLine("Exit codes:");
    writeLine("  1  User pressed Ctrl+C to abort the input");
    writeLine("  2  Nothing entered on the input line");
    writeLine("  3  Error on the command line");
    console::endProcess(ExitHelp);
}

// Ends through finish because scanOptions has already loaded the variable's value when a check
// fails.
void failCommandLine(const char* message, uint8_t exitCode) {
    writeLine(message);
    writeLine("Use -h for help");
    finish(exitCode);
}

// showHelp may bypass this, as both of its calls come before the value is loaded.
void finish(uint8_t exitCode) {
    wipeText(settings.value, LineCapacity);
    setline::clearDoubledValue();
    console::endProcess(exitCode);
}

}  // namespace lineinput
