// Cell width and upper case by bisection over the generated Unicode tables.
#include "character_tables.hpp"
#include "characters.hpp"

namespace characters {

namespace {

// Needs ranges in ascending order that do not overlap; both ends belong to a range. A count of 0
// makes `high` -1, so the answer is false without a read.
bool inRanges(const tables::CodeRange* ranges, int32_t count, uint32_t codePoint) {
    int32_t low = 0;
    int32_t high = count - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        if (codePoint < ranges[middle].first) {
            high = middle - 1;
        } else if (codePoint > ranges[middle].last) {
            low = middle + 1;
        } else {
            return true;
        }
    }
    return false;
}

}  // namespace

int32_t cellWidth(uint32_t codePoint) {
    // Latin text stays below both tables and needs no search.
    if (codePoint < tables::ZeroWidth[0].first && codePoint < tables::Wide[0].first) {
        return 1;
    }
    // Asked before the wide table, so a code point found in both would take no cell.
    if (inRanges(tables::ZeroWidth, tables::ZeroWidthCount, codePoint)) {
        return 0;
    }
    if (inRanges(tables::Wide, tables::WideCount, codePoint)) {
        return 2;
    }
    return 1;
}

uint32_t upperCase(uint32_t codePoint) {
    int32_t low = 0;
    int32_t high = tables::UpperCaseCount - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const tables::CaseRun& run = tables::UpperCase[middle];
        if (codePoint < run.first) {
            high = middle - 1;
        } else if (codePoint > run.last) {
            low = middle + 1;
        } else {
            // Only every step-th code point of a run has a mapping. With first 0x101, step 2 and
            // delta -1, 0x103 becomes 0x102, while 0x102 leaves a remainder of 1 and stays. No
            // other run is tried, so the spans of two runs must not overlap.
            if ((codePoint - run.first) % static_cast<uint32_t>(run.step) != 0) {
                return codePoint;
            }
            // Added as signed numbers because delta may be negative.
            return static_cast<uint32_t>(static_cast<int32_t>(codePoint) + run.delta);
        }
    }
    return codePoint;
}

}  // namespace characters
