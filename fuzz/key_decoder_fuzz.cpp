// Feeds any bytes to the key decoder, arriving in pieces of a size the first
// byte picks, and checks what every caller relies on: complete input is
// always decided, a full buffer never waits, every call makes progress, and
// nothing of an escape sequence ever comes out as a typed character. The
// same bytes arriving at once must give the same keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "key_decoder.hpp"
#include "key_tables.hpp"
#include "keys.hpp"

namespace {

constexpr uint8_t FirstTyped = 32;

// Input at an ESC, or inside a sequence being swallowed. (A control byte
// that cuts a swallowed sequence inside a paste is pasted text: a tab there
// becomes a space.)
bool isEscapeSequenceHead(const std::vector<uint8_t>& pending, const keydecoder::State& state) {
    return pending[0] == keys::Escape || (!state.pasting && state.swallowing != keydecoder::Swallowing::Nothing);
}

// A result that holds no typed character: nothing, a control byte, an
// extended key, or a keypad key in application mode (ESC O and a letter).
bool typesNothing(const keydecoder::Decoded& key, const std::vector<uint8_t>& pending) {
    if (key.keyCount == 0 || key.keyBytes[0] == keys::Extended) {
        return true;
    }
    if (key.keyCount == 1 && key.keyBytes[0] < FirstTyped) {
        return true;
    }
    return key.keyCount == 1 && key.consumed == 3 && pending[0] == keys::Escape && pending[1] == 'O' &&
           keytables::keypadCharacter(pending[2]) == key.keyBytes[0];
}

std::vector<uint8_t> decodeStream(const uint8_t* data, size_t size, size_t step, bool utf8, bool reportDue) {
    keydecoder::State state{};
    state.utf8 = utf8;
    state.cursorReportDue = reportDue;
    std::vector<uint8_t> keysOut;
    std::vector<uint8_t> pending;
    size_t next = 0;
    size_t idleCalls = 0;
    for (;;) {
        const bool complete = next == size;
        while (!pending.empty()) {
            const bool inSequence = isEscapeSequenceHead(pending, state);
            const bool pasting = state.pasting;
            const keydecoder::Decoded key =
                keydecoder::decodeKey(state, pending.data(), static_cast<int32_t>(pending.size()), complete);
            if (key.consumed < 0 || key.consumed > static_cast<int32_t>(pending.size()) || key.keyCount < 0 ||
                key.keyCount > keydecoder::MostKeyBytes) {
                std::abort();
            }
            if (key.consumed == 0 && key.keyCount == 0) {
                if (complete || pending.size() >= static_cast<size_t>(keydecoder::LongestSequence)) {
                    std::abort();  // must be decided
                }
                break;
            }
            // Keys without input (the spaces of line breaks held in a paste)
            // are bounded by the input already taken.
            idleCalls = key.consumed == 0 ? idleCalls + 1 : 0;
            if (idleCalls > size + 1) {
                std::abort();
            }
            if (key.keyCount > 0 && key.keyBytes[0] == keys::Extended && key.keyCount != 2) {
                std::abort();
            }
            if (inSequence && !typesNothing(key, pending)) {
                std::abort();
            }
            // Inside a paste, a sequence gives nothing but the paste's end.
            if (pasting && inSequence && key.keyCount != 0 &&
                !(key.keyCount == 2 && key.keyBytes[0] == keys::Extended && key.keyBytes[1] == scan::PasteEnd)) {
                std::abort();
            }
            keysOut.insert(keysOut.end(), key.keyBytes, key.keyBytes + key.keyCount);
            pending.erase(pending.begin(), pending.begin() + key.consumed);
        }
        if (complete) {
            return keysOut;
        }
        const size_t end = next + step < size ? next + step : size;
        pending.insert(pending.end(), data + next, data + end);
        next = end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool utf8 = (data[0] & 1) != 0;
    const bool reportDue = (data[0] & 2) != 0;
    const size_t step = 1 + (data[0] >> 2) % 40;
    const std::vector<uint8_t> inPieces = decodeStream(data + 1, size - 1, step, utf8, reportDue);
    if (decodeStream(data + 1, size - 1, size, utf8, reportDue) != inPieces) {
        std::abort();
    }
    return 0;
}
