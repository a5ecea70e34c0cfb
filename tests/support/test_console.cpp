/*
 * Keeps everything in one global State, which the testconsole functions script and inspect while
 * the console functions act on it for the code under test. Written bytes pass through putByte,
 * where the screen follower decides what goes where, and show carries that out on the cells. Keys
 * wait in a queue, and reading or polling them moves the simulated clock. A test must call reset
 * before anything is written, because the cells do not exist until then.
 */
#include "test_console.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "console.hpp"
#include "keys.hpp"
#include "platform.hpp"
#include "screen_follower.hpp"

namespace {

constexpr double ClockStart = 36000.0;  // 10:00:00.00
constexpr double PollStep = 0.01;

// An onDemand press ignores its arrival time and is found only by reading it. A columns value
// above 0 marks a press that resizes the screen first.
struct KeyPress {
    std::string bytes;
    bool onDemand;
    double arrival;
    int32_t columns = 0;  // a resize before the key is read: the new size and cursor
    int32_t rows = 0;
    int32_t column = 0;
    int32_t row = 0;
};

struct State {
    int32_t columns = 80;
    int32_t rows = 25;
    // Each cell's text: a character with its marks, "" for the right half
    // of a wide character.
    std::vector<std::vector<std::string>> cells;
    screenfollower::Follower cursor = screenfollower::start(80, 25, 1, 1, false);
    int32_t placeCalls = 0;
    double now = ClockStart;
    std::deque<KeyPress> keys;
    size_t offset = 0;  // bytes of the front key already read
    std::string out;
    std::vector<std::string> textWrites;
    std::vector<std::string> words;
    // Chooses which form of the command line is answered: words when true, tail when false.
    bool split = true;
    std::string tail;
    std::string path;
    std::vector<std::pair<std::string, std::string>> environment;
    testconsole::FileState file;
    int32_t failCreate = 0;
    bool setUp = false;
    bool secretsProtected = false;
    bool utf8 = false;
    console::CommandInterpreter interpreter = console::CommandInterpreter::CommandCom;
    bool keyboard = true;
    bool drawsOnScreen = false;
    std::vector<std::string> outputAtDiscards;
    // Blocks handed out by allocate. They belong to this list and are freed at the next reset, so
    // a test must not free them itself.
    std::vector<char*> allocations;
};

State state;

// The number of rows stays the same, which cellAt relies on. The cursor is left alone because the
// follower keeps its own row.
void scrollUp() {
    state.cells.erase(state.cells.begin());
    state.cells.emplace_back(static_cast<size_t>(state.columns), " ");
}

std::string& cellAt(int32_t column, int32_t row) {
    return state.cells[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
}

// A character written over half of a wide one blanks its other half, as
// terminals do.
void clearCell(int32_t column, int32_t row) {
    std::string& text = cellAt(column, row);
    if (text.empty() && column > 1) {
        cellAt(column - 1, row) = " ";
    }
    // An empty right neighbour means this cell holds the left half of a wide character. With one
    // in columns 5 and 6, clearing 6 blanks 5 as well, and clearing 5 blanks 6.
    if (column < state.columns && cellAt(column + 1, row).empty()) {
        cellAt(column + 1, row) = " ";
    }
    text = " ";
}

void show(const screenfollower::Placement& placement) {
    if (placement.scrollBefore) {
        scrollUp();
    }
    const std::string bytes = placement.replaced ? std::string("\xEF\xBF\xBD")
                                                 : std::string(placement.bytes, static_cast<size_t>(placement.length));
    // A character without width joins the text of the cell the follower names. A column below 1
    // means there is no such cell, and the mark is dropped.
    if (placement.cells == 0) {
        if (placement.column >= 1) {
            cellAt(placement.column, placement.row) += bytes;
        }
    } else {
        // Every cell to be covered is cleared first, so that wide characters cut at either edge
        // lose their other half. The empty right half is stored last, since clearing would turn it
        // into a blank.
        for (int32_t offset = 0; offset < placement.cells; ++offset) {
            clearCell(placement.column + offset, placement.row);
        }
        cellAt(placement.column, placement.row) = bytes;
        if (placement.cells == 2) {
            cellAt(placement.column + 1, placement.row) = "";
        }
    }
    if (placement.scrollAfter) {
        scrollUp();
    }
}

void putByte(char byte) {
    state.out.push_back(byte);
    // Other control bytes land in a cell, as a direct write to PC video
    // memory shows them.
    const bool shownControl = static_cast<uint8_t>(byte) < ' ' && byte != '\r' && byte != '\n';
    // The follower is given a blank for a shown control byte, so that it advances one cell instead
    // of acting on the byte. The real byte is put back into the last placement below; earlier
    // placements of the same step keep their own bytes.
    const screenfollower::Step step =
        screenfollower::follow(state.cursor, shownControl ? ' ' : static_cast<uint8_t>(byte));
    for (int32_t index = 0; index < step.count; ++index) {
        screenfollower::Placement placement = step.placements[index];
        if (shownControl && index == step.count - 1) {
            placement.bytes[0] = byte;
        }
        show(placement);
    }
    // This scroll belongs to the step as a whole and follows its placements; those that a
    // placement asks for were done in show.
    if (step.scrolled) {
        scrollUp();
    }
}

// Looks at the front press alone. A timed key queued behind an on-demand one stays hidden until
// that one is read, even when its time has passed.
bool frontArrived() {
    if (state.keys.empty()) {
        return false;
    }
    const KeyPress& front = state.keys.front();
    return !front.onDemand && front.arrival <= state.now;
}

}  // namespace

namespace testconsole {

void reset(int32_t columns, int32_t rows) {
    // Freed before the state is replaced, because the new State no longer lists these blocks.
    for (char* block : state.allocations) {
        std::free(block);
    }
    state = State{};
    state.columns = columns;
    state.rows = rows;
    state.cells.assign(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(columns), " "));
    state.cursor = screenfollower::start(columns, rows, 1, 1, false);
}

void setClock(double secondsSinceMidnight) { state.now = secondsSinceMidnight; }
double clock() { return state.now; }

void typeAhead(const std::string& bytes) {
    // An arrival of -1 lies before any time of day, so the key counts as arrived at once.
    state.keys.push_back(KeyPress{bytes, false, -1.0});
}

void press(const std::string& bytes) { state.keys.push_back(KeyPress{bytes, true, 0.0}); }

void pressAt(double afterSeconds, const std::string& bytes) {
    // The arrival is fixed from the clock as it stands now; a later setClock does not shift it.
    state.keys.push_back(KeyPress{bytes, false, state.now + afterSeconds});
}

std::string key(uint8_t scanCode) {
    std::string bytes(1, '\0');
    bytes.push_back(static_cast<char>(scanCode));
    return bytes;
}

size_t keysLeft() { return state.keys.size(); }

const std::string& output() { return state.out; }
void clearOutput() { state.out.clear(); }
const std::vector<std::string>& textWrites() { return state.textWrites; }

std::string screenRow(int32_t row) {
    std::string text;
    // The right half of a wide character adds nothing, so the text can have fewer characters than
    // the row has columns. A row outside the screen makes at() throw.
    for (const std::string& each : state.cells.at(static_cast<size_t>(row - 1))) {
        text += each;
    }
    return text;
}
std::string cellText(int32_t column, int32_t row) {
    return state.cells.at(static_cast<size_t>(row - 1)).at(static_cast<size_t>(column - 1));
}
char cell(int32_t column, int32_t row) {
    const std::string text = cellText(column, row);
    return text.empty() ? '\0' : text[0];
}
int32_t column() { return state.cursor.column; }
int32_t row() { return state.cursor.row; }
// Takes the position unchecked and counts no call, unlike placeCursor.
void setCursor(int32_t column, int32_t row) {
    (void)screenfollower::settleBeforeMove(state.cursor);
    state.cursor.column = column;
    state.cursor.row = row;
}
int32_t placeCursorCalls() { return state.placeCalls; }

void resize(int32_t columns, int32_t rows) {
    // Rows are added or dropped at the bottom, and each kept row is then cut or widened at its
    // right end. Going from 80 by 25 to 40 by 20 keeps columns 1 to 40 of rows 1 to 20.
    state.cells.resize(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(columns), " "));
    for (std::vector<std::string>& cells : state.cells) {
        cells.resize(static_cast<size_t>(columns), " ");
        if (cells.back().empty()) {
            cells.back() = " ";  // half of a wide character is none
        }
    }
    state.columns = columns;
    state.rows = rows;
    (void)screenfollower::settleBeforeMove(state.cursor);
    // The size is held twice, in state and in the follower, and both must change together or
    // characters would be placed outside the cells.
    state.cursor.columns = columns;
    state.cursor.rows = rows;
    state.cursor.column = std::min(state.cursor.column, columns);
    state.cursor.row = std::min(state.cursor.row, rows);
}

