#include "line_editor.hpp"

#include "console.hpp"
#include "keys.hpp"
#include "text.hpp"
#include "text_buffer.hpp"

namespace lineeditor {

namespace {

// The most characters the line can hold; a longer limit would outgrow it.
constexpr int32_t LongestLine = LineCapacity - 1;
// The redraw's scratch line: up to a full line of cells and the terminator.
constexpr int32_t ScratchCapacity = LineCapacity + 1;

constexpr char Blank = ' ';
constexpr char MaskCharacter = '*';
constexpr char Semicolon = ';';
constexpr char AbortEcho[] = "^C";
constexpr int32_t AbortEchoLength = 2;

// Bytes below this one are control keys.
constexpr uint8_t FirstPrintable = 32;
// Redirection characters, which a SET line in a batch file cannot carry.
constexpr uint8_t LessThan = '<';
constexpr uint8_t GreaterThan = '>';
constexpr uint8_t VerticalBar = '|';

// Module state: one editor per process.
char lineText[LineCapacity];
bool mask;
bool upperCase;
bool numericOnly;
int32_t maxLength;
bool accepted;
int32_t cursor;  // 1-based; length + 1 is just past the last character
bool insertMode;
bool cursorAtBeginning;
int32_t displayWidth;  // the longest the line has been during this run
int32_t screenColumns;
int32_t screenRows;

char scratchLine[ScratchCapacity];

int32_t lineLength() { return textLength(lineText); }

bool isDigit(char character) { return character >= '0' && character <= '9'; }

bool isWordDelimiter(char character) {
    return character == static_cast<char>(keys::Tab) || character == Blank || character == Semicolon;
}

// Position p (1-based, 2 or more) starts a word when a delimiter precedes it
// and it is none itself.
bool isWordStart(int32_t position) {
    return position >= 2 && isWordDelimiter(lineText[position - 2]) && !isWordDelimiter(lineText[position - 1]);
}

// The console cursor steps below follow the PC screen's reading order and
// never scroll: at the top-left and bottom-right cells a step still counts
// but the cursor stays.
void stepBack(int32_t count) {
    if (count == 0) {
        return;
    }
    int32_t x = console::cursorColumn();
    int32_t y = console::cursorRow();
    for (int32_t step = 0; step < count; ++step) {
        if (x == 1) {
            if (y > 1) {
                x = screenColumns;
                --y;
            }
        } else {
            --x;
        }
    }
    console::placeCursor(x, y);
}

void stepForward(int32_t count) {
    if (count == 0) {
        return;
    }
    int32_t x = console::cursorColumn();
    int32_t y = console::cursorRow();
    for (int32_t step = 0; step < count; ++step) {
        if (x == screenColumns) {
            if (y < screenRows) {
                x = 1;
                ++y;
            }
        } else {
            ++x;
        }
    }
    console::placeCursor(x, y);
}

void moveLeft(int32_t count) {
    if (lineLength() > 0 && cursor > 1) {
        stepBack(count);
        cursor -= count;
    }
}

void moveRight(int32_t count) {
    if (lineLength() > 0 && cursor < lineLength() + 1) {
        stepForward(count);
        cursor += count;
    }
}

void moveHome() {
    if (cursor > 1) {
        stepBack(cursor - 1);
        cursor = 1;
    }
}

void moveEnd() {
    const int32_t length = lineLength();
    if (cursor < length + 1) {
        stepForward(length - cursor + 1);
        cursor = length + 1;
    }
}

void wordLeft() {
    if (cursor <= 1) {
        return;
    }
    int32_t position = cursor;
    do {
        --position;
    } while (position > 1 && !isWordStart(position));
    moveLeft(cursor - position);
}

void wordRight() {
    const int32_t end = lineLength() + 1;
    if (cursor >= end) {
        return;
    }
    int32_t position = cursor;
    do {
        ++position;
    } while (position < end && !isWordStart(position));
    moveRight(position - cursor);
}

// Rewrites the line from the cursor to the display width, so that cells a
// longer line used are blanked, and puts the console cursor back.
void redrawLine() {
    for (int32_t index = 0; index < displayWidth; ++index) {
        scratchLine[index] = Blank;
    }
    for (int32_t index = 0; lineText[index] != '\0'; ++index) {
        scratchLine[index] = mask ? MaskCharacter : lineText[index];
    }
    truncateText(scratchLine, displayWidth);
    deleteText(scratchLine, 0, cursor - 1);  // that part is on the screen already
    const int32_t written = textLength(scratchLine);
    if (written > 0) {
        console::writeText(scratchLine);
        stepBack(written);
    }
}

void typeCharacter(char character) {
    const int32_t length = lineLength();
    const bool room = insertMode ? length < maxLength : cursor <= maxLength;
    if (!room) {
        return;
    }
    if (upperCase) {
        character = upperCaseLetter(character);
    }
    if (numericOnly && !isDigit(character)) {
        return;
    }
    if (insertMode) {
        const char text[2] = {character, '\0'};
        insertText(text, lineText, cursor - 1);
    } else {
        if (cursor == length + 1) {
            lineText[cursor] = '\0';
        }
        lineText[cursor - 1] = character;
    }
    console::writeChar(mask ? MaskCharacter : character);
    ++cursor;
    if (lineLength() > displayWidth) {
        displayWidth = lineLength();
    }
    redrawLine();
}

void deleteAtCursor() {
    if (lineLength() > 0 && cursor <= lineLength()) {
        deleteText(lineText, cursor - 1, 1);
        redrawLine();
    }
}

void backspace() {
    if (lineLength() > 0 && cursor > 1) {
        moveLeft(1);
        deleteAtCursor();
    }
}

void deleteToBeginning() {
    deleteText(lineText, 0, cursor - 1);
    moveHome();
    redrawLine();
}

void deleteToEnd() {
    deleteText(lineText, cursor - 1, lineLength() - cursor + 1);
    moveEnd();
    redrawLine();
}

void clearLine() {
    moveHome();
    lineText[0] = '\0';
    redrawLine();
}

void restoreLine(const char* restoreCopy) {
    clearLine();
    copyText(lineText, LineCapacity, restoreCopy);
    redrawLine();
    if (cursorAtBeginning) {
        moveHome();
    } else {
        moveEnd();
    }
}

void abortLine() {
    console::writeText(AbortEcho);
    cursor += AbortEchoLength;
    moveEnd();
    lineText[0] = '\0';
    accepted = false;
    console::writeLineBreak();
}

void acceptLine() {
    moveEnd();
    console::writeLineBreak();
}

void handleExtendedKey(uint8_t scanCode) {
    switch (scanCode) {
        case scan::Home: moveHome(); break;
        case scan::Left: moveLeft(1); break;
        case scan::Right: moveRight(1); break;
        case scan::End: moveEnd(); break;
        case scan::Insert: insertMode = !insertMode; break;
        case scan::Delete: deleteAtCursor(); break;
        case scan::CtrlLeft: wordLeft(); break;
        case scan::CtrlRight: wordRight(); break;
        case scan::CtrlEnd: deleteToEnd(); break;
        case scan::CtrlHome: deleteToBeginning(); break;
        default: break;
    }
}

void handleKey(uint8_t byte, const char* restoreCopy) {
    switch (byte) {
        case keys::CtrlC: abortLine(); return;
        case keys::Backspace: backspace(); return;
        case keys::Enter: acceptLine(); return;
        case keys::CtrlU: restoreLine(restoreCopy); return;
        case keys::Escape: clearLine(); return;
        case LessThan:
        case GreaterThan:
        case VerticalBar:
            if (!console::valueMayHoldRedirections()) {
                return;
            }
            break;
        case keys::DeleteCharacter: return;
        default: break;
    }
    if (byte >= FirstPrintable) {
        typeCharacter(static_cast<char>(byte));
    }
}

bool onlyDigits(const char* text) {
    for (int32_t index = 0; text[index] != '\0'; ++index) {
        if (!isDigit(text[index])) {
            return false;
        }
    }
    return true;
}

}  // namespace

void start() {
    console::setUp();
    screenColumns = console::screenColumns();
    screenRows = console::screenRows();
}

bool editLine(char* buffer, int32_t lengthLimit, bool maskInput, bool foldUpperCase, bool digitsOnly, bool overtype,
              bool startAtBeginning) {
    console::discardTypeAhead();

    // A limit beyond the line's capacity would let it overflow; keep it inside.
    maxLength = lengthLimit < 0 ? 0 : (lengthLimit > LongestLine ? LongestLine : lengthLimit);
    mask = maskInput;
    upperCase = foldUpperCase;
    numericOnly = digitsOnly;
    cursorAtBeginning = startAtBeginning;
    accepted = true;
    insertMode = !overtype;
    cursor = 1;

    if (mask) {
        buffer[0] = '\0';
    }
    // The digit test looks at the whole value, also beyond the cut below.
    if (numericOnly && !onlyDigits(buffer)) {
        buffer[0] = '\0';
    }
    if (upperCase) {
        for (int32_t index = 0; buffer[index] != '\0'; ++index) {
            buffer[index] = upperCaseLetter(buffer[index]);
        }
    }
    truncateText(buffer, maxLength);

    char restoreCopy[LineCapacity];
    copyText(restoreCopy, LineCapacity, buffer);
    copyText(lineText, LineCapacity, buffer);
    displayWidth = lineLength();

    redrawLine();
    if (!cursorAtBeginning) {
        moveEnd();
    }

    uint8_t byte = 0;
    do {
        byte = console::nextKeyByte();
        if (byte == keys::Extended) {
            handleExtendedKey(console::nextKeyByte());
        } else {
            handleKey(byte, restoreCopy);
        }
    } while (byte != keys::CtrlC && byte != keys::Enter);

    copyText(buffer, maxLength + 1, lineText);
    // The line may be a secret: only the caller's buffer keeps it.
    wipeText(lineText, LineCapacity);
    wipeText(restoreCopy, LineCapacity);
    wipeText(scratchLine, ScratchCapacity);
    return accepted;
}

}  // namespace lineeditor
