#include "line_editor.hpp"

#include "characters.hpp"
#include "console.hpp"
#include "keys.hpp"
#include "line_drawing.hpp"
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

using namespace linedrawing;


constexpr char Blank = ' ';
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

bool isDigit(char character) { return character >= '0' && character <= '9'; }

bool isWordDelimiter(int32_t at, int32_t length) {
    const char character = editor.lineText[at];
    return length == 1 && (character == static_cast<char>(keys::Tab) || character == Blank || character == Semicolon);
}

// ----- Editing -------------------------------------------------------------

void moveLeft() {
    if (editor.cursor > 0) {
        moveCursorTo(previousBoundary(editor.cursor));
    }
}

void moveRight() {
    if (editor.cursor < editor.lineBytes) {
        moveCursorTo(editor.cursor + characterLength(editor.cursor));
    }
}

void moveHome() {
    if (editor.cursor > 0) {
        moveCursorTo(0);
    }
}

void moveEnd() {
    if (editor.cursor < editor.lineBytes) {
        moveCursorTo(editor.lineBytes);
    }
}

// To the last word start before the cursor, or the line's start: a word
// starts where a character that is no delimiter follows a delimiter.
void wordLeft() {
    if (editor.cursor == 0) {
        return;
    }
    int32_t target = 0;
    bool afterDelimiter = false;
    for (int32_t at = 0; at < editor.cursor;) {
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
    if (editor.cursor >= editor.lineBytes) {
        return;
    }
    int32_t length = characterLength(editor.cursor);
    bool afterDelimiter = isWordDelimiter(editor.cursor, length);
    int32_t at = editor.cursor + length;
    while (at < editor.lineBytes) {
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
        for (int32_t from = editor.lineBytes; from >= at + replaced; --from) {  // the terminator too
            editor.lineText[from + shift] = editor.lineText[from];
        }
    } else if (shift < 0) {
        for (int32_t from = at + replaced; from <= editor.lineBytes; ++from) {
            editor.lineText[from + shift] = editor.lineText[from];
        }
    }
    for (int32_t index = 0; index < count; ++index) {
        editor.lineText[at + index] = bytes[index];
    }
    editor.lineBytes += shift;
}

void removeBytes(int32_t at, int32_t count) { replaceBytes(at, count, nullptr, 0); }

bool fitsBuffer(int32_t count, int32_t replaced) { return editor.lineBytes - replaced + count <= LongestLine; }

// Types one character: a valid UTF-8 sequence, one byte that is none, or in
// single-byte text one byte. A mark joins the character before the cursor
// instead of taking a place of its own.
void typeCharacter(const char* typed, int32_t count) {
    const characters::Decoded decoded = characters::decodeUtf8(typed, count);
    const bool mark = editor.utf8 && editor.cursor > 0 && decoded.valid && characters::cellWidth(decoded.codePoint) == 0;
    const bool newCharacter = !mark && (editor.insertMode || editor.cursor == editor.lineBytes);
    const int32_t replaced = mark || newCharacter ? 0 : characterLength(editor.cursor);
    if (newCharacter && characterCount() >= editor.maxLength) {
        return;
    }
    char character[characters::LongestSequence];
    int32_t length = count;
    for (int32_t index = 0; index < count; ++index) {
        character[index] = typed[index];
    }
    if (editor.upperCase) {
        char folded[characters::LongestSequence];
        const int32_t foldedLength = characters::upperCaseForm(typed, count, editor.utf8, folded);
        if (fitsBuffer(foldedLength, replaced)) {
            length = foldedLength;
            for (int32_t index = 0; index < length; ++index) {
                character[index] = folded[index];
            }
        }
    }
    if (!fitsBuffer(length, replaced) || (editor.numericOnly && !(length == 1 && isDigit(character[0])))) {
        return;
    }
    const int32_t at = editor.cursor;
    replaceBytes(at, replaced, character, length);
    if (mark) {
        editor.cursor = at + length;
        drawFrom(previousBoundary(at));
    } else {
        editor.cursor = at + characterLength(at);  // marks that stood first now belong to it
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
            editor.keyHeld = true;
            editor.heldKey = next;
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
    if (editor.cursor < editor.lineBytes) {
        removeBytes(editor.cursor, characterLength(editor.cursor));
        drawFrom(editor.cursor);
    }
}

void backspace() {
    if (editor.cursor > 0) {
        moveLeft();
        deleteAtCursor();
    }
}

void deleteToBeginning() {
    removeBytes(0, editor.cursor);
    editor.cursor = 0;
    drawFrom(0);
}

void deleteToEnd() {
    removeBytes(editor.cursor, editor.lineBytes - editor.cursor);
    drawFrom(editor.cursor);
}

void clearLine() {
    editor.cursor = 0;
    editor.lineText[0] = '\0';
    editor.lineBytes = 0;
    drawFrom(0);
}

void restoreLine(const char* restoreCopy) {
    clearLine();
    copyText(editor.lineText, LineCapacity, restoreCopy);
    editor.lineBytes = textLength(editor.lineText);
    drawFrom(0);
    if (editor.cursorAtBeginning) {
        moveHome();
    } else {
        moveEnd();
    }
}

void abortLine() {
    console::writeText(AbortEcho);
    editor.screenCell += AbortEchoCells;
    const int32_t end = placeOf(editor.lineBytes).cell;
    if (end > editor.screenCell) {
        moveToCell(end);
    }
    editor.lineText[0] = '\0';
    editor.lineBytes = 0;
    editor.accepted = false;
    console::writeLineBreak();
}

void acceptLine() {
    moveEnd();
    console::writeLineBreak();
}

// Cells from the line's start to the end of the row that holds cell `cell`.
int32_t cellsToRowEnd(int32_t cell) {
    const int32_t rowsUsed = (editor.startColumn - 1 + cell) / editor.screenColumns + 1;
    return rowsUsed * editor.screenColumns - (editor.startColumn - 1);
}

// After a resize the line keeps its start column, wrapped onto the new
// width, and the cursor its row, as a terminal that reflows its lines leaves
// them (tmux moves what stands above the cursor instead). The line is drawn
// again from its start, and the rest of the rows it takes are blanked, as
// the old drawing may have left cells there; the bottom row's last cell is
// left alone, as writing there would scroll the screen.
void screenResized() {
    editor.screenColumns = console::screenColumns();
    editor.screenRows = console::screenRows();
    editor.startColumn = (editor.startColumn - 1) % editor.screenColumns + 1;
    const int32_t cursorCell = placeOf(editor.cursor).cell;
    int32_t startRow = console::cursorRow() - (editor.startColumn - 1 + cursorCell) / editor.screenColumns;
    if (startRow < 1) {
        // Its start went above the screen: the line starts afresh at the top.
        startRow = 1;
        editor.startColumn = 1;
    }
    console::placeCursor(editor.startColumn, startRow);
    editor.screenCell = 0;
    const int32_t lastCell = editor.displayCells > 0 ? editor.displayCells - 1 : 0;
    const int32_t lastRow = startRow + (editor.startColumn - 1 + lastCell) / editor.screenColumns;
    editor.displayCells = cellsToRowEnd(lastCell) - (lastRow >= editor.screenRows ? 1 : 0);
    drawFrom(0);
}

// Back from a stop, on a row of its own: the prompt and the line are drawn
// there afresh, whatever the old drawing still shows above.
void screenWrittenOver() {
    editor.screenColumns = console::screenColumns();
    editor.screenRows = console::screenRows();
    console::writeText(editor.promptText);
    editor.startColumn = console::cursorColumn();
    editor.screenCell = 0;
    editor.displayCells = 0;
    drawFrom(0);
}

void handleExtendedKey(uint8_t scanCode) {
    switch (scanCode) {
        case scan::Home: moveHome(); break;
        case scan::Left: moveLeft(); break;
        case scan::Right: moveRight(); break;
        case scan::End: moveEnd(); break;
        case scan::Insert: editor.insertMode = !editor.insertMode; break;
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
    if (editor.utf8 && byte >= FirstNonAscii) {
        typeFromKeyboard(byte);
        return;
    }
    const char character = static_cast<char>(byte);
    typeCharacter(&character, 1);
}

uint8_t nextKey() {
    if (editor.keyHeld) {
        editor.keyHeld = false;
        return editor.heldKey;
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
    copyText(editor.lineText, LineCapacity, value);
    editor.lineBytes = textLength(editor.lineText);
    for (int32_t at = 0; editor.upperCase && at < editor.lineBytes;) {
        const int32_t length = editor.utf8 ? characters::decodeUtf8(editor.lineText + at, editor.lineBytes - at).length : 1;
        char folded[characters::LongestSequence];
        int32_t foldedLength = characters::upperCaseForm(editor.lineText + at, length, editor.utf8, folded);
        if (fitsBuffer(foldedLength, length)) {
            replaceBytes(at, length, folded, foldedLength);
        } else {
            foldedLength = length;
        }
        at += foldedLength;
    }
    int32_t kept = 0;
    for (int32_t count = 0; kept < editor.lineBytes && count < editor.maxLength; ++count) {
        kept += characterLength(kept);
    }
    removeBytes(kept, editor.lineBytes - kept);
}

}  // namespace

Editor editor;

void writePrompt(const ShortText& prompt) {
    editor.promptText = prompt;
    console::writeText(prompt);
}

void start() {
    console::setUp();
    editor.screenColumns = console::screenColumns();
    editor.screenRows = console::screenRows();
}

bool editLine(char* buffer, int32_t lengthLimit, bool maskInput, bool foldUpperCase, bool digitsOnly, bool overtype,
              bool startAtBeginning) {
    console::discardTypeAhead();

    // A limit beyond the line's capacity would let it overflow; keep it inside.
    editor.maxLength = lengthLimit < 0 ? 0 : (lengthLimit > LongestLine ? LongestLine : lengthLimit);
    editor.utf8 = console::textIsUtf8();
    editor.mask = maskInput;
    editor.upperCase = foldUpperCase;
    editor.numericOnly = digitsOnly;
    editor.cursorAtBeginning = startAtBeginning;
    editor.accepted = true;
    editor.insertMode = !overtype;
    editor.cursor = 0;
    editor.keyHeld = false;
    editor.countedCharacters = NotCounted;

    if (editor.mask) {
        buffer[0] = '\0';
    }
    // The digit test looks at the whole value, also beyond the cut below.
    if (editor.numericOnly && !onlyDigits(buffer)) {
        buffer[0] = '\0';
    }
    loadLine(buffer);

    char restoreCopy[LineCapacity];
    copyText(restoreCopy, LineCapacity, editor.lineText);
    editor.startColumn = console::cursorColumn();
    editor.screenCell = 0;
    editor.displayCells = 0;

    drawFrom(0);
    if (!editor.cursorAtBeginning) {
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

    copyText(buffer, LineCapacity, editor.lineText);
    // The line may be a secret: only the caller's buffer keeps it.
    wipeText(editor.lineText, LineCapacity);
    wipeText(restoreCopy, LineCapacity);
    wipeText(editor.scratchLine, ScratchCapacity);
    return editor.accepted;
}

}  // namespace lineeditor