void pressResize(int32_t columns, int32_t rows, int32_t cursorColumn, int32_t cursorRow) {
    // Queued as an ordinary two-byte key; nextKeyByte applies the size and cursor when it reads
    // the first byte.
    KeyPress press{key(scan::ScreenResized), true, 0.0};
    press.columns = columns;
    press.rows = rows;
    press.column = cursorColumn;
    press.row = cursorRow;
    state.keys.push_back(press);
}

void setArguments(const std::vector<std::string>& words, const std::string& path) {
    state.split = true;
    state.words = words;
    state.path = path;
}

void setCommandTail(const std::string& tail, const std::string& path) {
    state.split = false;
    state.tail = tail;
    state.path = path;
}

void setEnvironment(const std::string& name, const std::string& value) {
    // Entries are appended, so a name set twice keeps answering with its first value.
    state.environment.emplace_back(name, value);
}
void clearEnvironment() { state.environment.clear(); }

const FileState& file() { return state.file; }
void failFileCreation(int32_t errorNumber) { state.failCreate = errorNumber; }
void preexistingFile(const std::string& name, const std::string& contents) {
    state.file.name = name;
    state.file.contents = contents;
    state.file.exists = true;
}

bool isSetUp() { return state.setUp; }
bool secretsProtected() { return state.secretsProtected; }

