// +---------------------------------------------------------------------+
// | Screen output on POSIX systems: standard output, buffered, and the  |
// | cursor followed while the program draws, with the one cursor query. |
// | Only code for POSIX systems lives here.                             |
// +---------------------------------------------------------------------+
//
// Output goes to standard output, buffered until the program next waits for
// a key. A program that edits on the screen (drawOnScreen) writes to the
// terminal itself, and its cursor is asked for once, the query going out
// ahead of the drawing's first output. The drawing goes out at once, as
// plain text that the terminal wraps itself; once the answer has come (or
// its time is up) the console knows the cells the drawing took, and from
// then on it follows the drawing by the PC screen rule (wrap after the last
// column, scroll after the bottom-right cell) into a screen update, which
// sends the terminal, where the program may wait for a key, only the fewest
// bytes that bring it to what was drawn. A program that only writes is
// never made to wait for the terminal's answer.
#include "screen_output.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console.hpp"
#include "key_input.hpp"
#include "output_queue.hpp"
#include "platform.hpp"
#include "process.hpp"
#include "keys.hpp"
#include "screen_follower.hpp"
#include "screen_update.hpp"
#include "terminal_mode.hpp"
#include "timing.hpp"

namespace posixscreen {
namespace {

constexpr int CursorQueryMs = 500;  // how long a terminal may take to answer
constexpr size_t MoveCapacity = 40;  // the longest cursor move placeCursor sends

constexpr int32_t EarlyCapacity = 65536;  // the longest first drawing, with room to spare

struct Screen {
    int32_t columns = console::DefaultScreenColumns;
    int32_t rows = console::DefaultScreenRows;
    bool toTerminal;  // output goes to the terminal itself, drawn on with standard output elsewhere
    bool drawing;    // drawOnScreen was called
    bool following;  // writes are followed on the screen
    screenfollower::Follower cursor =
        screenfollower::start(console::DefaultScreenColumns, console::DefaultScreenRows, 1, 1, false);
    bool queryToSend;   // goes out ahead of the drawing's first output
    bool startPending;  // asked, no answer yet: the drawing goes out as it stands
    posixtiming::Nanoseconds answerDeadline;
    // What the drawing put out before its start was known, to be followed
    // from the start once it is.
    char* early;
    int32_t earlyCount;
};

// The drawing through the screen update, once its start is known.
struct Update {
    bool on;
    screenupdate::Screen screen;
    screenupdate::Cell* cells;
    int32_t cellCapacity;
    char* bytes;
    int32_t byteCapacity;
};

Screen screen;
Update update;

int32_t clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

void bufferBytes(const char* bytes, size_t count) { console::bufferOutput(bytes, static_cast<int32_t>(count)); }

// The terminal holds the cursor in the last column after a character written
// there, where the PC has already moved on: move it on explicitly.
void settleWrap() {
    if (screenfollower::settleBeforeMove(screen.cursor)) {
        bufferBytes("\r\n", 2);
    }
}

// Puts bytes out, following them on the screen while drawing on it. The
// cursor was learnt before the first write of the drawing, so that every
// write is followed, the wrap after the last column included.
void emit(const char* bytes, size_t count) {
    if (!screen.following) {
        bufferBytes(bytes, count);
        return;
    }
    screenfollower::Follower& cursor = screen.cursor;
    cursor.columns = screen.columns;
    cursor.rows = screen.rows;
    cursor.utf8 = console::textIsUtf8();
    static const char Replacement[] = "\xEF\xBF\xBD";  // U+FFFD
    for (size_t index = 0; index < count; ++index) {
        const bool replaced =
            screenfollower::showsAsReplacement(cursor, bytes + index, static_cast<int32_t>(count - index));
        const char* shown = replaced ? Replacement : bytes + index;
        const int32_t length = replaced ? static_cast<int32_t>(sizeof Replacement - 1) : 1;
        for (int32_t at = 0; at < length; ++at) {
            const bool settleFirst = screenfollower::follow(cursor, static_cast<uint8_t>(shown[at])).settleFirst;
            if (update.on) {
                screenupdate::draw(update.screen, shown + at, 1);
                continue;
            }
            if (settleFirst) {
                bufferBytes("\r\n", 2);
            }
            bufferBytes(shown + at, 1);
            if (screen.earlyCount < EarlyCapacity) {
                screen.early[screen.earlyCount++] = shown[at];
            }
        }
    }
    if (screenfollower::settleAtEnd(cursor) && !update.on) {
        bufferBytes("\r\n", 2);
    }
}

// The one cursor query of the run, ahead of the drawing's first output, so
// that the answer tells where the drawing starts.
void sendQuery() {
    screen.queryToSend = false;
    static const char query[] = "\x1b[6n";
    // The answer is awaited from when the query has reached the terminal. A
    // query given up with the output is never answered.
    bool taken = false;
    (void)posixoutput::send(posixoutput::Queue::Terminal, query, sizeof query - 1, &taken);
    if (!taken || posixoutput::finish(posixoutput::Queue::Terminal) != 0 || posixoutput::givenUp()) {
        return;
    }
    screen.startPending = true;
    screen.answerDeadline = posixtiming::after(posixtiming::now(), CursorQueryMs);
    posixkeys::expectCursorReport(screen.answerDeadline);
}

// Standard output's queue: the terminal's own when standard output is the
// controlling terminal, so that the two keep their order.
posixoutput::Queue standardOutputQueue() {
    return posixterminal::standardOutputIsTerminal() && posixterminal::descriptor() >= 0
               ? posixoutput::Queue::Terminal
               : posixoutput::Queue::StandardOutput;
}

// What the terminal takes beyond a VT100's sequences.
screenupdate::Terminal terminalKind() {
    const char* name = std::getenv("TERM");
    const bool vt100 = name != nullptr && (std::strncmp(name, "vt100", 5) == 0 || std::strncmp(name, "vt102", 5) == 0);
    return screenupdate::Terminal{!vt100, !vt100, posixterminal::lineFeedReturns()};
}

// Memory for a screen of the size at hand.
void reserveUpdate() {
    const int32_t cells = screenupdate::cellsNeeded(screen.columns, screen.rows);
    if (cells > update.cellCapacity) {
        update.cells = static_cast<screenupdate::Cell*>(
            console::allocate(sizeof(screenupdate::Cell) * static_cast<size_t>(cells)));
        update.cellCapacity = cells;
    }
    const int32_t bytes = screenupdate::outputNeeded(screen.columns, screen.rows);
    if (bytes > update.byteCapacity) {
        update.bytes = static_cast<char*>(console::allocate(static_cast<size_t>(bytes)));
        update.byteCapacity = bytes;
    }
}

// The drawing starts at column, row (`known`: as the terminal told). The
// update takes what already went out as the terminal laid it out from
// there, and the program hears before any key that the screen is to be
// drawn again from the start, now that its cells are known: only what
// differs goes out. Without a drawing out yet nothing is drawn again.
void startUpdate(int32_t column, int32_t row, bool known) {
    screen.startPending = false;
    reserveUpdate();
    screenupdate::start(update.screen, update.cells, screen.columns, screen.rows, column, row,
                        console::textIsUtf8(), known, terminalKind());
    update.on = true;
    if (screen.earlyCount == 0) {
        return;
    }
    if (screen.earlyCount < EarlyCapacity) {
        row -= screenupdate::shownAlready(update.screen, screen.early, screen.earlyCount);
    } else {
        screenupdate::forget(update.screen, update.cells, screen.columns, screen.rows, screen.cursor.column,
                             screen.cursor.row);
    }
    if (row < 1) {
        column = 1;  // the start went above the screen
        row = 1;
    }
    screen.earlyCount = 0;
    screenupdate::blankFrom(update.screen, column, row);
    screenupdate::place(update.screen, column, row);
    screen.cursor = screenfollower::start(screen.columns, screen.rows, column, row, console::textIsUtf8());
    posixkeys::pushExtendedKeyFirst(scan::ScreenWrittenOver);
}

void appendDecimal(char* text, size_t& used, int32_t value) {
    char digits[12];
    int32_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) {
        text[used++] = digits[--count];
    }
}

}  // namespace

