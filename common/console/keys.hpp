// Key bytes as the console hands them out: one byte a key, and for a key
// without a character code a 0 byte followed by its PC scan code.
#pragma once

#include <cstdint>

namespace keys {

constexpr uint8_t Extended = 0;    // the next byte is a scan code
constexpr uint8_t CtrlC = 3;       // Ctrl+Break arrives as the same byte
constexpr uint8_t Backspace = 8;   // also Ctrl+H
constexpr uint8_t Tab = 9;         // also Ctrl+I
constexpr uint8_t LineFeed = 10;   // Ctrl+J; the keypad's Enter in some terminals
constexpr uint8_t Enter = 13;      // also Ctrl+M
constexpr uint8_t CtrlU = 21;
constexpr uint8_t Escape = 27;
constexpr uint8_t DeleteCharacter = 127;  // what most terminals send for Backspace

}  // namespace keys

namespace scan {

constexpr uint8_t CtrlTwo = 3;  // Ctrl+2 (Ctrl+@), which a terminal sends as NUL

constexpr uint8_t F1 = 59;   // F1..F10 are 59..68
constexpr uint8_t F10 = 68;
constexpr uint8_t Home = 71;
constexpr uint8_t Up = 72;
constexpr uint8_t PageUp = 73;
constexpr uint8_t Left = 75;
constexpr uint8_t Right = 77;
constexpr uint8_t End = 79;
constexpr uint8_t Down = 80;
constexpr uint8_t PageDown = 81;
constexpr uint8_t Insert = 82;
constexpr uint8_t Delete = 83;
constexpr uint8_t CtrlLeft = 115;
constexpr uint8_t CtrlRight = 116;
constexpr uint8_t CtrlEnd = 117;
constexpr uint8_t CtrlPageDown = 118;
constexpr uint8_t CtrlHome = 119;
constexpr uint8_t CtrlPageUp = 132;
constexpr uint8_t F11 = 133;
constexpr uint8_t F12 = 134;
// Codes no PC key produces, for events the console reports in the key stream.
// Everything between PasteBegin and PasteEnd was pasted, not typed.
constexpr uint8_t PasteBegin = 240;
constexpr uint8_t PasteEnd = 241;
// The screen changed size: screenColumns and screenRows tell the new one.
constexpr uint8_t ScreenResized = 242;
// The program was stopped and continued: others have written on the screen
// meanwhile, and the cursor stands at the start of a row of its own.
constexpr uint8_t ScreenWrittenOver = 243;
// A key or sequence the console does not know; no key map acts on it.
constexpr uint8_t Unknown = 255;

}  // namespace scan
