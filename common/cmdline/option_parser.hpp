// Hands out command-line options one at a time in the manner of a getopt
// parser, over a list of its own that it reorders as it scans.
#pragma once

#include <cstdint>

#include "argument_vector.hpp"
#include "text.hpp"

namespace options {

constexpr uint8_t EndOfOptions = 255;
constexpr uint8_t NonOptionCode = 1;
constexpr uint8_t UnknownOption = '?';
constexpr uint8_t MissingArgument = ':';   // colon mode only

enum class Ordering : uint8_t { StopAtNonOption = 0, Permute = 1, ReturnNonOptions = 2 };

struct OptionScanner {
    ArgumentVector arguments;
    int32_t argumentCount;
    int32_t nextIndex;
    int32_t clusterPosition;
    int32_t firstNonOption;
    int32_t lastNonOption;
    Ordering ordering;
    bool reportErrors;
    char failedOption;
    ShortText optionArgument;
    int32_t optionArgumentLength;  // of the whole argument, which optionArgument cuts to 255
    bool scanEnded;  // EndOfOptions was returned; calls return it again until nextIndex is set to 0
};

// The module's scanner. Callers may read optionArgument, optionArgumentLength,
// failedOption and nextIndex, set reportErrors, and set nextIndex to 0 to
// start a new scan.
extern OptionScanner scanner;

// Module start-up: builds the scanner's list and resets the scan.
void start();

// Starts over on a list the caller built (for tests and tools).
void startWith(const ArgumentVector& list);

// The next option character, '?' or ':' for an error, NonOptionCode, or
// EndOfOptions. Once EndOfOptions is returned, further calls return it again
// and change nothing until nextIndex is set to 0. The bytes EndOfOptions and
// NonOptionCode are never option characters: listed in the option string,
// they are still reported as illegal.
uint8_t nextOption(ShortText optionString);

}  // namespace options
