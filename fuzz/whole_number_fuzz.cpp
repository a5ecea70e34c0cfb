// Compares parseWholeNumber with a 64-bit model on random texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "reference.hpp"
#include "whole_number.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Cut before either side reads it, so that model and parser work on the same bytes.
    const std::string text = reference::cut(std::string(reinterpret_cast<const char*>(data), size));
    const ShortText stored = shortText(text.data(), static_cast<int32_t>(text.size()));

    // Both results start from the same marker value, so the comparison also proves that a refused
    // text leaves the caller's variable alone.
    constexpr int32_t Untouched = 0x5A5A5A5A;
    int32_t expected = Untouched;
    int32_t result = Untouched;
    const bool expectedOk = reference::wholeNumber(text, expected);
    const bool ok = parseWholeNumber(stored, result);
    if (ok != expectedOk || result != expected) {
        std::abort();
    }
    return 0;
}
