// The one-line editor: shows a value where the console cursor stands and lets
// the user edit it until Enter (accepted) or Ctrl+C (aborted, emptied).
#pragma once

#include <cstdint>

#include "line_capacity.hpp"
#include "text.hpp"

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
