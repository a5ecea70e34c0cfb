// The one-line editor: shows a value where the console cursor stands and lets
// the user edit it until Enter (accepted) or Ctrl+C (aborted, emptied).
#pragma once

#include <cstdint>

#include "text.hpp"

// Capacity of the editor's line: 2048 bytes and the terminator. In
// single-byte text a byte is a character; in UTF-8 a character may take
// several.
constexpr int32_t LineCapacity = 2049;

namespace lineeditor {

// Module start-up: the console set-up and the screen size, read once.
void start();

// Writes the prompt that goes before the line, kept to be drawn again with
// the line when others have written over the screen.
void writePrompt(const ShortText& prompt);

// Edits `buffer` (LineCapacity bytes) in place, keeping the line to
// maxLength characters. Returns true for Enter, false for Ctrl+C; a line
// break follows the line.
bool editLine(char* buffer, int32_t maxLength, bool mask, bool upperCase, bool numericOnly, bool overtype,
              bool cursorAtBeginning);

}  // namespace lineeditor