void readSize() {
    winsize size{};
    const int terminal = posixterminal::descriptor();
    if ((terminal >= 0 && ioctl(terminal, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) ||
        (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)) {
        screen.columns = size.ws_col;
        screen.rows = size.ws_row;
    }
}

void flushOutput() {
    posixprocess::actOnEndings();
    if (screen.queryToSend) {
        sendQuery();
    }
    if (update.on) {
        console::bufferOutput(update.bytes, screenupdate::flush(update.screen, update.bytes));
    }
    console::flushOutput();
}

void finishOutput() {
    flushOutput();
    if (!posixoutput::givenUp()) {
        posixterminal::endPasteMarking();
    }
    if (const int32_t error = posixoutput::finishAll(); error != 0) {
        console::runtimeError(error);
    }
}

bool startPending() { return screen.startPending; }

void awaitStart() {
    if (!screen.startPending) {
        return;
    }
    int32_t column = 0;
    int32_t row = 0;
    switch (posixkeys::awaitCursorReport(screen.answerDeadline, true, column, row)) {
        case posixkeys::ReportWait::Answered:
            startUpdate(clamp(column, 1, screen.columns), clamp(row, 1, screen.rows), true);
            break;
        case posixkeys::ReportWait::TimedOut:
            // No answer: the start is taken to be the start of the bottom
            // row, and rows move relatively, so that a wrong guess of the
            // row still leaves the moves right.
            startUpdate(1, screen.rows, false);
            break;
        case posixkeys::ReportWait::Break:
            break;  // Ctrl+C acts at once, where the text went
    }
}

bool following() { return screen.following; }

bool takeNewSize() {
    readSize();
    screen.cursor.columns = screen.columns;
    screen.cursor.rows = screen.rows;
    screen.cursor.column = clamp(screen.cursor.column, 1, screen.columns);
    screen.cursor.row = clamp(screen.cursor.row, 1, screen.rows);
    screen.cursor.wrapOwed = false;
    if (update.on) {
        // What the terminal made of the drawing is not known any more.
        reserveUpdate();
        screenupdate::forget(update.screen, update.cells, screen.columns, screen.rows, screen.cursor.column,
                             screen.cursor.row);
    }
    return screen.drawing;
}

void leaveForStop() {
    if (screen.following) {
        emit("\r\n", 2);
    }
}

void takeBack(bool stoppedHere) {
    flushOutput();
    if (!stoppedHere) {
        // After another's stop the cursor may stand anywhere in a row.
        (void)console::platform::write(console::platform::Stream::Output, "\r\n", 2);
    }
    readSize();
    screen.cursor.columns = screen.columns;
    screen.cursor.rows = screen.rows;
    screen.cursor.column = 1;
    screen.cursor.row = screen.rows;
    screen.cursor.wrapOwed = false;
    if (update.on) {
        // A row of its own, blank from the cursor on, as a shell leaves it.
        reserveUpdate();
        screenupdate::start(update.screen, update.cells, screen.columns, screen.rows, 1, screen.rows,
                            console::textIsUtf8(), false, terminalKind());
    }
}

}  // namespace posixscreen

