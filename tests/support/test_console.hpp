// A console for unit tests, linked in place of the real one. It plays scripted
// keys against a simulated clock, models the PC text screen (cells, cursor,
// wrap after the last column, scroll after the bottom-right cell; in UTF-8
// the cells of wide and zero-width characters as a terminal has them), records
// standard output and keeps the one output file in memory. endProcess throws
// ProcessEnded, so a test can run code that ends the process.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "console.hpp"

namespace testconsole {

struct ProcessEnded {
    uint8_t exitCode;
};

// Thrown when the code under test asks for a key that the script lacks.
struct OutOfKeys : std::runtime_error {
    OutOfKeys() : std::runtime_error("the program asked for more keys than the script has") {}
};

// Back to a blank screen of the given size with the cursor at (1, 1), the
// clock at 10:00:00.00, no keys, no output, no arguments, no file.
void reset(int32_t columns = 80, int32_t rows = 25);

// The wait clock, in seconds (clockMilliseconds gives it in milliseconds).
// keyWaiting advances it by 1/100 s each time it finds nothing, as a key test
// takes time; keyWithin sleeps to the arrival of a timed key or to the end of
// its time; nextKeyByte jumps to the arrival of a timed key.
void setClock(double secondsSinceMidnight);
double clock();

// Keys already typed before the program looks: keyWaiting sees them at once,
// discardTypeAhead throws them away.
void typeAhead(const std::string& bytes);
// Keys handed over when the program reads them; keyWaiting does not see them
// before the program blocks in nextKeyByte. Each call is one key press (an
// extended key is "\0" plus its scan code: use key()).
void press(const std::string& bytes);
// A key press that arrives at clock() + afterSeconds; keyWaiting sees it then.
void pressAt(double afterSeconds, const std::string& bytes);
// An extended key as its two bytes.
std::string key(uint8_t scanCode);
// Number of key presses not yet read completely.
size_t keysLeft();

// Standard output as written, and the screen.
const std::string& output();
void clearOutput();
// Each text written with writeText, one entry a call.
const std::vector<std::string>& textWrites();
std::string screenRow(int32_t row);        // the row's cells as text, trailing blanks kept
// A cell's text: its character with any marks, "" for the right half of a
// wide character, U+FFFD where the terminal shows bytes it cannot read.
std::string cellText(int32_t column, int32_t row);
char cell(int32_t column, int32_t row);   // the first byte of it, 0 for ""
int32_t column();
int32_t row();
void setCursor(int32_t column, int32_t row);
int32_t placeCursorCalls();
// The terminal changes size as one that does not reflow: every row keeps its
// cells up to the new width, and the cursor stays, moved inside the screen.
void resize(int32_t columns, int32_t rows);
// A resize that happens when the program reads this key press: the screen
// takes the new size, the cursor moves to where the terminal put it (a
// terminal that reflows its lines moves it with them), and the program reads
// the extended key ScreenResized.
void pressResize(int32_t columns, int32_t rows, int32_t cursorColumn, int32_t cursorRow);

// The command line: split words (the POSIX way) or a raw tail.
void setArguments(const std::vector<std::string>& words, const std::string& path = "/usr/bin/program");
void setCommandTail(const std::string& tail, const std::string& path = "C:\\PROGRAM.EXE");

void setEnvironment(const std::string& name, const std::string& value);
void clearEnvironment();

// The output file.
struct FileState {
    std::string name;
    std::string contents;
    bool exists = false;
    bool open = false;
    bool ownerOnly = false;
    bool deleted = false;
};
const FileState& file();
void failFileCreation(int32_t errorNumber);   // the next createTextFile fails
void preexistingFile(const std::string& name, const std::string& contents);

// Whether console::setUp ran.
bool isSetUp();

// Whether console::protectSecrets ran.
bool secretsProtected();

// What console::commandInterpreter answers (COMMAND.COM after reset).
void setCommandInterpreter(console::CommandInterpreter interpreter);

// What console::textIsUtf8 answers (false after reset).
void setUtf8(bool on);


// What console::keyboardPresent answers (true after reset).
void setKeyboard(bool present);

// Whether console::drawOnScreen ran.
bool drawsOnScreen();

// What standard output held at each call of discardTypeAhead, in order.
const std::vector<std::string>& outputAtDiscards();

}  // namespace testconsole
