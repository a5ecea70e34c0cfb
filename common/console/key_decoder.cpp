#include "key_decoder.hpp"

#include "keys.hpp"

namespace keydecoder {

namespace {

// How a sequence begins: CSI is ESC [, SS3 is ESC O, and the Linux console
// sends its F1..F5 as ESC [ [ and a letter.
enum class Introducer : uint8_t { Csi, Ss3, LinuxConsole };

// One key a terminal sends as an escape sequence. `number` is the first
// parameter of the "CSI number ~" forms and 1 for the forms that end in a
// letter. The three codes are the key alone, with Shift, and with Ctrl.
struct SequenceKey {
    Introducer introducer;
    uint8_t number;
    uint8_t final;
    uint8_t plain;
    uint8_t shifted;
    uint8_t ctrl;
};

constexpr uint8_t None = scan::Unknown;  // the PC has a code, but no key map uses it

constexpr uint8_t functionKey(int32_t number) {
    return static_cast<uint8_t>(scan::F1 + number - 1);
}

// Shift leaves the cursor keys as they are, as on a PC; the PC gives Shift+F1
// and the Ctrl forms missing here codes of their own that nothing acts on.
constexpr SequenceKey sequenceKeys[] = {
    // xterm and its followers, VT220, rxvt and the Linux console; in
    // application cursor mode the same keys come as SS3.
    {Introducer::Csi, 1, 'A', scan::Up, scan::Up, None},
    {Introducer::Csi, 1, 'B', scan::Down, scan::Down, None},
    {Introducer::Csi, 1, 'C', scan::Right, scan::Right, scan::CtrlRight},
    {Introducer::Csi, 1, 'D', scan::Left, scan::Left, scan::CtrlLeft},
    {Introducer::Csi, 1, 'H', scan::Home, scan::Home, scan::CtrlHome},
    {Introducer::Csi, 1, 'F', scan::End, scan::End, scan::CtrlEnd},
    {Introducer::Csi, 1, 'P', functionKey(1), None, None},
    {Introducer::Csi, 1, 'Q', functionKey(2), None, None},
    {Introducer::Csi, 1, 'R', functionKey(3), None, None},
    {Introducer::Csi, 1, 'S', functionKey(4), None, None},
    {Introducer::Ss3, 1, 'A', scan::Up, scan::Up, None},
    {Introducer::Ss3, 1, 'B', scan::Down, scan::Down, None},
    {Introducer::Ss3, 1, 'C', scan::Right, scan::Right, scan::CtrlRight},
    {Introducer::Ss3, 1, 'D', scan::Left, scan::Left, scan::CtrlLeft},
    {Introducer::Ss3, 1, 'H', scan::Home, scan::Home, scan::CtrlHome},
    {Introducer::Ss3, 1, 'F', scan::End, scan::End, scan::CtrlEnd},
    {Introducer::Ss3, 1, 'P', functionKey(1), None, None},
    {Introducer::Ss3, 1, 'Q', functionKey(2), None, None},
    {Introducer::Ss3, 1, 'R', functionKey(3), None, None},
    {Introducer::Ss3, 1, 'S', functionKey(4), None, None},
    // rxvt: Shift+arrows as CSI a..d, Ctrl+arrows as SS3 a..d.
    {Introducer::Csi, 1, 'a', scan::Up, scan::Up, None},
    {Introducer::Csi, 1, 'b', scan::Down, scan::Down, None},
    {Introducer::Csi, 1, 'c', scan::Right, scan::Right, scan::CtrlRight},
    {Introducer::Csi, 1, 'd', scan::Left, scan::Left, scan::CtrlLeft},
    {Introducer::Ss3, 1, 'a', None, None, None},
    {Introducer::Ss3, 1, 'b', None, None, None},
    {Introducer::Ss3, 1, 'c', scan::CtrlRight, scan::CtrlRight, scan::CtrlRight},
    {Introducer::Ss3, 1, 'd', scan::CtrlLeft, scan::CtrlLeft, scan::CtrlLeft},
    // CSI number ~, shared by every family; 7 and 8 are rxvt's Home and End.
    // rxvt ends the same numbers in ^ for Ctrl, @ for Ctrl+Shift, $ for Shift.
    {Introducer::Csi, 1, '~', scan::Home, scan::Home, scan::CtrlHome},
    {Introducer::Csi, 2, '~', scan::Insert, scan::Insert, None},
    {Introducer::Csi, 3, '~', scan::Delete, scan::Delete, None},
    {Introducer::Csi, 4, '~', scan::End, scan::End, scan::CtrlEnd},
    {Introducer::Csi, 5, '~', scan::PageUp, scan::PageUp, scan::CtrlPageUp},
    {Introducer::Csi, 6, '~', scan::PageDown, scan::PageDown, scan::CtrlPageDown},
    {Introducer::Csi, 7, '~', scan::Home, scan::Home, scan::CtrlHome},
    {Introducer::Csi, 8, '~', scan::End, scan::End, scan::CtrlEnd},
    {Introducer::Csi, 11, '~', functionKey(1), None, None},
    {Introducer::Csi, 12, '~', functionKey(2), None, None},
    {Introducer::Csi, 13, '~', functionKey(3), None, None},
    {Introducer::Csi, 14, '~', functionKey(4), None, None},
    {Introducer::Csi, 15, '~', functionKey(5), None, None},
    {Introducer::Csi, 17, '~', functionKey(6), None, None},
    {Introducer::Csi, 18, '~', functionKey(7), None, None},
    {Introducer::Csi, 19, '~', functionKey(8), None, None},
    {Introducer::Csi, 20, '~', functionKey(9), None, None},
    {Introducer::Csi, 21, '~', functionKey(10), None, None},
    {Introducer::Csi, 23, '~', scan::F11, None, None},
    {Introducer::Csi, 24, '~', scan::F12, None, None},
    // The Linux console's F1..F5.
    {Introducer::LinuxConsole, 1, 'A', functionKey(1), None, None},
    {Introducer::LinuxConsole, 1, 'B', functionKey(2), None, None},
    {Introducer::LinuxConsole, 1, 'C', functionKey(3), None, None},
    {Introducer::LinuxConsole, 1, 'D', functionKey(4), None, None},
    {Introducer::LinuxConsole, 1, 'E', functionKey(5), None, None},
};

// The numeric keypad in application mode sends SS3 and a letter for keys
// that type a character.
struct KeypadKey {
    uint8_t final;
    uint8_t character;
};

constexpr KeypadKey keypadKeys[] = {
    {'M', keys::Enter}, {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'},
    {'n', '.'}, {'o', '/'}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'},
    {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};

constexpr uint8_t Escape = keys::Escape;
constexpr uint8_t CsiSecond = '[';
constexpr uint8_t Ss3Second = 'O';

// Byte classes of a control sequence: parameter bytes, then intermediate
// bytes, then one final byte.
constexpr uint8_t FirstIntermediate = 32;
constexpr uint8_t FirstParameter = 48;
constexpr uint8_t LastParameter = 63;
constexpr uint8_t FirstFinal = 64;
constexpr uint8_t LastFinal = 126;

constexpr uint8_t ParameterSeparator = ';';
constexpr uint8_t SubParameterSeparator = ':';
constexpr uint8_t KeyNumberFinal = '~';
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
constexpr int32_t MostParameters = 2;

constexpr Decoded needMore() { return Decoded{0, 0, {0, 0}}; }

constexpr Decoded singleKey(int32_t consumed, uint8_t key) {
    return Decoded{consumed, 1, {key, 0}};
}

constexpr Decoded extendedKey(int32_t consumed, uint8_t scanCode) {
    return Decoded{consumed, 2, {keys::Extended, scanCode}};
}

constexpr Decoded unknownKey(int32_t consumed) { return extendedKey(consumed, scan::Unknown); }

constexpr bool isPrintable(uint8_t byte) { return byte >= ' ' && byte <= LastFinal; }
constexpr bool isFinal(uint8_t byte) { return byte >= FirstFinal && byte <= LastFinal; }
constexpr bool isParameter(uint8_t byte) { return byte >= FirstParameter && byte <= LastParameter; }
constexpr bool isDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

// The numeric parameters of a sequence; an empty field counts as 0.
struct Parameters {
    bool valid;  // only digits and separators, and no more fields than a key uses
    int32_t count;
    int32_t values[MostParameters];
};

Parameters readParameters(const uint8_t* bytes, int32_t count) {
    Parameters parameters{true, 0, {0, 0}};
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
            int32_t& value = parameters.values[parameters.count - 1];
            if (!inSubParameter && value < ParameterCap) {
                value = value * 10 + (byte - '0');
            }
        } else {
            // private markers, intermediates: a report or a mode, not a key
            parameters.valid = false;
            return parameters;
        }
    }
    return parameters;
}

const SequenceKey* findKey(Introducer introducer, int32_t number, uint8_t final) {
    for (const SequenceKey& key : sequenceKeys) {
        if (key.introducer == introducer && key.number == number && key.final == final) {
            return &key;
        }
    }
    return nullptr;
}

uint8_t applyModifier(const SequenceKey& key, int32_t modifier) {
    if (modifier <= NoModifier) {
        return key.plain;
    }
    const int32_t bits = (modifier - NoModifier) & ~LockBits;
    if ((bits & ~(ShiftBit | CtrlBit)) != 0) {
        return scan::Unknown;  // Alt, Super, Meta: the PC's Alt codes, which nothing uses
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
// byte; scan::Unknown for anything not in the tables.
uint8_t sequenceScanCode(Introducer introducer, const uint8_t* parameterBytes,
                         int32_t parameterCount, uint8_t final) {
    const Parameters parameters = readParameters(parameterBytes, parameterCount);
    if (!parameters.valid) {
        return scan::Unknown;
    }
    int32_t number = 1;
    int32_t modifier = NoModifier;
    if (introducer == Introducer::Csi && final == KeyNumberFinal) {
        if (parameters.count == 0) {
            return scan::Unknown;
        }
        number = parameters.values[0];
        if (parameters.count == MostParameters) {
            modifier = parameters.values[1];
        }
    } else if (introducer == Introducer::Csi &&
               (final == RxvtCtrlFinal || final == RxvtCtrlShiftFinal || final == RxvtShiftFinal)) {
        if (parameters.count != 1) {
            return scan::Unknown;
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
            return scan::Unknown;
        }
        modifier = parameters.values[1];
    }
    const SequenceKey* key = findKey(introducer, number, final);
    return key == nullptr ? scan::Unknown : applyModifier(*key, modifier);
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

// The end of a sequence whose final byte has not come: wait for it, or give
// the bytes up as an unknown key.
Decoded unfinished(int32_t length, bool inputComplete) {
    if (inputComplete || length >= LongestSequence) {
        return unknownKey(length);
    }
    return needMore();
}

// ESC [ ... : bytes[0] and bytes[1] are ESC and '['.
Decoded decodeControlSequence(const uint8_t* bytes, int32_t count, bool inputComplete) {
    constexpr int32_t start = 2;
    if (count == start) {
        return unfinished(start, inputComplete);
    }
    if (bytes[start] == CsiSecond) {
        constexpr int32_t linuxFinal = start + 1;
        if (count == linuxFinal) {
            return unfinished(linuxFinal, inputComplete);
        }
        if (!isFinal(bytes[linuxFinal])) {
            return unknownKey(linuxFinal);
        }
        const SequenceKey* key = findKey(Introducer::LinuxConsole, 1, bytes[linuxFinal]);
        return extendedKey(linuxFinal + 1, key == nullptr ? scan::Unknown : key->plain);
    }
    for (int32_t index = start; index < count; ++index) {
        if (index >= LongestSequence) {
            return unknownKey(index);
        }
        const uint8_t byte = bytes[index];
        if (isFinal(byte) || isRxvtShiftEnd(bytes, start, index)) {
            return extendedKey(index + 1,
                               sequenceScanCode(Introducer::Csi, bytes + start, index - start, byte));
        }
        if (byte < FirstIntermediate || byte > LastParameter) {
            // a control byte or ESC cuts the sequence; it stays for the next key
            return unknownKey(index);
        }
    }
    return unfinished(count, inputComplete);
}

// ESC O ... : one byte follows, or (older xterm) modifier digits and then it.
Decoded decodeSs3(const uint8_t* bytes, int32_t count, bool inputComplete) {
    constexpr int32_t start = 2;
    for (int32_t index = start; index < count; ++index) {
        if (index >= LongestSequence) {
            return unknownKey(index);
        }
        const uint8_t byte = bytes[index];
        if (isParameter(byte)) {
            continue;
        }
        if (!isPrintable(byte)) {
            return unknownKey(index);
        }
        if (index == start) {
            for (const KeypadKey& key : keypadKeys) {
                if (key.final == byte) {
                    return singleKey(index + 1, key.character);
                }
            }
        }
        return extendedKey(index + 1,
                           sequenceScanCode(Introducer::Ss3, bytes + start, index - start, byte));
    }
    return unfinished(count, inputComplete);
}

}  // namespace

Decoded decodeKey(const uint8_t* bytes, int32_t count, bool inputComplete) {
    if (count <= 0) {
        return needMore();
    }
    const uint8_t first = bytes[0];
    if (first == keys::DeleteCharacter) {
        return singleKey(1, keys::Backspace);
    }
    if (first == keys::Extended) {
        return extendedKey(1, scan::CtrlTwo);  // Ctrl+2, as the PC keyboard gives it
    }
    if (first != Escape) {
        return singleKey(1, first);
    }
    if (count == 1) {
        return inputComplete ? singleKey(1, Escape) : needMore();
    }
    const uint8_t second = bytes[1];
    if (second == CsiSecond) {
        return decodeControlSequence(bytes, count, inputComplete);
    }
    if (second == Ss3Second) {
        return decodeSs3(bytes, count, inputComplete);
    }
    if (isPrintable(second)) {
        return unknownKey(2);  // Alt+key: an extended key on a PC keyboard too
    }
    return singleKey(1, Escape);
}

}  // namespace keydecoder