namespace console {

void drawOnScreen() {
    using posixscreen::screen;
    if (screen.drawing) {
        return;
    }
    screen.drawing = true;
    posixterminal::beginRawMode();
    if (posixterminal::descriptor() < 0) {
        return;  // nothing to draw on: output stays where it was
    }
    posixscreen::flushOutput();
    if (!posixterminal::standardOutputIsTerminal()) {
        screen.toTerminal = true;
    }
    screen.following = true;
    screen.cursor.column = 1;
    screen.cursor.row = screen.rows;
    if (posixterminal::raw()) {
        screen.early = static_cast<char*>(allocate(posixscreen::EarlyCapacity));
        screen.queryToSend = true;
    } else {
        posixscreen::startUpdate(1, screen.rows, false);
    }
}

int32_t cursorColumn() { return posixscreen::screen.cursor.column; }

int32_t cursorRow() { return posixscreen::screen.cursor.row; }

void placeCursor(int32_t column, int32_t row) {
    using posixscreen::screen;
    if (column < 1 || column > screen.columns || row < 1 || row > screen.rows) {
        return;
    }
    if (posixscreen::update.on || screen.startPending || screen.queryToSend) {
        // The update moves the terminal's cursor; before the start is known
        // it stays where the text went.
        screen.cursor.column = column;
        screen.cursor.row = row;
        screen.cursor.wrapOwed = false;
        if (posixscreen::update.on) {
            screenupdate::place(posixscreen::update.screen, column, row);
        }
        return;
    }
    posixscreen::settleWrap();
    // Relative rows and an absolute column: right even when the terminal
    // never told where the cursor was.
    char sequence[posixscreen::MoveCapacity];
    size_t used = 0;
    const int32_t currentRow = screen.cursor.row;
    if (row != currentRow) {
        sequence[used++] = '\x1b';
        sequence[used++] = '[';
        posixscreen::appendDecimal(sequence, used, row < currentRow ? currentRow - row : row - currentRow);
        sequence[used++] = row < currentRow ? 'A' : 'B';
    }
    if (column != screen.cursor.column) {
        sequence[used++] = '\x1b';
        sequence[used++] = '[';
        posixscreen::appendDecimal(sequence, used, column);
        sequence[used++] = 'G';
    }
    screen.cursor.column = column;
    screen.cursor.row = row;
    if (used > 0 && screen.following) {
        posixscreen::bufferBytes(sequence, used);
    }
}

int32_t screenColumns() { return posixscreen::screen.columns; }
int32_t screenRows() { return posixscreen::screen.rows; }

void platform::emit(const char* bytes, int32_t count) { posixscreen::emit(bytes, static_cast<size_t>(count)); }

// Room for a whole redraw of the longest line, so that it goes out in one
// write.
char platform::outputBuffer[16384];
const int32_t platform::OutputCapacity = sizeof platform::outputBuffer;

// Output is queued and written as it finds room; a report goes out before
// the process ends, and one that could not go out (given up after a Ctrl+C)
// counts as a failed write, so that it is tried on standard error. A signal
// that ends the process ends it before anything more reaches the screen or
// standard output; the report of a failed write still goes out.
int32_t platform::write(Stream stream, const char* bytes, int32_t count) {
    using posixoutput::Queue;
    const auto length = static_cast<size_t>(count);
    if (stream == Stream::StandardError) {
        return posixoutput::writeWaiting(Queue::StandardError, bytes, length);
    }
    posixprocess::actOnEndings();
    if (stream == Stream::ErrorReport) {
        return posixoutput::writeWaiting(posixscreen::standardOutputQueue(), bytes, length);
    }
    return posixoutput::send(posixscreen::screen.toTerminal ? Queue::Terminal : posixscreen::standardOutputQueue(),
                             bytes, length);
}

}  // namespace console
