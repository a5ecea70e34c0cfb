#include "key_decoder.hpp"

#include "keys.hpp"

namespace keydecoder {

Decoded decodeKey(const uint8_t* bytes, int32_t count, bool inputComplete) {
    (void)inputComplete;
    if (count <= 0) {
        return Decoded{0, 0, {0, 0}};
    }
    uint8_t byte = bytes[0];
    if (byte == keys::DeleteCharacter) {
        byte = keys::Backspace;
    }
    return Decoded{1, 1, {byte, 0}};
}

}  // namespace keydecoder
