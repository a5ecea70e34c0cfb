/*
 * Turns the command line into the settings of the key prompt. scanCommandLine deals with help and
 * version requests, sets the defaults, and then lets each option overwrite its part of
 * keyprompt::settings. Checks that involve several options wait in validate until the last one is
 * read, because options may come in any order. A rejected setting or a call for help ends the
 * process, so a return from scanCommandLine means the settings passed.
 */
#include "command_line.hpp"

#include "argument_vector.hpp"
#include "console.hpp"
#include "cut_character.hpp"
#include "first_argument.hpp"
#include "key_list.hpp"
#include "key_prompt.hpp"
#include "option_parser.hpp"
#include "whole_number.hpp"

namespace commandline {
namespace {

// Every letter in both cases, so "-k" and "-K" are the same option.
constexpr const char* OptionString = "D:d:HhK:k:NnP:p:QqSsT:t:";

// The timeout argument is key,n: the key, this separator, then the seconds.
constexpr char TimeoutSeparator = ',';
// The shortest start, with a one-byte key. "y," passes this test and is refused later for its
// missing number.
constexpr int32_t TimeoutKeyAndSeparator = 2;
// timeoutSeconds holds 16 bits; a larger n is refused rather than wrapped.
constexpr int32_t LongestTimeout = 32767;

constexpr const char* InvalidTimeout = "Invalid timeout or no timeout keystroke specified";
constexpr const char* DefaultKeyNotListed = "Default keystroke not in list of valid keys";
constexpr const char* TimeoutKeyNotListed = "Timeout keystroke not in list of valid keys";
constexpr const char* HelpHint = "(use -h for help)";

// The build passes the project's major version, so that it is written down once.
#ifndef PROGRAM_VERSION_MAJOR
#error "PROGRAM_VERSION_MAJOR must come from the build: the project's major version"
#endif

// The version is joined in as adjacent string literals, so the macro must expand to a quoted
// string.
constexpr const char* HelpLines[] = {
    "Tapsel * Version " PROGRAM_VERSION_MAJOR " * Copyright (c) the Tapsel developers, free to share",
    "",
    "Usage: tapsel [-k keys] [-d key] [-t key,n] [-p prompt] [-n] [-q] [-s]",
    "",
    "  -k keys    specifies the list of valid keystrokes; default is YN",
    "  -d key     specifies a default key that will be used if Enter is pressed",
    "  -t key,n   choose specified key automatically if no keys pressed in 'n'",
    "             seconds",
    "  -p prompt  specifies the prompt to display (enclose in quotes if needed)",
    "  -n         does not display the list of keys in the prompt",
    "  -q         does not echo the key that was pressed or a carriage return",
    "  -s         indicates that the list of keys is case-sensitive",
    "",
    "If no parameters are specified, a \"[Y,N]\" prompt is displayed.",
    "",
    "The program's exit code is equal to the position of the key pressed in the key",
    "list.",
    "",
    "If Ctrl+C pressed, the exit code will be 255.",
};

// validate relies on this not returning: it has no return of its own after a failed check.
[[noreturn]] void reject(const char* message) {
    console::writeText(message);
    console::writeLineBreak();
    console::writeText(HelpHint);
    console::writeLineBreak();
    console::endProcess(ExitHelpOrRejected);
}

// Takes one "-t" argument into the settings. Returns whether it was good; the
// caller keeps only the answer for the last "-t".
bool takeTimeout(const ShortText& argument) {
    if (argument.length < TimeoutKeyAndSeparator) {
        return false;
    }
    // The key is taken before the separator is looked for, so a comma can be the key too: ",,5"
    // means comma after 5 seconds.
    const keylist::Entry key = keylist::entryAt(argument.text, argument.length, console::textIsUtf8());
    const int32_t separator = key.length;  // the key may take several bytes
    if (separator >= argument.length || argument.text[separator] != TimeoutSeparator) {
        return false;
    }
    // Stored before the number is checked. After a refusal the new key stands beside the old
    // seconds, until a later good "-t" replaces both or validate rejects the line.
    keyprompt::settings.timeoutKey = key.key;
    const int32_t numberStart = separator + 1;
    const ShortText number = shortText(argument.text + numberStart, argument.length - numberStart);
    int32_t seconds = 0;
    // The number may have leading spaces, a sign or a "$" for hexadecimal: "y,$0A" gives 10
    // seconds.
    if (number.length == 0 || !parseWholeNumber(number, seconds)) {
        return false;
    }
    // Zero and negative numbers are refused, and 32767 is the last value accepted, so the cast to
    // 16 bits below loses nothing.
    if (seconds < 1 || seconds > LongestTimeout) {
        return false;
    }
    keyprompt::settings.timeoutSeconds = static_cast<int16_t>(seconds);
    return true;
}

// Positions count from 1. The key is compared as stored, so validate must have raised the case of
// both key and list first.
bool listed(KeyCode key) { return keylist::positionOf(keyprompt::settings.keys, key, console::textIsUtf8()) > 0; }

void validate(bool timeoutInvalid) {
    KeyPromptSettings& settings = keyprompt::settings;
    const bool utf8 = console::textIsUtf8();
    // An argument longer than a ShortText was cut, maybe inside a character.
    cutcharacter::dropCutCharacter(settings.keys, utf8);
    cutcharacter::dropCutCharacter(settings.prompt, utf8);
    // Comes after the cut characters are dropped, so a list emptied by that gets the default as
    // well, just like an empty "-k" argument.
    if (settings.keys.length == 0) {
        settings.keys = shortText("YN");
    }
    // Must precede the list checks: the timeout key may come from a refused argument, and the user
    // should hear about that argument first.
    if (timeoutInvalid) {
        reject(InvalidTimeout);
    }
    // List and keys are raised together or not at all. "-k yn -d Y" is accepted; with "-s" added,
    // "Y" is not in "yn" and is rejected.
    if (!settings.caseSensitive) {
        settings.keys = upperCaseLetters(settings.keys);
        settings.defaultKey = keylist::upperCase(settings.defaultKey, utf8);
        settings.timeoutKey = keylist::upperCase(settings.timeoutKey, utf8);
    }
    // NoKey means no key was chosen, so there is nothing to look up.
    if (settings.defaultKey != NoKey && !listed(settings.defaultKey)) {
        reject(DefaultKeyNotListed);
    }
    if (settings.timeoutKey != NoKey && !listed(settings.timeoutKey)) {
        reject(TimeoutKeyNotListed);
    }
}

}  // namespace

void scanCommandLine() {
    if (firstargument::asksForHelp()) {
        showHelp();
    }
    firstargument::answerVersion("tapsel");
    // Must run before the loop, which writes only what the options name; run later it would wipe
    // them out.
    keyprompt::setDefaults();
    bool timeoutInvalid = false;
    KeyPromptSettings& settings = keyprompt::settings;
    const ShortText optionString = shortText(OptionString);
    // Keeps the parser from printing its own message for an option that the loop drops silently.
    options::scanner.reportErrors = false;
    for (uint8_t option = options::nextOption(optionString); option != options::EndOfOptions;
         option = options::nextOption(optionString)) {
        // Refers to the scanner's own field, which the next nextOption call changes, so anything
        // needed later must be stored during this pass.
        const ShortText& argument = options::scanner.optionArgument;
        switch (option) {
            case 'D':
            case 'd':
                // An empty argument has no first character: no default key.
                settings.defaultKey = keylist::firstKey(argument, console::textIsUtf8());
                break;
            case 'H':
            case 'h':
                // Ends the process, so control does not fall into the "-k" case.
                showHelp();
            case 'K':
            case 'k':
                settings.keys = argument;
                break;
            case 'N':
            case 'n':
                settings.showList = false;
                break;
            case 'P':
            case 'p':
                settings.prompt = argument;
                break;
            case 'Q':
            case 'q':
                settings.quiet = true;
                break;
            case 'S':
            case 's':
                settings.caseSensitive = true;
                break;
            case 'T':
            case 't':
                // Assigned, not combined: "-t y,0 -t y,5" is accepted, while the reverse order is
                // rejected.
                timeoutInvalid = !takeTimeout(argument);
                break;
            default:  // the parser's error result: dropped without a word
                break;
        }
    }
    // Runs after the loop so that "-s" counts even when it follows "-k" or "-d".
    validate(timeoutInvalid);
}

void showHelp() {
    for (const char* line : HelpLines) {
        console::writeText(line);
        console::writeLineBreak();
    }
    // The same exit code as for a rejected command line, so a calling script cannot tell the two
    // apart.
    console::endProcess(ExitHelpOrRejected);
}

// Uses the same encoding test as validate does for the single keys; if they differed, a listed key
// might no longer be found.
ShortText upperCaseLetters(const ShortText& text) { return keylist::upperCase(text, console::textIsUtf8()); }

}  // namespace commandline
