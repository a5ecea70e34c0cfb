#pragma once

#include <cstdint>

#include "text.hpp"

// Converts a numeric option argument: leading spaces (code 32 only), an
// optional sign, then decimal digits or "$" and hexadecimal digits, with
// nothing after the digits. Decimal values must fit the signed 32-bit range;
// a hexadecimal value may have 32 significant bits and is read as signed
// ("$FFFFFFFF" is -1). Returns false, leaving `result` alone, on any error.
bool parseWholeNumber(const ShortText& text, int32_t& result);
