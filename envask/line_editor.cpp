#include "line_editor.hpp"

#include "characters.hpp"
#include "console.hpp"
#include "keys.hpp"
#include "set_line.hpp"
#include "text.hpp"

// The line is a row of characters: in single-byte text every byte is one
// character of one cell; in UTF-8 a character is one sequence with the
// combining marks that follow it (or one invalid byte, with its marks), and
// takes one or two cells. Each character's cell is counted from the cell
// where the line starts, as the terminal lays it out: a wide character that
// finds only the last cell of a row free goes to the next row and leaves that
// cell blank. The cursor stands on a character boundary, kept in bytes.

namespace lineeditor {

namespace {

// The most bytes the line can hold; a longer limit would outgrow it.
constexpr int32_t LongestLine = LineCapacity - 1;
// The redraw's scratch line, written out whenever it is full.
constexpr int32_t ScratchCapacity = LineCapacity + 1;

constexpr char Blank = ' ';
constexpr char MaskCharacter = '*';
constexpr char Semicolon = ';';
constexpr char AbortEcho[] = "^C";
constexpr int32_t AbortEchoCells = 2;

// Bytes below this one are control keys.
constexpr uint8_t FirstPrintable = 32;
constexpr uint8_t FirstNonAscii = 0x80;  // a UTF-8 lead or continuation byte from here on
// Redirection characters, which a SET line in a batch file cannot carry.
constexpr uint8_t LessThan = '<';
constexpr uint8_t GreaterThan = '>';
constexpr uint8_t VerticalBar = '|';

// Module state: one editor per process.
char lineText[LineCapacity];
int32_t lineBytes;
bool utf8;
bool mask;
bool upperCase;
bool numericOnly;
int32_t maxLength;  // characters
bool accepted;
int32_t cursor;  // byte offset; lineBytes is just past the last character
bool insertMode;
bool cursorAtBeginning;
int32_t screenColumns;
int32_t screenRows;
int32_t startColumn;   // the screen column of the line's first cell
int32_t screenCell;    // the line's cell that the console cursor stands on
int32_t displayCells;  // the most cells the line has covered during this run
ShortText promptText;
// A key byte read while looking for a character's continuation, to be
// handled next.
bool keyHeld;
uint8_t heldKey;

char scratchLine[ScratchCapacity];
int32_t scratchUsed;

bool isDigit(char character) { return character >= '0' && character <= '9'; }

// ----- Characters and their cells ------------------------------------------

// Bytes of the character at `at` (a boundary before the end), marks included.
int32_t characterLength(int32_t at) {
    return characters::clusterLength(lineText + at, lineBytes - at, utf8);
}

// Cells of that character: a mark without a base is shown on a blank of its
// own, so that every character has a cell to stand on.
int32_t characterCells(int32_t at, int32_t length) {
    if (mask) {
        return 1;
    }
    const int32_t cells = characters::clusterWidth(lineText + at, length, utf8);
    return cells == 0 ? 1 : cells;
}

struct Character {
    int32_t length;  // bytes
    int32_t first;   // its first cell
    int32_t cells;
};

// The character at `at`, placed after a previous character that ended
// before cell `end`.
Character characterAt(int32_t at, int32_t end) {
    const int32_t length = characterLength(at);
    const int32_t cells = characterCells(at, length);
    const bool lastCellOfRow = (startColumn - 1 + end) % screenColumns == screenColumns - 1;
    const bool pushed = cells == 2 && lastCellOfRow && screenColumns >= 2;
    return {length, pushed ? end + 1 : end, cells};
}

struct Place {
    int32_t cell;    // where the cursor stands at this boundary
    int32_t before;  // where the character before it ended
};

// The cells at a character boundary: the cursor stands on the character's
// first cell, or just past the last one at the end of the line.
Place placeOf(int32_t position) {
    int32_t end = 0;
    for (int32_t at = 0; at < position;) {
        const Character character = characterAt(at, end);
        end = character.first + character.cells;
        at += character.length;
    }
    if (position < lineBytes) {
        return {characterAt(position, end).first, end};
    }
    return {end, end};
}

int32_t previousBoundary(int32_t position) {
    int32_t previous = 0;
    for (int32_t at = 0; at < position; at += characterLength(at)) {
        previous = at;
    }
    return previous;
}

int32_t characterCount() {
    int32_t count = 0;
    for (int32_t at = 0; at < lineBytes; at += characterLength(at)) {
        ++count;
    }
    return count;
}

bool isWordDelimiter(int32_t at, int32_t length) {
    const char character = lineText[at];
    return length == 1 && (character == static_cast<char>(keys::Tab) || character == Blank || character == Semicolon);
}

// ----- The console cursor --------------------------------------------------

// Moves the console cursor `count` cells on, or back when negative, in the
// PC screen's reading order without scrolling: at the top-left and
// bottom-right cells a step still counts but the cursor stays.
void stepCells(int32_t count) {
    int32_t x = console::cursorColumn();
    int32_t y = console::cursorRow();
    for (; count < 0; ++count) {
        if (x > 1) {
            --x;
        } else if (y > 1) {
            x = screenColumns;
            --y;
        }
    }
    for (; count > 0; --count) {
        if (x < screenColumns) {
            ++x;
        } else if (y < screenRows) {
            x = 1;
            ++y;
        }
    }
    console::placeCursor(x, y);
}

void moveToCell(int32_t cell) {
    if (cell != screenCell) {
        stepCells(cell - screenCell);
    }
    screenCell = cell;
}

void moveCursorTo(int32_t position) {
    cursor = position;
    moveToCell(placeOf(position).cell);
}

// ----- Drawing -------------------------------------------------------------

void flushScratch() {
    if (scratchUsed > 0) {
        scratchLine[scratchUsed] = '\0';
        console::writeText(scratchLine);
        scratchUsed = 0;
    }
}

// Each write ends between characters: the console takes a sequence that a
// write cuts short as broken.
void put(const char* bytes, int32_t count) {
    for (int32_t index = 0; index < count; ++index) {
        const bool roomForASequence = scratchUsed + characters::LongestSequence < ScratchCapacity;
        if (scratchUsed == ScratchCapacity - 1 ||
            (!roomForASequence && !characters::isContinuation(static_cast<uint8_t>(bytes[index])))) {
            flushScratch();
        }
        scratchLine[scratchUsed++] = bytes[index];
    }
}

void putCharacter(int32_t at, const Character& character, int32_t end) {
    if (character.first > end) {
        put(&Blank, 1);  // the row's last cell, which a wide character left
    }
    if (mask) {
        put(&MaskCharacter, 1);
        return;
    }
    char shown[characters::LongestShownForm];
    int32_t taken = 0;
    put(shown, characters::shownForm(lineText + at, character.length, utf8, shown, taken));
    put(lineText + at + taken, character.length - taken);  // its marks
}

// Rewrites the line from the character at `position` to the display width,
// so that cells a longer line used are blanked, and puts the console cursor
// back where the editor's cursor is.
void drawFrom(int32_t position) {
    const Place start = placeOf(position);
    moveToCell(start.before);
    int32_t end = start.before;
    for (int32_t at = position; at < lineBytes;) {
        const Character character = characterAt(at, end);
        putCharacter(at, character, end);
        end = character.first + character.cells;
        at += character.length;
    }
    if (end > displayCells) {
        displayCells = end;
    }
    for (int32_t cell = end; cell < displayCells; ++cell) {
        put(&Blank, 1);
    }
    flushScratch();
    screenCell = displayCells;
    moveToCell(placeOf(cursor).cell);
}

// ----- Editing -------------------------------------------------------------

void moveLeft() {
    if (cursor > 0) {
        moveCursorTo(previousBoundary(cursor));
    }
}

void moveRight() {
    if (cursor < lineBytes) {
        moveCursorTo(cursor + characterLength(cursor));
    }
}

void moveHome() {
    if (cursor > 0) {
        moveCursorTo(0);
    }
}

void moveEnd() {
    if (cursor < lineBytes) {
        moveCursorTo(lineBytes);
    }
}

// To the last word start before the cursor, or the line's start: a word
// starts where a character that is no delimiter follows a delimiter.
void wordLeft() {
    if (cursor == 0) {
        return;
    }
    int32_t target = 0;
    bool afterDelimiter = false;
    for (int32_t at = 0; at < cursor;) {
        const int32_t length = characterLength(at);
        const bool delimiter = isWordDelimiter(at, length);
        if (afterDelimiter && !delimiter) {
            target = at;
        }
        afterDelimiter = delimiter;
        at += length;
    }
    moveCursorTo(target);
}

void wordRight() {
    if (cursor >= lineBytes) {
        return;
    }
    int32_t length = characterLength(cursor);
    bool afterDelimiter = isWordDelimiter(cursor, length);
    int32_t at = cursor + length;
    while (at < lineBytes) {
        length = characterLength(at);
        const bool delimiter = isWordDelimiter(at, length);
        if (afterDelimiter && !delimiter) {
            break;
        }
        afterDelimiter = delimiter;
        at += length;
    }
    moveCursorTo(at);
}

// Puts `count` bytes in place of the `replaced` bytes at `at`.
void replaceBytes(int32_t at, int32_t replaced, const char* bytes, int32_t count) {
    const int32_t shift = count - replaced;
    if (shift > 0) {
        for (int32_t from = lineBytes; from >= at + replaced; --from) {  // the terminator too
            lineText[from + shift] = lineText[from];
        }
    } else if (shift < 0) {
        for (int32_t from = at + replaced; from <= lineBytes; ++from) {
            lineText[from + shift] = lineText[from];
        }
    }
    for (int32_t index = 0; index < count; ++index) {
        lineText[at + index] = bytes[index];
    }
    lineBytes += shift;
}

void removeBytes(int32_t at, int32_t count) { replaceBytes(at, count, nullptr, 0); }

bool fitsBuffer(int32_t count, int32_t replaced) { return lineBytes - replaced + count <= LongestLine; }

// Types one character: a valid UTF-8 sequence, one byte that is none, or in
// single-byte text one byte. A mark joins the character before the cursor
// instead of taking a place of its own.
void typeCharacter(const char* typed, int32_t count) {
    const characters::Decoded decoded = characters::decodeUtf8(typed, count);
    const bool mark = utf8 && cursor > 0 && decoded.valid && characters::cellWidth(decoded.codePoint) == 0;
    const bool newCharacter = !mark && (insertMode || cursor == lineBytes);
    const int32_t replaced = mark || newCharacter ? 0 : characterLength(cursor);
    if (newCharacter && characterCount() >= maxLength) {
        return;
    }
    char character[characters::LongestSequence];
    int32_t length = count;
    for (int32_t index = 0; index < count; ++index) {
        character[index] = typed[index];
    }
    if (upperCase) {
        char folded[characters::LongestSequence];
        const int32_t foldedLength = characters::upperCaseForm(typed, count, utf8, folded);
        if (fitsBuffer(foldedLength, replaced)) {
            length = foldedLength;
            for (int32_t index = 0; index < length; ++index) {
                character[index] = folded[index];
            }
        }
    }
    if (!fitsBuffer(length, replaced) || (numericOnly && !(length == 1 && isDigit(character[0])))) {
        return;
    }
    const int32_t at = cursor;
    replaceBytes(at, replaced, character, length);
    if (mark) {
        cursor = at + length;
        drawFrom(previousBoundary(at));
    } else {
        cursor = at + characterLength(at);  // marks that stood first now belong to it
        drawFrom(at);
    }
}

// Reads the rest of a character whose lead byte was typed. The console queues
// a typed sequence whole, so what is not waiting now never comes; a byte that
// continues nothing is the next key.
void typeFromKeyboard(uint8_t lead) {
    char bytes[characters::LongestSequence];
    bytes[0] = static_cast<char>(lead);
    int32_t count = 1;
    const int32_t expected = characters::sequenceLength(lead);
    while (count < expected && console::keyWaiting()) {
        const uint8_t next = console::nextKeyByte();
        if (!characters::isContinuation(next)) {
            keyHeld = true;
            heldKey = next;
            break;
        }
        bytes[count++] = static_cast<char>(next);
    }
    const characters::Decoded decoded = characters::decodeUtf8(bytes, count);
    if (decoded.valid) {
        if (!characters::isControl(decoded.codePoint)) {
            typeCharacter(bytes, count);
        }
        return;
    }
    // After a lead byte that begins no valid sequence only continuation
    // bytes came: each is a character of its own.
    for (int32_t at = 0; at < count; ++at) {
        typeCharacter(bytes + at, 1);
    }
}

void deleteAtCursor() {
    if (cursor < lineBytes) {
        removeBytes(cursor, characterLength(cursor));
        drawFrom(cursor);
    }
}

void backspace() {
    if (cursor > 0) {
        moveLeft();
        deleteAtCursor();
    }
}

void deleteToBeginning() {
    removeBytes(0, cursor);
    cursor = 0;
    drawFrom(0);
}

void deleteToEnd() {
    removeBytes(cursor, lineBytes - cursor);
    drawFrom(cursor);
}

void clearLine() {
    cursor = 0;
    lineText[0] = '\0';
    lineBytes = 0;
    drawFrom(0);
}

void restoreLine(const char* restoreCopy) {
    clearLine();
    copyText(lineText, LineCapacity, restoreCopy);
    lineBytes = textLength(lineText);
    drawFrom(0);
    if (cursorAtBeginning) {
        moveHome();
    } else {
        moveEnd();
    }
}

void abortLine() {
    console::writeText(AbortEcho);
    screenCell += AbortEchoCells;
    const int32_t end = placeOf(lineBytes).cell;
    if (end > screenCell) {
        moveToCell(end);
    }
    lineText[0] = '\0';
    lineBytes = 0;
    accepted = false;
    console::writeLineBreak();
}

void acceptLine() {
    moveEnd();
    console::writeLineBreak();
}

// Cells from the line's start to the end of the row that holds cell `cell`.
int32_t cellsToRowEnd(int32_t cell) {
    const int32_t rowsUsed = (startColumn - 1 + cell) / screenColumns + 1;
    return rowsUsed * screenColumns - (startColumn - 1);
}

// After a resize the line keeps its start column, wrapped onto the new
// width, and the cursor its row, as a terminal that reflows its lines leaves
// them (tmux moves what stands above the cursor instead). The line is drawn
// again from its start, and the rest of the rows it takes are blanked, as
// the old drawing may have left cells there; the bottom row's last cell is
// left alone, as writing there would scroll the screen.
void screenResized() {
    screenColumns = console::screenColumns();
    screenRows = console::screenRows();
    startColumn = (startColumn - 1) % screenColumns + 1;
    const int32_t cursorCell = placeOf(cursor).cell;
    int32_t startRow = console::cursorRow() - (startColumn - 1 + cursorCell) / screenColumns;
    if (startRow < 1) {
        // Its start went above the screen: the line starts afresh at the top.
        startRow = 1;
        startColumn = 1;
    }
    console::placeCursor(startColumn, startRow);
    screenCell = 0;
    const int32_t lastCell = displayCells > 0 ? displayCells - 1 : 0;
    const int32_t lastRow = startRow + (startColumn - 1 + lastCell) / screenColumns;
    displayCells = cellsToRowEnd(lastCell) - (lastRow >= screenRows ? 1 : 0);
    drawFrom(0);
}

// Back from a stop, on a row of its own: the prompt and the line are drawn
// there afresh, whatever the old drawing still shows above.
void screenWrittenOver() {
    screenColumns = console::screenColumns();
    screenRows = console::screenRows();
    console::writeText(promptText);
    startColumn = console::cursorColumn();
    screenCell = 0;
    displayCells = 0;
    drawFrom(0);
}

void handleExtendedKey(uint8_t scanCode) {
    switch (scanCode) {
        case scan::Home: moveHome(); break;
        case scan::Left: moveLeft(); break;
        case scan::Right: moveRight(); break;
        case scan::End: moveEnd(); break;
        case scan::Insert: insertMode = !insertMode; break;
        case scan::Delete: deleteAtCursor(); break;
        case scan::CtrlLeft: wordLeft(); break;
        case scan::CtrlRight: wordRight(); break;
        case scan::CtrlEnd: deleteToEnd(); break;
        case scan::CtrlHome: deleteToBeginning(); break;
        case scan::ScreenResized: screenResized(); break;
        case scan::ScreenWrittenOver: screenWrittenOver(); break;
        default: break;  // the paste markers too: pasted text comes as keys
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
            if (!setline::valueMayHoldRedirections()) {
                return;
            }
            break;
        case keys::DeleteCharacter: return;
        default: break;
    }
    if (byte < FirstPrintable) {
        return;
    }
    if (utf8 && byte >= FirstNonAscii) {
        typeFromKeyboard(byte);
        return;
    }
    const char character = static_cast<char>(byte);
    typeCharacter(&character, 1);
}

uint8_t nextKey() {
    if (keyHeld) {
        keyHeld = false;
        return heldKey;
    }
    return console::nextKeyByte();
}

bool onlyDigits(const char* text) {
    for (int32_t index = 0; text[index] != '\0'; ++index) {
        if (!isDigit(text[index])) {
            return false;
        }
    }
    return true;
}

// The loaded value as the line starts with it: folded to upper case where
// the fold fits the buffer, and cut to the limit's number of characters.
void loadLine(const char* value) {
    copyText(lineText, LineCapacity, value);
    lineBytes = textLength(lineText);
    for (int32_t at = 0; upperCase && at < lineBytes;) {
        const int32_t length = utf8 ? characters::decodeUtf8(lineText + at, lineBytes - at).length : 1;
        char folded[characters::LongestSequence];
        int32_t foldedLength = characters::upperCaseForm(lineText + at, length, utf8, folded);
        if (fitsBuffer(foldedLength, length)) {
            replaceBytes(at, length, folded, foldedLength);
        } else {
            foldedLength = length;
        }
        at += foldedLength;
    }
    int32_t kept = 0;
    for (int32_t count = 0; kept < lineBytes && count < maxLength; ++count) {
        kept += characterLength(kept);
    }
    removeBytes(kept, lineBytes - kept);
}

}  // namespace

void writePrompt(const ShortText& prompt) {
    promptText = prompt;
    console::writeText(prompt);
}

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
    utf8 = console::textIsUtf8();
    mask = maskInput;
    upperCase = foldUpperCase;
    numericOnly = digitsOnly;
    cursorAtBeginning = startAtBeginning;
    accepted = true;
    insertMode = !overtype;
    cursor = 0;
    keyHeld = false;

    if (mask) {
        buffer[0] = '\0';
    }
    // The digit test looks at the whole value, also beyond the cut below.
    if (numericOnly && !onlyDigits(buffer)) {
        buffer[0] = '\0';
    }
    loadLine(buffer);

    char restoreCopy[LineCapacity];
    copyText(restoreCopy, LineCapacity, lineText);
    startColumn = console::cursorColumn();
    screenCell = 0;
    displayCells = 0;

    drawFrom(0);
    if (!cursorAtBeginning) {
        moveEnd();
    }

    uint8_t byte = 0;
    do {
        byte = nextKey();
        if (byte == keys::Extended) {
            handleExtendedKey(console::nextKeyByte());
        } else {
            handleKey(byte, restoreCopy);
        }
    } while (byte != keys::CtrlC && byte != keys::Enter);

    copyText(buffer, LineCapacity, lineText);
    // The line may be a secret: only the caller's buffer keeps it.
    wipeText(lineText, LineCapacity);
    wipeText(restoreCopy, LineCapacity);
    wipeText(scratchLine, ScratchCapacity);
    return accepted;
}

}  // namespace lineeditor
