#include "line_editor.hpp"

#include "console.hpp"

namespace lineeditor {

void start() { console::setUp(); }

bool editLine(char* buffer, int32_t maxLength, bool mask, bool upperCase, bool numericOnly, bool overtype,
              bool cursorAtBeginning) {
    (void)buffer; (void)maxLength; (void)mask; (void)upperCase; (void)numericOnly; (void)overtype;
    (void)cursorAtBeginning;
    return false;  // placeholder until the editor lands
}

}  // namespace lineeditor
