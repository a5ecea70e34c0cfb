/*
 * Walks a list of command-line arguments and hands out one option character per call, with its
 * argument left in the shared scanner. nextOption sets the scan up when nextIndex is 0, asks
 * findOptionElement for the next element when no cluster is open, then reads a single character
 * from it and looks it up in the option string. In Permute ordering the passed non-options are
 * moved behind the options, so at the end nextIndex points at the first of them. A list must be
 * set through start or startWith before the first call.
 */
#include "option_parser.hpp"

#include "console.hpp"

namespace options {

OptionScanner scanner;

namespace {

constexpr char StopOrderingMark = '+';
constexpr char ReturnOrderingMark = '-';
constexpr char ArgumentMark = ':';
constexpr char DashStart = '-';
constexpr char SlashStart = '/';
constexpr int32_t ClusterStart = 2;  // 1-based position of the first option character

enum class OptionKind : uint8_t { NotListed, Plain, TakesArgument };

// There is no range check here, so callers compare the index with argumentCount first.
const char* entry(int32_t index) { return scanner.arguments.entries[index]; }

bool isOptionStart(char character) { return character == DashStart || character == SlashStart; }

// A lone "-" or "/" has no option character and counts as a non-option. "--" does pass this test,
// which is what makes the Permute skip loop stop at it.
bool isOptionElement(const char* text) { return isOptionStart(text[0]) && text[1] != '\0'; }

bool isEndMarker(const char* text) { return text[0] == DashStart && text[1] == DashStart && text[2] == '\0'; }

bool hasOrderingMark(const ShortText& optionString) {
    return optionString.length > 0 &&
           (optionString.text[0] == StopOrderingMark || optionString.text[0] == ReturnOrderingMark);
}

// The colon may stand first or directly behind an ordering mark, as in ":ab" or "+:ab".
bool isColonMode(const ShortText& optionString) {
    const int32_t position = hasOrderingMark(optionString) ? 1 : 0;
    return position < optionString.length && optionString.text[position] == ArgumentMark;
}

// The first occurrence of `character` among the option characters decides.
// The two result codes that are no characters cannot be options: returning
// them would end the caller's loop or pose as a non-option.
OptionKind kindOf(const ShortText& optionString, char character) {
    if (character == ArgumentMark || static_cast<uint8_t>(character) == EndOfOptions ||
        static_cast<uint8_t>(character) == NonOptionCode) {
        return OptionKind::NotListed;
    }
    // The ordering mark is skipped so that it cannot match as an option. In "+ab:c", 'a' and 'c'
    // are plain and 'b' takes an argument.
    for (int32_t index = hasOrderingMark(optionString) ? 1 : 0; index < optionString.length; ++index) {
        if (optionString.text[index] == character) {
            const bool marked = index + 1 < optionString.length && optionString.text[index + 1] == ArgumentMark;
            return marked ? OptionKind::TakesArgument : OptionKind::Plain;
        }
    }
    return OptionKind::NotListed;
}

// Resets the position but neither the list, which keeps the order an earlier scan gave it, nor
// reportErrors, which stays as the caller set it.
void startScan(const ShortText& optionString) {
    scanner.nextIndex = 1;
    scanner.firstNonOption = 1;
    scanner.lastNonOption = 1;
    scanner.failedOption = '?';
    scanner.clusterPosition = 0;
    scanner.scanEnded = false;
    scanner.ordering = Ordering::Permute;
    if (optionString.length > 0 && optionString.text[0] == StopOrderingMark) {
        scanner.ordering = Ordering::StopAtNonOption;
    } else if (optionString.length > 0 && optionString.text[0] == ReturnOrderingMark) {
        scanner.ordering = Ordering::ReturnNonOptions;
    }
}

void swapEntries(int32_t first, int32_t second) {
    char* kept = scanner.arguments.entries[first];
    scanner.arguments.entries[first] = scanner.arguments.entries[second];
    scanner.arguments.entries[second] = kept;
}

// Moves the options used since (lastNonOption to nextIndex - 1) in front of
// the non-options passed over (firstNonOption to lastNonOption - 1), keeping
// the order inside each block, by swapping equal pieces in place.
void exchangeBlocks() {
    int32_t bottom = scanner.firstNonOption;
    int32_t middle = scanner.lastNonOption;
    int32_t top = scanner.nextIndex;
    // Each round puts the shorter block in its final place and shrinks the rest, until one block
    // is empty. With "a b -x" at entries 1 to 3, the first round swaps 1 and 3 to give "-x b a",
    // the second swaps 2 and 3 to give "-x a b".
    while (top > middle && middle > bottom) {
        if (top - middle > middle - bottom) {
            const int32_t length = middle - bottom;
            for (int32_t index = 0; index < length; ++index) {
                swapEntries(bottom + index, top - length + index);
            }
            top -= length;
        } else {
            const int32_t length = top - middle;
            for (int32_t index = 0; index < length; ++index) {
                swapEntries(bottom + index, middle + index);
            }
            bottom += length;
        }
    }
    // The non-options moved up by the number of entries just used. In the example above, 1 becomes
    // 2, and the block now ends at nextIndex, 4.
    scanner.firstNonOption += scanner.nextIndex - scanner.lastNonOption;
    scanner.lastNonOption = scanner.nextIndex;
}

void takeArgument(const char* text) {
    scanner.optionArgument = shortText(text);
    scanner.optionArgumentLength = textLength(text);
}

uint8_t endScan() {
    scanner.scanEnded = true;
    return EndOfOptions;
}

void report(const char* message, char character) {
    if (!scanner.reportErrors) {
        return;
    }
    console::writeText(entry(0));
    console::writeText(message);
    console::writeChar(character);
    console::writeLineBreak();
}

// Finds the argument that holds the next option characters, moving passed
// non-options behind the options in Permute ordering. Returns 0 when an
// option element was found, else the result of the call.
uint8_t findOptionElement() {
    if (scanner.ordering == Ordering::Permute) {
        // Entries between lastNonOption and nextIndex were used since the last search. They must
        // go in front of the waiting non-options before more are passed over, because one pair of
        // indexes can describe only one unbroken block.
        if (scanner.firstNonOption != scanner.lastNonOption && scanner.lastNonOption != scanner.nextIndex) {
            exchangeBlocks();
        } else if (scanner.lastNonOption != scanner.nextIndex) {
            scanner.firstNonOption = scanner.nextIndex;
        }
        while (scanner.nextIndex < scanner.argumentCount && !isOptionElement(entry(scanner.nextIndex))) {
            ++scanner.nextIndex;
        }
        scanner.lastNonOption = scanner.nextIndex;
    }
    // Everything behind the end marker is left to the program as non-options.
    if (scanner.nextIndex < scanner.argumentCount && isEndMarker(entry(scanner.nextIndex))) {
        // The marker counts as used and moves in front with the options. For "a -x -- c" the list
        // ends as "-x -- a c" with nextIndex 3, so the caller reads "a" and "c".
        ++scanner.nextIndex;
        if (scanner.firstNonOption != scanner.lastNonOption && scanner.lastNonOption != scanner.nextIndex) {
            exchangeBlocks();
        } else if (scanner.firstNonOption == scanner.lastNonOption) {
            scanner.firstNonOption = scanner.nextIndex;
        }
        scanner.lastNonOption = scanner.argumentCount;
        scanner.nextIndex = scanner.argumentCount;
    }
    if (scanner.nextIndex >= scanner.argumentCount) {
        // Steps back to the first non-option, so the caller finds the arguments left over from
        // nextIndex on.
        if (scanner.firstNonOption != scanner.lastNonOption) {
            scanner.nextIndex = scanner.firstNonOption;
        }
        return endScan();
    }
    if (!isOptionElement(entry(scanner.nextIndex))) {
        if (scanner.ordering == Ordering::StopAtNonOption) {
            return endScan();
        }
        // Only ReturnNonOptions gets here, since the Permute loop stops at nothing but an option
        // element or the end of the list.
        takeArgument(entry(scanner.nextIndex));
        ++scanner.nextIndex;
        return NonOptionCode;
    }
    scanner.clusterPosition = ClusterStart;
    return 0;
}

}  // namespace

void startWith(const ArgumentVector& list) {
    // Zeroing leaves nextIndex at 0, which makes the next nextOption call run startScan. Only the
    // entries pointer is copied, so reordering shows in the caller's array too.
    scanner = OptionScanner{};
    scanner.arguments = list;
    scanner.argumentCount = list.count;
    scanner.reportErrors = true;
}

void start() {
    ArgumentVector list{};
    build(list);
    startWith(list);
}

uint8_t nextOption(ShortText optionString) {
    scanner.optionArgument = ShortText{};
    scanner.optionArgumentLength = 0;
    if (scanner.nextIndex == 0) {
        startScan(optionString);
    } else if (scanner.scanEnded) {
        return EndOfOptions;
    }
    if (scanner.clusterPosition == 0) {
        const uint8_t found = findOptionElement();
        if (found != 0) {
            return found;
        }
    }
    const char* element = entry(scanner.nextIndex);
    const char character = element[scanner.clusterPosition - 1];
    ++scanner.clusterPosition;
    // Looking at the next character, not the length, keeps long clusters cheap.
    if (element[scanner.clusterPosition - 1] == '\0') {
        ++scanner.nextIndex;
        scanner.clusterPosition = 0;
    }
    const OptionKind kind = kindOf(optionString, character);
    if (kind == OptionKind::NotListed) {
        report(": illegal option -- ", character);
        scanner.failedOption = character;
        return UnknownOption;
    }
    if (kind == OptionKind::Plain) {
        return static_cast<uint8_t>(character);
    }
    auto result = static_cast<uint8_t>(character);
    // An open cluster means the rest of the element is the argument: "-ofile" gives "file".
    // Otherwise nextIndex already stands on the following entry, which is taken whole even when it
    // begins with a dash.
    if (scanner.clusterPosition > 0) {
        takeArgument(element + (scanner.clusterPosition - 1));
        ++scanner.nextIndex;
    } else if (scanner.nextIndex >= scanner.argumentCount) {
        report(": option requires an argument -- ", character);
        scanner.failedOption = character;
        result = isColonMode(optionString) ? MissingArgument : UnknownOption;
    } else {
        takeArgument(entry(scanner.nextIndex));
        ++scanner.nextIndex;
    }
    scanner.clusterPosition = 0;
    return result;
}

}  // namespace options
