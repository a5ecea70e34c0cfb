#include "option_parser.hpp"

namespace options {

OptionScanner scanner;

void startWith(const ArgumentVector& list) {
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
    (void)optionString;
    return EndOfOptions;  // placeholder until the command-line layer lands
}

}  // namespace options
