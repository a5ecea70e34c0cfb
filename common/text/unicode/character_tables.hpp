// The generated Unicode tables behind characters.hpp (character_tables.cpp,
// written by scripts/generate-character-tables.py). Every table is sorted by
// code point, for bisection.
#pragma once

#include <cstdint>

namespace characters::tables {

struct CodeRange {
    uint32_t first;
    uint32_t last;
};

// Code points first, first + step, ... last all map to themselves + delta.
struct CaseRun {
    uint32_t first;
    uint32_t last;
    int32_t step;
    int32_t delta;
};

extern const CodeRange ZeroWidth[];
extern const int32_t ZeroWidthCount;
extern const CodeRange Wide[];
extern const int32_t WideCount;
extern const CaseRun UpperCase[];
extern const int32_t UpperCaseCount;

}  // namespace characters::tables
