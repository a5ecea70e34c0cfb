#include "key_decoder.hpp"

#include "key_tables.hpp"
#include "keys.hpp"

namespace keydecoder {

namespace {

using keytables::Introducer;
using keytables::SequenceKey;

constexpr uint8_t Escape = keys::Escape;
constexpr uint8_t CsiSecond = '[';
constexpr uint8_t Ss3Second = 'O';
// OSC, DCS, APC, PM and SOS: strings that end in BEL or in ESC backslash.
constexpr uint8_t StringSeconds[] = {']', 'P', '_', '^', 'X'};
constexpr uint8_t Bell = 7;
constexpr uint8_t StringTerminatorSecond = '\\';

// X10 mouse reports: ESC [ M and three bytes of button and position.
constexpr uint8_t X10MouseFinal = 'M';
constexpr int32_t X10MouseBytes = 3;

// Byte classes of a control sequence: parameter bytes, then intermediate
// bytes, then one final byte.
constexpr uint8_t FirstIntermediate = 32;
constexpr uint8_t FirstParameter = 48;
constexpr uint8_t LastParameter = 63;
constexpr uint8_t FirstFinal = 64;
constexpr uint8_t LastFinal = 126;
constexpr uint8_t FirstNonAscii = 128;

constexpr uint8_t ParameterSeparator = ';';
constexpr uint8_t SubParameterSeparator = ':';
constexpr uint8_t KeyNumberFinal = '~';
constexpr uint8_t RxvtCtrlFinal = '^';
constexpr uint8_t RxvtCtrlShiftFinal = '@';
constexpr uint8_t RxvtShiftFinal = '$';
constexpr uint8_t CursorReportFinal = 'R';
constexpr int32_t PasteBeginNumber = 200;
constexpr int32_t PasteEndNumber = 201;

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
constexpr int32_t MostParameters = 2;

// What sequenceScanCode gives for a sequence that no key the programs see
// sends; no scan code is 0.
constexpr uint8_t NotAKey = 0;

constexpr Decoded nothing(int32_t consumed) { return Decoded{consumed, 0, {0, 0, 0, 0}, false, 0, 0}; }

constexpr Decoded needMore() { return nothing(0); }

constexpr Decoded singleKey(int32_t consumed, uint8_t key) {
    return Decoded{consumed, 1, {key, 0, 0, 0}, false, 0, 0};
}

constexpr Decoded extendedKey(int32_t consumed, uint8_t scanCode) {
    return Decoded{consumed, 2, {keys::Extended, scanCode, 0, 0}, false, 0, 0};
}

Decoded character(const uint8_t* bytes, int32_t length) {
    Decoded key = nothing(length);
    key.keyCount = length;
    for (int32_t index = 0; index < length; ++index) {
        key.keyBytes[index] = bytes[index];
    }
    return key;
}

constexpr bool isFinal(uint8_t byte) { return byte >= FirstFinal && byte <= LastFinal; }
constexpr bool isParameter(uint8_t byte) { return byte >= FirstParameter && byte <= LastParameter; }
constexpr bool isDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }
constexpr bool isControl(uint8_t byte) { return byte < FirstIntermediate; }

bool isExtended(const Decoded& key, uint8_t scanCode) {
    return key.keyCount == 2 && key.keyBytes[0] == keys::Extended && key.keyBytes[1] == scanCode;
}

// ---------------------------------------------------------------- UTF-8

constexpr uint8_t FirstContinuation = 0x80;
constexpr uint8_t LastContinuation = 0xBF;

struct LeadByte {
    uint8_t first;
    uint8_t last;
    int32_t length;
    uint8_t lowestSecond;  // the bounds that keep out overlong forms,
    uint8_t highestSecond;  // surrogates and code points above U+10FFFF
};

constexpr LeadByte leadBytes[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// Bytes of the character at the start of `bytes`: a whole valid UTF-8
// sequence, or 1 for a byte that starts none (and for every byte of
// single-byte text); 0 while a valid start may still be completed.
int32_t characterLength(bool utf8, const uint8_t* bytes, int32_t count, bool inputComplete) {
    if (!utf8 || bytes[0] < FirstNonAscii) {
        return 1;
    }
    for (const LeadByte& lead : leadBytes) {
        if (bytes[0] < lead.first || bytes[0] > lead.last) {
            continue;
        }
        for (int32_t index = 1; index < lead.length; ++index) {
            if (index >= count) {
                return inputComplete ? 1 : 0;
            }
            const uint8_t lowest = index == 1 ? lead.lowestSecond : FirstContinuation;
            const uint8_t highest = index == 1 ? lead.highestSecond : LastContinuation;
            if (bytes[index] < lowest || bytes[index] > highest) {
                return 1;
            }
        }
        return lead.length;
    }
    return 1;
}

// ---------------------------------------------------------------- parameters

// The numeric parameters of a sequence; an empty field counts as 0.
struct Parameters {
    bool valid;  // only digits and separators, and no more fields than a key uses
    int32_t count;
    int32_t values[MostParameters];
    bool empty[MostParameters];
};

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

uint8_t applyModifier(const SequenceKey& key, int32_t modifier) {
    if (modifier <= NoModifier) {
        return key.plain;
    }
    const int32_t bits = (modifier - NoModifier) & ~LockBits;
    if ((bits & AltBit) != 0 || (bits & ~(ShiftBit | CtrlBit)) != 0) {
        return NotAKey;  // Alt, Super, Meta: keys the programs never see
    }
    if ((bits & CtrlBit) != 0) {
        return key.ctrl;
    }
    if ((bits & ShiftBit) != 0) {
        return key.shifted;
    }
    return key.plain;
}

// The scan code of a complete sequence given its parameter bytes and final
// byte; NotAKey for anything not in the tables.
uint8_t sequenceScanCode(Introducer introducer, const uint8_t* parameterBytes,
                         int32_t parameterCount, uint8_t final) {
    const Parameters parameters = readParameters(parameterBytes, parameterCount);
    if (!parameters.valid) {
        return NotAKey;
    }
    int32_t number = 1;
    int32_t modifier = NoModifier;
    if (introducer == Introducer::Csi && final == KeyNumberFinal) {
        if (parameters.count == 0) {
            return NotAKey;
        }
        number = parameters.values[0];
        if (parameters.count == MostParameters) {
            modifier = parameters.values[1];
        }
    } else if (introducer == Introducer::Csi &&
               (final == RxvtCtrlFinal || final == RxvtCtrlShiftFinal || final == RxvtShiftFinal)) {
        if (parameters.count != 1) {
            return NotAKey;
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
            return NotAKey;
        }
        modifier = parameters.values[1];
    }
    const SequenceKey* key = keytables::findSequenceKey(introducer, number, final);
    return key == nullptr ? NotAKey : applyModifier(*key, modifier);
}

// rxvt's Shift forms end in $, which is otherwise an intermediate byte: take
// it as final right after a plain key number.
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

// ---------------------------------------------------------------- swallowing

constexpr int32_t MoreNeeded = -1;

// Takes the bytes of the sequence being swallowed and returns how many, or
// MoreNeeded. The state returns to Nothing once the sequence's end is taken
// or a control byte cuts it; the control byte is left for the next key.
int32_t swallow(State& state, const uint8_t* bytes, int32_t count, bool inputComplete) {
    int32_t index = 0;
    switch (state.swallowing) {
        case Swallowing::ControlSequence:
            for (; index < count; ++index) {
                if (isControl(bytes[index])) {
                    state.swallowing = Swallowing::Nothing;
                    return index;
                }
                if (bytes[index] >= FirstFinal) {
                    state.swallowing = Swallowing::Nothing;  // its final byte, or a broken one
                    return index + 1;
                }
            }
            return count;
        case Swallowing::String:
            for (; index < count; ++index) {
                const uint8_t byte = bytes[index];
                if (byte == Bell) {
                    state.swallowing = Swallowing::Nothing;
                    return index + 1;
                }
                if (byte == Escape) {
                    if (index + 1 < count) {
                        // ESC backslash ends the string; ESC before anything else starts a sequence
                        state.swallowing = Swallowing::Nothing;
                        return bytes[index + 1] == StringTerminatorSecond ? index + 2 : index;
                    }
                    if (index > 0) {
                        return index;  // what follows the ESC decides next time
                    }
                    if (!inputComplete) {
                        return MoreNeeded;
                    }
                    state.swallowing = Swallowing::Nothing;
                    return 0;
                }
                if (isControl(byte)) {
                    state.swallowing = Swallowing::Nothing;
                    return index;
                }
            }
            return count;
        case Swallowing::MouseReport:
            for (; index < count && state.mouseBytesLeft > 0; ++index) {
                if (isControl(bytes[index])) {
                    state.mouseBytesLeft = 0;
                    break;
                }
                --state.mouseBytesLeft;
            }
            if (state.mouseBytesLeft == 0) {
                state.swallowing = Swallowing::Nothing;
            }
            return index;
        case Swallowing::Nothing:
            break;
    }
    return 0;
}

// The end of a control sequence whose final byte has not come. Only a pause
// right after ESC [ or ESC O makes it Alt with a key; once more has come it
// is a sequence, swallowed to its end whenever that arrives, as is one that
// runs too long to keep.
Decoded unfinished(State& state, int32_t length, bool inputComplete) {
    if (inputComplete || length >= LongestControlSequence) {
        state.swallowing = Swallowing::ControlSequence;
        return nothing(length);
    }
    return needMore();
}

// ---------------------------------------------------------------- sequences

Decoded finishControlSequence(const uint8_t* parameterBytes, int32_t parameterCount, uint8_t final,
                              int32_t consumed) {
    const Parameters parameters = readParameters(parameterBytes, parameterCount);
    // Shift+F3 and Ctrl+F3 of some terminals (CSI 1 ; 2 R, CSI 1 ; 5 R) look
    // the same; the report wins, since no key map uses those keys.
    if (final == CursorReportFinal && parameters.valid && parameters.count == MostParameters &&
        !parameters.empty[0] && !parameters.empty[1]) {
        Decoded report = nothing(consumed);
        report.cursorReport = true;
        report.reportRow = parameters.values[0];
        report.reportColumn = parameters.values[1];
        return report;
    }
    if (final == KeyNumberFinal && parameters.valid && parameters.count == 1) {
        if (parameters.values[0] == PasteBeginNumber) {
            return extendedKey(consumed, scan::PasteBegin);
        }
        if (parameters.values[0] == PasteEndNumber) {
            return extendedKey(consumed, scan::PasteEnd);
        }
    }
    const uint8_t scanCode = sequenceScanCode(Introducer::Csi, parameterBytes, parameterCount, final);
    return scanCode == NotAKey ? nothing(consumed) : extendedKey(consumed, scanCode);
}

// ESC [ M and three bytes; a control byte among them ends the report early.
Decoded decodeX10Mouse(State& state, const uint8_t* bytes, int32_t count, bool inputComplete) {
    constexpr int32_t start = 3;
    constexpr int32_t end = start + X10MouseBytes;
    int32_t index = start;
    for (; index < count && index < end; ++index) {
        if (isControl(bytes[index])) {
            return nothing(index);
        }
    }
    if (index == end) {
        return nothing(end);
    }
    if (!inputComplete) {
        return needMore();
    }
    state.swallowing = Swallowing::MouseReport;
    state.mouseBytesLeft = end - index;
    return nothing(index);
}

// ESC [ ... : bytes[0] and bytes[1] are ESC and '['.
Decoded decodeControlSequence(State& state, const uint8_t* bytes, int32_t count, bool inputComplete) {
    constexpr int32_t start = 2;
    if (count == start) {
        return inputComplete ? nothing(start) : needMore();  // Alt+[
    }
    if (bytes[start] == CsiSecond) {
        constexpr int32_t linuxFinal = start + 1;
        if (count == linuxFinal) {
            return inputComplete ? nothing(linuxFinal) : needMore();
        }
        if (isControl(bytes[linuxFinal])) {
            return nothing(linuxFinal);
        }
        const SequenceKey* key = isFinal(bytes[linuxFinal])
                                     ? keytables::findSequenceKey(Introducer::LinuxConsole, 1, bytes[linuxFinal])
                                     : nullptr;
        return key == nullptr ? nothing(linuxFinal + 1) : extendedKey(linuxFinal + 1, key->plain);
    }
    if (bytes[start] == X10MouseFinal) {
        return decodeX10Mouse(state, bytes, count, inputComplete);
    }
    for (int32_t index = start; index < count; ++index) {
        if (index >= LongestControlSequence) {
            return unfinished(state, index, inputComplete);
        }
        const uint8_t byte = bytes[index];
        if (isFinal(byte) || isRxvtShiftEnd(bytes, start, index)) {
            return finishControlSequence(bytes + start, index - start, byte, index + 1);
        }
        if (isControl(byte)) {
            return nothing(index);  // a control byte or ESC cuts the sequence; it stays for the next key
        }
        if (byte > LastFinal) {
            return nothing(index + 1);  // a broken final byte
        }
    }
    return unfinished(state, count, inputComplete);
}

// ESC O ... : one byte follows, or (older xterm) modifier digits and then it.
Decoded decodeSs3(State& state, const uint8_t* bytes, int32_t count, bool inputComplete) {
    constexpr int32_t start = 2;
    if (count == start) {
        return inputComplete ? nothing(start) : needMore();  // Alt+O
    }
    for (int32_t index = start; index < count; ++index) {
        if (index >= LongestControlSequence) {
            return unfinished(state, index, inputComplete);
        }
        const uint8_t byte = bytes[index];
        if (isParameter(byte)) {
            continue;
        }
        if (isControl(byte)) {
            return nothing(index);
        }
        if (byte > LastFinal) {
            return nothing(index + 1);
        }
        if (index == start) {
            const uint8_t typed = keytables::keypadCharacter(byte);
            if (typed != 0) {
                return singleKey(index + 1, typed);
            }
        }
        const uint8_t scanCode = sequenceScanCode(Introducer::Ss3, bytes + start, index - start, byte);
        return scanCode == NotAKey ? nothing(index + 1) : extendedKey(index + 1, scanCode);
    }
    return unfinished(state, count, inputComplete);
}

// ESC and a string introducer; the string is swallowed up to its terminator.
Decoded decodeString(State& state, const uint8_t* bytes, int32_t count, bool inputComplete) {
    constexpr int32_t start = 2;
    if (count == start) {
        return inputComplete ? nothing(start) : needMore();  // Alt with the introducer's key
    }
    state.swallowing = Swallowing::String;
    const int32_t taken = swallow(state, bytes + start, count - start, inputComplete);
    if (taken == MoreNeeded) {
        state.swallowing = Swallowing::Nothing;  // decided again when more has come
        return needMore();
    }
    return nothing(start + taken);
}

bool isStringIntroducer(uint8_t byte) {
    for (const uint8_t second : StringSeconds) {
        if (byte == second) {
            return true;
        }
    }
    return false;
}

// bytes[0] is ESC.
Decoded decodeEscape(State& state, const uint8_t* bytes, int32_t count, bool inputComplete) {
    if (count == 1) {
        return inputComplete ? singleKey(1, Escape) : needMore();
    }
    const uint8_t second = bytes[1];
    if (second == CsiSecond) {
        return decodeControlSequence(state, bytes, count, inputComplete);
    }
    if (second == Ss3Second) {
        return decodeSs3(state, bytes, count, inputComplete);
    }
    if (isStringIntroducer(second)) {
        return decodeString(state, bytes, count, inputComplete);
    }
    if (second == Escape) {
        // ESC ESC [ or ESC ESC O is Alt with a key of its own sequence;
        // otherwise the first ESC was the Esc key.
        if (count == 2) {
            return inputComplete ? singleKey(1, Escape) : needMore();
        }
        if (bytes[2] != CsiSecond && bytes[2] != Ss3Second) {
            return singleKey(1, Escape);
        }
        const Decoded key = decodeEscape(state, bytes + 1, count - 1, inputComplete);
        if (key.cursorReport && state.cursorReportDue) {
            return singleKey(1, Escape);
        }
        return key.consumed == 0 ? needMore() : nothing(1 + key.consumed);
    }
    if (second == keys::CtrlC) {
        return nothing(1);  // Alt+Ctrl+C counts as Ctrl+C
    }
    if (second < FirstNonAscii) {
        return nothing(2);  // Alt with a letter, Enter, Tab, Backspace or a Ctrl key
    }
    const int32_t length = characterLength(state.utf8, bytes + 1, count - 1, inputComplete);
    return length == 0 ? needMore() : nothing(1 + length);
}

Decoded decodeTyped(State& state, const uint8_t* bytes, int32_t count, bool inputComplete) {
    const uint8_t first = bytes[0];
    if (first == keys::DeleteCharacter) {
        return singleKey(1, keys::Backspace);
    }
    if (first == keys::Extended) {
        return extendedKey(1, scan::CtrlTwo);  // Ctrl+2, as the PC keyboard gives it
    }
    if (first == Escape) {
        return decodeEscape(state, bytes, count, inputComplete);
    }
    const int32_t length = characterLength(state.utf8, bytes, count, inputComplete);
    return length == 0 ? needMore() : character(bytes, length);
}

// Between the paste markers: every character is text for the paste filter,
// and every escape sequence but the end marker is dropped.
Decoded decodePasted(State& state, const uint8_t* bytes, int32_t count, bool inputComplete) {
    if (bytes[0] == Escape) {
        Decoded key = decodeEscape(state, bytes, count, inputComplete);
        if (isExtended(key, scan::PasteEnd)) {
            state.pasting = false;
            pastefilter::finish(state.paste);
            return key;
        }
        key.keyCount = 0;
        return key;
    }
    const int32_t length = characterLength(state.utf8, bytes, count, inputComplete);
    if (length == 0) {
        return needMore();
    }
    switch (pastefilter::take(state.paste, bytes, length, state.utf8)) {
        case pastefilter::Action::Type:
            return character(bytes, length);
        case pastefilter::Action::Space:
            return singleKey(length, ' ');
        case pastefilter::Action::Drop:
            return nothing(length);
        case pastefilter::Action::HeldSpace:
            return singleKey(0, ' ');
        case pastefilter::Action::Interrupt:
            state.pasting = false;
            return extendedKey(0, scan::PasteEnd);
    }
    return nothing(length);
}

}  // namespace

Decoded decodeKey(State& state, const uint8_t* bytes, int32_t count, bool inputComplete) {
    if (count <= 0) {
        return needMore();
    }
    if (state.swallowing != Swallowing::Nothing) {
        const int32_t taken = swallow(state, bytes, count, inputComplete);
        if (taken == MoreNeeded) {
            return needMore();
        }
        if (taken > 0) {
            return nothing(taken);
        }
        // a control byte ended it: that byte is decoded at once
    }
    if (state.pasting) {
        return decodePasted(state, bytes, count, inputComplete);
    }
    Decoded key = decodeTyped(state, bytes, count, inputComplete);
    if (isExtended(key, scan::PasteBegin)) {
        state.pasting = true;
        pastefilter::begin(state.paste);
    } else if (isExtended(key, scan::PasteEnd)) {
        key.keyCount = 0;  // the end of a paste whose start never came
    }
    return key;
}

}  // namespace keydecoder
