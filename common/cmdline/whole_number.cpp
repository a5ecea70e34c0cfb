#include "whole_number.hpp"

bool parseWholeNumber(const ShortText& text, int32_t& result) {
    (void)text;
    (void)result;
    return false;  // placeholder until the command-line layer lands
}
