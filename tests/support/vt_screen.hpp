// A terminal's screen for unit tests: what an xterm-like terminal makes of
// the bytes it is sent (UTF-8 text with wide and zero-width characters, the
// wrap held in the last column, CR, LF, BS, index and reverse index, the
// cursor moves CUU CUD CUF CUB CHA CUP, insert and delete character, erase
// to the end of the row and of the screen). Whatever terminals do not all
// do alike is recorded as a fault instead: a wide character cut in two by a
// shift or an erase, a relative move from a cursor held in the last column,
// a scroll down, a sequence it does not know, and with `vt100` the sequences
// a VT100 lacks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vtscreen {

struct Terminal {
    int32_t columns = 80;
    int32_t rows = 24;
    // Each cell's text: a character with its marks, "" for the right half
    // of a wide character.
    std::vector<std::vector<std::string>> cells;
    int32_t column = 1;
    int32_t row = 1;
    bool pending = false;     // the cursor is held in the last column
    bool utf8 = true;  // otherwise every byte is a character of one cell
    bool vt100 = false;
    bool lineFeedAddsReturn = false;  // the terminal driver's ONLCR
    int32_t scrolls = 0;
    std::vector<std::string> faults;
    std::string partial;  // an unfinished UTF-8 sequence or escape sequence
};

Terminal make(int32_t columns, int32_t rows);

// Takes bytes as the terminal receives them.
void feed(Terminal& terminal, const std::string& bytes);

// A row's cells as text, trailing blanks kept.
std::string rowText(const Terminal& terminal, int32_t row);

// Every row, one line each, for messages.
std::string screenText(const Terminal& terminal);

}  // namespace vtscreen