void setCommandInterpreter(console::CommandInterpreter interpreter) { state.interpreter = interpreter; }
void setUtf8(bool on) {
    // Two copies of the setting: one answers textIsUtf8, the other tells the follower how to read
    // bytes.
    state.utf8 = on;
    state.cursor.utf8 = on;
}
void setKeyboard(bool present) { state.keyboard = present; }
bool drawsOnScreen() { return state.drawsOnScreen; }
const std::vector<std::string>& outputAtDiscards() { return state.outputAtDiscards; }

}  // namespace testconsole

namespace console {

void start() {}
void setUp() { state.setUp = true; }

uint8_t nextKeyByte() {
    if (!state.keyboard) {
        throw testconsole::ProcessEnded{static_cast<uint8_t>(ErrorNoKeyboard)};
    }
    if (state.keys.empty()) {
        throw testconsole::OutOfKeys();
    }
    KeyPress& front = state.keys.front();
    // The clock jumps only at the first byte of a press, and only forward. With the clock at 36000
    // and a key due at 36002.5, reading it sets the clock to 36002.5.
    if (state.offset == 0 && !front.onDemand && front.arrival > state.now) {
        state.now = front.arrival;
    }
    // Done before the byte is returned, so the program already finds the new size and cursor when
    // it learns of the resize. The offset test keeps the key's second byte from resizing again.
    if (state.offset == 0 && front.columns > 0) {
        testconsole::resize(front.columns, front.rows);
        testconsole::setCursor(front.column, front.row);
    }
    const auto byte = static_cast<uint8_t>(front.bytes.at(state.offset));
    ++state.offset;
    // A press leaves the queue with its last byte, so keysLeft still counts one that is half read.
    if (state.offset >= front.bytes.size()) {
        state.keys.pop_front();
        state.offset = 0;
    }
    return byte;
}

bool keyWaiting() {
    // A positive offset means the rest of a begun press is ready, even if that press was on
    // demand.
    if (state.offset > 0 || frontArrived()) {
        return true;
    }
    // The clock moves before the second look, so a key due within this step, say 0.005 s ahead, is
    // reported by this same call.
    state.now += PollStep;
    return frontArrived();
}

bool keyWithin(uint32_t milliseconds) {
    if (state.offset > 0 || frontArrived()) {
        return true;
    }
    // From 36000, a wait of 500 ms ends at 36000.5. A key due at 36000.3 stops the clock there; an
    // on-demand key is not noticed and the full time passes.
    const double until = state.now + milliseconds / 1000.0;
    if (!state.keys.empty() && !state.keys.front().onDemand && state.keys.front().arrival <= until) {
        state.now = state.keys.front().arrival;
        return true;
    }
    state.now = until;
    return false;
}

void discardTypeAhead() {
    // A half-read press goes with its remaining bytes, even an on-demand one. The loop after it
    // stops at the first press that has not arrived and does not move the clock.
    if (state.offset > 0) {
        state.keys.pop_front();
        state.offset = 0;
    }
    while (frontArrived()) {
        state.keys.pop_front();
    }
    // Recorded on each call, including those that found nothing to discard.
    state.outputAtDiscards.push_back(state.out);
}

bool keyboardPresent() { return state.keyboard; }

void endWithoutKeyboard(uint8_t exitCode) { throw testconsole::ProcessEnded{exitCode}; }

void drawOnScreen() { state.drawsOnScreen = true; }

int32_t cursorColumn() { return state.cursor.column; }
int32_t cursorRow() { return state.cursor.row; }

void placeCursor(int32_t column, int32_t row) {
    // Counted before the range check, so calls that are ignored for a position off the screen
    // count too.
    ++state.placeCalls;
    if (column < 1 || column > state.columns || row < 1 || row > state.rows) {
        return;
    }
    (void)screenfollower::settleBeforeMove(state.cursor);
    state.cursor.column = column;
    state.cursor.row = row;
}

int32_t screenColumns() { return state.columns; }
int32_t screenRows() { return state.rows; }

void writeText(const ShortText& text) {
    // The whole text is recorded as one entry before its bytes go out. writeChar and
    // writeLineBreak leave no entry, while writeNumber does because it goes through writeText.
    state.textWrites.emplace_back(text.text, static_cast<size_t>(text.length));
    for (int32_t index = 0; index < text.length; ++index) {
        putByte(text.text[index]);
    }
}

void writeText(const char* text) {
    state.textWrites.emplace_back(text);
    for (; *text != '\0'; ++text) {
        putByte(*text);
    }
}

void writeNumber(int32_t number) { writeText(std::to_string(number).c_str()); }
void writeChar(char character) { putByte(character); }
void writeLineBreak() {
    putByte('\r');
    putByte('\n');
}

void endProcess(uint8_t exitCode) { throw testconsole::ProcessEnded{exitCode}; }

void runtimeError(int32_t errorNumber) {
    char line[32];
    // Pads to three digits, so 6 gives "006". The longest number has 11 characters with its sign,
    // which fits in the 32 bytes.
    std::snprintf(line, sizeof line, "Runtime error %03d", static_cast<int>(errorNumber));
    writeText(line);
    writeLineBreak();
    throw testconsole::ProcessEnded{runtimeErrorExitCode(errorNumber)};
}

uint32_t clockMilliseconds() {
    // Rounded because repeated steps of 0.01 do not add up exactly in binary; cutting off could
    // lose a millisecond. A clock of 36000 gives 36000000, and the mask makes larger values wrap
    // at 32 bits.
    return static_cast<uint32_t>(static_cast<uint64_t>(std::llround(state.now * 1000.0)) & 0xFFFFFFFFU);
}

const char* commandTail() { return state.split ? "" : state.tail.c_str(); }
// An answer of -1 says that the line is not split and the raw tail holds it. splitArgument counts
// from 1.
int32_t splitArgumentCount() { return state.split ? static_cast<int32_t>(state.words.size()) : -1; }
const char* splitArgument(int32_t number) { return state.words.at(static_cast<size_t>(number - 1)).c_str(); }
const char* programPath() { return state.path.c_str(); }

const char* environmentValue(const char* name) {
    for (const auto& [entryName, value] : state.environment) {
        // The lengths are compared first, so the loop never reads past the end of name. Letters
        // match regardless of case.
        bool same = entryName.size() == std::char_traits<char>::length(name);
        for (size_t index = 0; same && index < entryName.size(); ++index) {
            same = upperCaseLetter(entryName[index]) == upperCaseLetter(name[index]);
        }
        if (same) {
            return value.c_str();
        }
    }
    return nullptr;
}

void protectSecrets() { state.secretsProtected = true; }

void* allocate(size_t bytes) {
    // At least one byte is requested, because malloc(0) may return null and would look like a
    // failure.
    char* block = static_cast<char*>(std::malloc(bytes == 0 ? 1 : bytes));
    state.allocations.push_back(block);
    return block;
}

int32_t createTextFile(const char* name, bool ownerOnly) {
    // The failure is used up by one call, and it leaves the recorded file as it was.
    if (state.failCreate != 0) {
        const int32_t error = state.failCreate;
        state.failCreate = 0;
        return error;
    }
    const bool existed = state.file.exists && state.file.name == name;
    state.file.name = name;
    state.file.contents.clear();
    // Creating over a file of the same name empties it but keeps its ownerOnly value, as reopening
    // a real file leaves its permissions alone. After deleteFile the name no longer counts as
    // existing, so the new value is taken.
    if (!existed) {
        state.file.ownerOnly = ownerOnly;
    }
    state.file.exists = true;
    state.file.open = true;
    state.file.deleted = false;
    return 0;
}

void writeFileText(const char* text) { state.file.contents += text; }
void writeFileText(const ShortText& text) { state.file.contents.append(text.text, text.length); }
void writeFileLineBreak() { state.file.contents += "\r\n"; }
void closeFile() { state.file.open = false; }
void deleteFile() {
    state.file.exists = false;
    state.file.deleted = true;
    state.file.contents.clear();
}

bool textIsUtf8() { return state.utf8; }

CommandInterpreter commandInterpreter() { return state.interpreter; }

}  // namespace console
