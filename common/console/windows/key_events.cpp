// +---------------------------------------------------------------------+
// | Console key events on Windows, turned into the console's key bytes. |
// | Only code for Windows lives here.                                   |
// +---------------------------------------------------------------------+
//
// Keys are decoded by virtual-key code, as a PC keyboard would give them:
// a character code, or 0 and a scan code.
#include "key_events.hpp"

#include "console.hpp"
#include "keys.hpp"
#include "support.hpp"

namespace {

using console::windows::KeyBytes;

// A key without a character code: its scan code alone, with Shift, and with
// Ctrl. Shift leaves the cursor keys as they are, as on a PC; the forms the
// PC gives codes of their own that nothing acts on are unknown keys.
struct ExtendedKey {
    WORD virtualKey;
    uint8_t plain;
    uint8_t shifted;
    uint8_t ctrl;
};

constexpr uint8_t None = scan::Unknown;

constexpr uint8_t functionKey(int32_t number) { return static_cast<uint8_t>(scan::F1 + number - 1); }

constexpr ExtendedKey extendedKeys[] = {
    {VK_HOME, scan::Home, scan::Home, scan::CtrlHome},
    {VK_UP, scan::Up, scan::Up, None},
    {VK_PRIOR, scan::PageUp, scan::PageUp, scan::CtrlPageUp},
    {VK_LEFT, scan::Left, scan::Left, scan::CtrlLeft},
    {VK_RIGHT, scan::Right, scan::Right, scan::CtrlRight},
    {VK_END, scan::End, scan::End, scan::CtrlEnd},
    {VK_DOWN, scan::Down, scan::Down, None},
    {VK_NEXT, scan::PageDown, scan::PageDown, scan::CtrlPageDown},
    {VK_INSERT, scan::Insert, scan::Insert, None},
    {VK_DELETE, scan::Delete, scan::Delete, None},
    {VK_F1, functionKey(1), None, None},
    {VK_F2, functionKey(2), None, None},
    {VK_F3, functionKey(3), None, None},
    {VK_F4, functionKey(4), None, None},
    {VK_F5, functionKey(5), None, None},
    {VK_F6, functionKey(6), None, None},
    {VK_F7, functionKey(7), None, None},
    {VK_F8, functionKey(8), None, None},
    {VK_F9, functionKey(9), None, None},
    {VK_F10, functionKey(10), None, None},
    {VK_F11, scan::F11, None, None},
    {VK_F12, scan::F12, None, None},
};

constexpr DWORD CtrlKeys = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD AltKeys = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD ShiftKeys = SHIFT_PRESSED;

constexpr WORD FirstLetterKey = 'A';
constexpr WORD LastLetterKey = 'Z';
constexpr WORD TwoKey = '2';

constexpr KeyBytes noKey() { return KeyBytes{0, {0, 0, 0, 0}}; }
constexpr KeyBytes characterKey(uint8_t character) { return KeyBytes{1, {character, 0, 0, 0}}; }
constexpr KeyBytes extendedKey(uint8_t scanCode) { return KeyBytes{2, {keys::Extended, scanCode, 0, 0}}; }

constexpr wchar_t FirstNonAscii = 0x80;
constexpr wchar_t FirstHighSurrogate = 0xD800;
constexpr wchar_t FirstLowSurrogate = 0xDC00;
constexpr wchar_t LastLowSurrogate = 0xDFFF;
constexpr uint32_t FirstSupplementary = 0x10000;
constexpr int SurrogateBits = 10;

// A character beyond the basic plane comes as two key events, a high and a
// low surrogate; the first waits here for the second.
wchar_t highSurrogate;

// The bytes of a typed character beyond ASCII: UTF-8 where the console's
// code page is UTF-8, else the code page's own. A character the code page
// cannot hold is no key, rather than a "?" the user never typed.
KeyBytes textKey(wchar_t unit) {
    const wchar_t high = highSurrogate;
    highSurrogate = 0;
    if (unit < FirstNonAscii) {
        return characterKey(static_cast<uint8_t>(unit));
    }
    if (unit >= FirstHighSurrogate && unit < FirstLowSurrogate) {
        highSurrogate = unit;
        return noKey();
    }
    wchar_t units[2] = {unit, 0};
    int unitCount = 1;
    uint32_t codePoint = unit;
    if (unit >= FirstLowSurrogate && unit <= LastLowSurrogate) {
        if (high == 0) {
            return noKey();  // half a character
        }
        units[0] = high;
        units[1] = unit;
        unitCount = 2;
        codePoint = FirstSupplementary + ((static_cast<uint32_t>(high - FirstHighSurrogate) << SurrogateBits) |
                                          static_cast<uint32_t>(unit - FirstLowSurrogate));
    }
    KeyBytes key = noKey();
    if (console::textIsUtf8()) {
        key.count = characters::encodeUtf8(codePoint, reinterpret_cast<char*>(key.bytes));
        return key;
    }
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(console::windows::consoleCodePage(), WC_NO_BEST_FIT_CHARS, units, unitCount,
                                           reinterpret_cast<char*>(key.bytes), sizeof key.bytes, nullptr,
                                           &usedDefault);
    if (length <= 0 || usedDefault) {
        return noKey();
    }
    key.count = length;
    return key;
}

}  // namespace

KeyBytes console::windows::decodeKeyEvent(const KEY_EVENT_RECORD& event) {
    const DWORD state = event.dwControlKeyState;
    const bool ctrl = (state & CtrlKeys) != 0;
    const bool alt = (state & AltKeys) != 0;
    const wchar_t character = event.uChar.UnicodeChar;
    if (!event.bKeyDown) {
        // Alt and digits on the keypad type their character when Alt goes up.
        return (event.wVirtualKeyCode == VK_MENU && character != 0) ? textKey(character) : noKey();
    }
    for (const ExtendedKey& key : extendedKeys) {
        if (key.virtualKey == event.wVirtualKeyCode) {
            if (alt) {
                return extendedKey(scan::Unknown);
            }
            if (ctrl) {
                return extendedKey(key.ctrl);
            }
            return extendedKey((state & ShiftKeys) != 0 ? key.shifted : key.plain);
        }
    }
    // AltGr is Ctrl and Alt together and types a character of its own.
    if (alt && !ctrl) {
        return character != 0 ? extendedKey(scan::Unknown) : noKey();
    }
    if (event.wVirtualKeyCode == VK_ESCAPE) {
        return characterKey(keys::Escape);  // some consoles give it no character
    }
    if (character != 0) {
        return textKey(character);  // Ctrl+Enter is 10 and Ctrl+Backspace 127, as on a PC
    }
    if (event.wVirtualKeyCode == VK_RETURN) {
        return characterKey(keys::Enter);
    }
    if (event.wVirtualKeyCode == VK_BACK) {
        return characterKey(keys::Backspace);
    }
    if (ctrl && event.wVirtualKeyCode >= FirstLetterKey && event.wVirtualKeyCode <= LastLetterKey) {
        return characterKey(static_cast<uint8_t>(event.wVirtualKeyCode - FirstLetterKey + 1));
    }
    if (ctrl && (state & ShiftKeys) == 0 && event.wVirtualKeyCode == TwoKey) {
        return extendedKey(scan::CtrlTwo);
    }
    return noKey();  // Shift, Ctrl, Alt alone and keys the PC has no code for
}

