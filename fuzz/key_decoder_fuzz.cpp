// Feeds any bytes to the key decoder, arriving in pieces of a size the first
// byte picks, and checks what every caller relies on: complete input is
// always decided, a full buffer never waits, every call makes progress, key
// bytes are well formed, and an ESC that begins an escape sequence gives no
// typed character (at most the Esc key). The same bytes arriving at once must
// give the same keys; arriving with a pause after each piece, they must keep
// the same rules; and a paste of them always ends at its end marker.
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

// A result that holds no typed character: nothing, a control byte (the Esc
// key among them), an extended key, Esc and an extended key (Alt with it), or
// a keypad key in application mode (ESC O and a letter).
bool typesNothing(const keydecoder::Decoded& key, const std::vector<uint8_t>& pending) {
    if (key.keyCount == 0 || key.keyBytes[0] == keys::Extended) {
        return true;
    }
    if (key.keyCount == 1 && key.keyBytes[0] < FirstTyped) {
        return true;
    }
    if (key.keyCount == 3 && key.keyBytes[0] == keys::Escape && key.keyBytes[1] == keys::Extended) {
        return true;
    }
    return key.keyCount == 1 && key.consumed == 3 && pending[0] == keys::Escape && pending[1] == 'O' &&
           keytables::keypadCharacter(pending[2]) == key.keyBytes[0];
}

// Every 0 byte is followed by its scan code in the same result.
bool wellFormed(const keydecoder::Decoded& key) {
    for (int32_t index = 0; index < key.keyCount; ++index) {
        if (key.keyBytes[index] == keys::Extended && ++index == key.keyCount) {
            return false;
        }
    }
    return true;
}

// Decodes the bytes as they arrive `step` at a time, with a pause after each
// piece when `pauses` is set (otherwise only after the last).
std::vector<uint8_t> decodeStream(keydecoder::State& state, const uint8_t* data, size_t size, size_t step,
                                  bool pauses) {
    std::vector<uint8_t> keysOut;
    std::vector<uint8_t> pending;
    size_t next = 0;
    size_t idleCalls = 0;
    for (;;) {
        const bool complete = next == size || (pauses && next > 0);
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
            if (!wellFormed(key)) {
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
        if (next == size) {
            return keysOut;
        }
        const size_t end = next + step < size ? next + step : size;
        pending.insert(pending.end(), data + next, data + end);
        next = end;
    }
}

keydecoder::State freshState(bool utf8) {
    keydecoder::State state{};
    state.utf8 = utf8;
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool utf8 = (data[0] & 1) != 0;
    const size_t step = 1 + (data[0] >> 1) % 40;
    ++data;
    --size;
    keydecoder::State inPieces = freshState(utf8);
    keydecoder::State atOnce = freshState(utf8);
    if (decodeStream(atOnce, data, size, size, false) != decodeStream(inPieces, data, size, step, false)) {
        std::abort();
    }
    keydecoder::State withPauses = freshState(utf8);
    (void)decodeStream(withPauses, data, size, step, true);
    static const uint8_t begin[] = {keys::Escape, '[', '2', '0', '0', '~'};
    static const uint8_t end[] = {keys::Escape, '[', '2', '0', '1', '~'};
    std::vector<uint8_t> paste(begin, begin + sizeof begin);
    paste.insert(paste.end(), data, data + size);
    paste.insert(paste.end(), end, end + sizeof end);
    keydecoder::State pasted = freshState(utf8);
    (void)decodeStream(pasted, paste.data(), paste.size(), step, false);
    if (pasted.pasting) {
        std::abort();  // the end marker was swallowed
    }
    return 0;
}
