// Scans random command tails with random option strings and compares every
// result, the final list and nextIndex with the model. Input: one byte of
// flags, the option string, a line feed, the option string of a second scan
// over the reordered list, a line feed, the command tail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "argument_vector.hpp"
#include "fuzz_console.hpp"
#include "option_parser.hpp"
#include "reference.hpp"

namespace {

constexpr const char* Path = "C:\\FUZZ\\SCAN.EXE";
constexpr uint8_t ReportErrorsFlag = 1;
constexpr uint8_t RescanFlag = 2;
const std::string IllegalMessage = ": illegal option -- ";
const std::string MissingMessage = ": option requires an argument -- ";

using options::scanner;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::string nextPart(std::string& rest) {
    const size_t end = rest.find('\n');
    std::string part = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    return part;
}

std::vector<std::string> textsOf(const ArgumentVector& list) {
    std::vector<std::string> texts;
    for (int32_t index = 0; index < list.count; ++index) {
        texts.emplace_back(list.entries[index]);
    }
    return texts;
}

void scanAndCheck(const std::string& optionText) {
    const ShortText optionString = shortText(optionText.data(), static_cast<int32_t>(optionText.size()));
    const std::vector<std::string> texts = textsOf(scanner.arguments);
    const std::vector<char*> before(scanner.arguments.entries, scanner.arguments.entries + scanner.argumentCount);
    const reference::Scan expected =
        reference::scan(texts, std::string(optionString.text, optionString.length));

    // Every call uses up an option character or an argument, or ends the scan.
    size_t limit = texts.size() + 2;
    for (const std::string& text : texts) {
        limit += text.size();
    }
    size_t calls = 0;
    for (;; ++calls) {
        check(calls < limit);
        const uint8_t result = options::nextOption(optionString);
        const size_t written = fuzzconsole::takeOutputCount();
        if (calls == expected.events.size()) {
            check(result == options::EndOfOptions);
            check(scanner.optionArgument.length == 0);
            check(written == 0);
            break;
        }
        const reference::Event& event = expected.events[calls];
        check(result == event.result);
        check(std::string(scanner.optionArgument.text, scanner.optionArgument.length) == event.argument);
        size_t message = 0;
        if (event.failed != 0) {
            check(scanner.failedOption == event.failed);
            if (scanner.reportErrors) {
                message = texts[0].size() + (event.missingArgument ? MissingMessage : IllegalMessage).size() + 3;
            }
        }
        check(written == message);
    }

    // The list is the model's permutation of the same texts, entry 0 and the
    // closing entry in place.
    check(scanner.nextIndex == static_cast<int32_t>(expected.nextIndex));
    check(scanner.arguments.entries[scanner.argumentCount] == nullptr);
    for (size_t index = 0; index < before.size(); ++index) {
        check(scanner.arguments.entries[index] == before[expected.finalOrder[index]]);
    }

    // Calls after the end change nothing.
    const std::vector<char*> after(scanner.arguments.entries, scanner.arguments.entries + scanner.argumentCount);
    check(options::nextOption(optionString) == options::EndOfOptions);
    check(scanner.nextIndex == static_cast<int32_t>(expected.nextIndex));
    check(scanner.optionArgument.length == 0);
    check(std::vector<char*>(scanner.arguments.entries, scanner.arguments.entries + scanner.argumentCount) == after);
    check(fuzzconsole::takeOutputCount() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t flags = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string firstOptions = nextPart(rest);
    const std::string secondOptions = nextPart(rest);
    const std::string tail = rest.substr(0, rest.find('\0'));

    ArgumentVector list{};
    buildFromTail(list, Path, tail.c_str());
    options::startWith(list);
    scanner.reportErrors = (flags & ReportErrorsFlag) != 0;
    fuzzconsole::takeOutputCount();

    scanAndCheck(firstOptions);
    if ((flags & RescanFlag) != 0) {
        scanner.nextIndex = 0;
        scanAndCheck(secondOptions);
    }

    fuzzconsole::releaseAll();
    return 0;
}
