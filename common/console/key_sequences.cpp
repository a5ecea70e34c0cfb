#include "key_sequences.hpp"

#include "key_tables.hpp"

namespace keysequences {

namespace {

using keytables::Introducer;
using keytables::SequenceKey;

constexpr uint8_t ParameterSeparator = ';';
constexpr uint8_t SubParameterSeparator = ':';
constexpr uint8_t RxvtCtrlFinal = '^';
constexpr uint8_t RxvtCtrlShiftFinal = '@';
constexpr uint8_t RxvtShiftFinal = '$';

// Modifier parameters are 1 plus a bit set; the lock bits change nothing.
constexpr int32_t NoModifier = 1;
constexpr int32_t ShiftBit = 1;
constexpr int32_t AltBit = 2;
constexpr int32_t CtrlBit = 4;
constexpr int32_t LockBits = 64 | 128;
constexpr int32_t ShiftModifier = NoModifier + ShiftBit;
constexpr int32_t CtrlModifier = NoModifier + CtrlBit;
constexpr int32_t CtrlShiftModifier = NoModifier + CtrlBit + ShiftBit;

// Parameters beyond any key's number are all alike; capping them keeps the
// arithmetic in range.
constexpr int32_t ParameterCap = 10000;

constexpr bool isDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

// Alt is kept apart from the key's code: it stands for an Esc typed before
// the key, as terminals that send Alt as a prefix have it.
SequencePress applyModifier(const SequenceKey& key, int32_t modifier) {
    if (modifier <= NoModifier) {
        return {key.plain, false};
    }
    const int32_t bits = (modifier - NoModifier) & ~LockBits;
    if ((bits & ~(ShiftBit | AltBit | CtrlBit)) != 0) {
        return {NotAKey, false};  // Super, Meta: keys the programs never see
    }
    const bool alt = (bits & AltBit) != 0;
    if ((bits & CtrlBit) != 0) {
        return {key.ctrl, alt};
    }
    if ((bits & ShiftBit) != 0) {
        return {key.shifted, alt};
    }
    return {key.plain, alt};
}

}  // namespace

Parameters readParameters(const uint8_t* bytes, int32_t count) {
    Parameters parameters{true, 0, {0, 0}, {true, true}};
    if (count == 0) {
        return parameters;
    }
    parameters.count = 1;
    bool inSubParameter = false;
    for (int32_t index = 0; index < count; ++index) {
        const uint8_t byte = bytes[index];
        if (byte == ParameterSeparator) {
            if (parameters.count == MostParameters) {
                parameters.valid = false;
                return parameters;
            }
            ++parameters.count;
            inSubParameter = false;
        } else if (byte == SubParameterSeparator) {
            // kitty's event type and the like: not needed to tell keys apart
            inSubParameter = true;
        } else if (isDigit(byte)) {
            const int32_t field = parameters.count - 1;
            parameters.empty[field] = false;
            if (!inSubParameter && parameters.values[field] < ParameterCap) {
                parameters.values[field] = parameters.values[field] * 10 + (byte - '0');
            }
        } else {
            // private markers, intermediates: a report or a mode, not a key
            parameters.valid = false;
            return parameters;
        }
    }
    return parameters;
}

SequencePress sequencePress(Introducer introducer, const uint8_t* parameterBytes, int32_t parameterCount,
                            uint8_t final) {
    constexpr SequencePress none{NotAKey, false};
    const Parameters parameters = readParameters(parameterBytes, parameterCount);
    if (!parameters.valid) {
        return none;
    }
    int32_t number = 1;
    int32_t modifier = NoModifier;
    if (introducer == Introducer::Csi && final == KeyNumberFinal) {
        if (parameters.count == 0) {
            return none;
        }
        number = parameters.values[0];
        if (parameters.count == MostParameters) {
            modifier = parameters.values[1];
        }
    } else if (introducer == Introducer::Csi &&
               (final == RxvtCtrlFinal || final == RxvtCtrlShiftFinal || final == RxvtShiftFinal)) {
        if (parameters.count != 1) {
            return none;
        }
        number = parameters.values[0];
        modifier = final == RxvtShiftFinal ? ShiftModifier
                   : final == RxvtCtrlFinal ? CtrlModifier
                                            : CtrlShiftModifier;
        final = KeyNumberFinal;
    } else if (parameters.count == 1) {
        // older xterm: CSI 5 D for Ctrl+Left, the modifier standing alone
        modifier = parameters.values[0];
    } else if (parameters.count == MostParameters) {
        if (parameters.values[0] > 1) {
            return none;
        }
        modifier = parameters.values[1];
    }
    const SequenceKey* key = keytables::findSequenceKey(introducer, number, final);
    return key == nullptr ? none : applyModifier(*key, modifier);
}

bool isRxvtShiftEnd(const uint8_t* bytes, int32_t start, int32_t index) {
    if (bytes[index] != RxvtShiftFinal || index == start) {
        return false;
    }
    for (int32_t position = start; position < index; ++position) {
        if (!isDigit(bytes[position])) {
            return false;
        }
    }
    return true;
}

}  // namespace keysequences
