// The one-line editor: shows a value where the console cursor stands and lets
// the user edit it until Enter (accepted) or Ctrl+C (aborted, emptied).
#pragma once

#include <cstdint>

// Capacity of the editor's line: 2048 characters and the terminator.
constexpr int32_t LineCapacity = 2049;

namespace lineeditor {

// Module start-up: the console set-up and the screen size, read once.
void start();

// Edits `buffer` (room for maxLength characters and the terminator) in place.
// Returns true for Enter, false for Ctrl+C; a line break follows the line.
bool editLine(char* buffer, int32_t maxLength, bool mask, bool upperCase, bool numericOnly, bool overtype,
              bool cursorAtBeginning);

}  // namespace lineeditor
