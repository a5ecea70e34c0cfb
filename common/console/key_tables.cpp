#include "key_tables.hpp"

#include "keys.hpp"

namespace keytables {

namespace {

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

struct KeypadKey {
    uint8_t final;
    uint8_t character;
};

constexpr KeypadKey keypadKeys[] = {
    {'M', keys::Enter}, {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'},
    {'n', '.'}, {'o', '/'}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'},
    {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};

}  // namespace

const SequenceKey* findSequenceKey(Introducer introducer, int32_t number, uint8_t final) {
    for (const SequenceKey& key : sequenceKeys) {
        if (key.introducer == introducer && key.number == number && key.final == final) {
            return &key;
        }
    }
    return nullptr;
}

uint8_t keypadCharacter(uint8_t final) {
    for (const KeypadKey& key : keypadKeys) {
        if (key.final == final) {
            return key.character;
        }
    }
    return 0;
}

}  // namespace keytables
