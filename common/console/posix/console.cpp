// +---------------------------------------------------------------------+
// | The console on a POSIX terminal. Only code for POSIX systems lives  |
// | here; the programs reach it through console.hpp alone.              |
// +---------------------------------------------------------------------+
//
// Keys come from the controlling terminal, never from standard input, with
// the terminal in raw input mode. Output goes to standard output, buffered
// until the program next waits for a key. A program that edits on the screen
// (drawOnScreen) writes to the terminal itself, and its cursor is asked for
// once. The drawing goes out at once, as plain text that the terminal wraps
// itself; once the answer has come (or its time is up) the console knows the
// cells the drawing took, and from then on it follows the drawing by the PC
// screen rule (wrap after the last column, scroll after the bottom-right
// cell) into a screen update, which sends the terminal at each key wait only
// the fewest bytes that bring it to what was drawn. A program that only
// writes is never made to wait for the terminal's answer.
//
// Without a terminal everything but reading a key works.
//
// Signals (signals.cpp) only set a flag and wake the key wait
// through a pipe; the work they ask for (restore the terminal, remove the
// unfinished output file, end by the signal) happens in the normal flow.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <clocale>

#include "console.hpp"
#include "signals.hpp"
#include "timing.hpp"
#include "key_decoder.hpp"
#include "keys.hpp"
#include "locale_charset.hpp"
#include "platform.hpp"
#include "output_writes.hpp"
#include "screen_follower.hpp"
#include "screen_update.hpp"
#include "text_file.hpp"

extern char** environ;

namespace {

// ===== Limits and timings ===============================================

constexpr int WaitForever = -1;
constexpr posixtiming::Nanoseconds NoWait = 0;
constexpr int EscapeWaitMs = 50;       // tells a lone Esc from a sequence
constexpr int CursorQueryMs = 500;     // how long a terminal may take to answer
constexpr int DiscardReadsAtMost = 64; // a flood of type-ahead cannot hold up the prompt
constexpr size_t OutputCapacity = 16384;
constexpr int32_t RawCapacity = 512;
constexpr int32_t KeyQueueCapacity = 2 * RawCapacity + 8;
constexpr uint8_t ExitCodeLimit = 255;

// ===== Process data =======================================================

int savedArgumentCount;
char** savedArguments;
char programPathText[PATH_MAX + 1];

// ===== Terminal state =====================================================

int terminalFd = -1;
termios originalMode;
bool modeSaved;  // originalMode holds the terminal's own settings
bool rawPending;  // setUp is done; raw mode begins where keys are first needed
volatile sig_atomic_t rawActive;  // read by the signal handler's restore
bool stdoutIsTerminal;
int32_t columns = console::DefaultScreenColumns;
int32_t rows = console::DefaultScreenRows;

// ===== Keyboard input =====================================================

uint8_t rawInput[RawCapacity];
int32_t rawCount;
posixtiming::Nanoseconds rawArrival;  // when the latest raw bytes came
uint8_t keyQueue[KeyQueueCapacity];
int32_t keyHead;
int32_t keyCount;
keydecoder::State keyDecoding;

// ===== Output and the followed cursor =====================================

char outputBuffer[OutputCapacity];
size_t outputUsed;
int outputFd = STDOUT_FILENO;  // the terminal itself while drawing on the screen
bool drawing;         // drawOnScreen was called
bool following;       // writes are followed on the screen
screenfollower::Follower screen = screenfollower::start(console::DefaultScreenColumns,
                                                         console::DefaultScreenRows, 1, 1, false);

// ===== The cursor query and the screen update ================================

bool queryToSend;       // goes out with the first output of the drawing
bool startPending;      // asked, no answer yet: the drawing goes out as it stands
posixtiming::Nanoseconds answerDeadline;
bool updating;          // the drawing goes through the screen update
screenupdate::Screen update;
screenupdate::Cell* updateCells;
int32_t updateCellCapacity;
char* updateBytes;
int32_t updateByteCapacity;
// What the drawing put out before its start was known, to be followed from
// the start once it is.
char* earlyDrawing;
int32_t earlyCount;
constexpr int32_t EarlyCapacity = 4 * OutputCapacity;

// ===== Low-level helpers ==================================================

// Keys may have been a secret (a masked line): nothing typed outlives the
// process in a buffer of the console's.
void forgetInput() {
    explicit_bzero(rawInput, sizeof rawInput);
    explicit_bzero(keyQueue, sizeof keyQueue);
    rawCount = 0;
    keyCount = 0;
}

// Bracketed paste: the terminal marks pasted text, so that a paste is never
// taken for keys. It is on exactly while the terminal is in raw mode, and the
// switch goes to the terminal itself, whatever standard output is.
void switchPasteMarking(bool on) {
    static const char enable[] = "\x1b[?2004h";
    static const char disable[] = "\x1b[?2004l";
    const char* sequence = on ? enable : disable;
    const size_t length = (on ? sizeof enable : sizeof disable) - 1;
    const int saved = errno;
    while (write(terminalFd, sequence, length) < 0 && errno == EINTR) {
    }
    errno = saved;
}

// Sets the terminal's mode. Called in the background the call stops the
// process until it is brought back, and the continue signal then breaks
// it off (our handlers do not restart calls): it is made again.
bool setMode(const termios& mode) {
    int result = 0;
    do {
        result = tcsetattr(terminalFd, TCSANOW, &mode);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void restoreTerminal() {
    if (rawActive != 0) {
        switchPasteMarking(false);
        (void)setMode(originalMode);
        rawActive = 0;
    }
}

// Every way out of the process passes here.
void leaveTerminal() {
    forgetInput();
    restoreTerminal();
}

void enterRawMode() {
    termios raw = originalMode;
    // Keys byte by byte with no echo; Ctrl+C, Ctrl+Z, Ctrl+\ and Ctrl+S/Q
    // arrive as bytes, not as signals or flow control; Enter stays 13.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | BRKINT | ISTRIP);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Output processing stays as the user had it.
    if (setMode(raw)) {
        rawActive = 1;
        switchPasteMarking(true);
    }
}

// Raw mode begins at the first key wait or drawing, not in setUp: a run that
// ends at its command line (help, a wrong option, a file that cannot be
// opened) never touches the terminal's mode, which would stop it as a
// background job.
void beginRawMode() {
    if (!rawPending) {
        return;
    }
    rawPending = false;
    enterRawMode();
    if (rawActive == 0) {
        close(terminalFd);
        terminalFd = -1;
    }
}

[[noreturn]] void endBySignal(int number) {
    leaveTerminal();
    console::textfile::removeUnfinished();
    posixsignals::endBy(number, ExitCodeLimit);
}

// A SIGINT from outside is the break the system noticed: the run ends at
// once, silently, whatever is still unwritten.
[[noreturn]] void endByBreak() {
    outputUsed = 0;
    leaveTerminal();
    console::textfile::removeUnfinished();
    _exit(console::ExitBreak);
}

// The signals that end the process, looked at wherever it might wait.
void actOnEndings() {
    if (posixsignals::endingSignal() != 0) {
        endBySignal(posixsignals::endingSignal());
    }
    if (posixsignals::interrupted()) {
        endByBreak();
    }
}

void pushKeyByte(uint8_t byte) {
    if (keyCount < KeyQueueCapacity) {
        keyQueue[(keyHead + keyCount) % KeyQueueCapacity] = byte;
        ++keyCount;
    }
}

void flushOutput();
void emit(const char* bytes, size_t count);

void readScreenSize() {
    winsize size{};
    if ((terminalFd >= 0 && ioctl(terminalFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) ||
        (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
}

int32_t clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

void reserveUpdate();
screenupdate::Terminal terminalKind();
int32_t writeAll(int fd, const char* bytes, size_t count);

// The screen changed size: a program that draws on it hears of it as a key.
void takeNewScreenSize() {
    readScreenSize();
    screen.columns = columns;
    screen.rows = rows;
    screen.column = clamp(screen.column, 1, columns);
    screen.row = clamp(screen.row, 1, rows);
    screen.wrapOwed = false;
    if (updating) {
        // What the terminal made of the old drawing is not known.
        reserveUpdate();
        screenupdate::forget(update, updateCells, columns, rows, screen.column, screen.row);
    }
    if (drawing && keyCount + 2 <= KeyQueueCapacity) {
        pushKeyByte(keys::Extended);
        pushKeyByte(scan::ScreenResized);
    }
}

// A program that draws on the screen, stopped while it waits for a key,
// leaves the cursor on a row of its own, so that the shell's report of the
// stop does not land inside its line.
void leaveScreenForStop() {
    if (following) {
        emit("\r\n", 2);
    }
}

bool screenWrittenOverQueued() {
    for (int32_t index = 0; index + 1 < keyCount; ++index) {
        if (keyQueue[(keyHead + index) % KeyQueueCapacity] == keys::Extended) {
            ++index;  // the scan code
            if (keyQueue[(keyHead + index) % KeyQueueCapacity] == scan::ScreenWrittenOver) {
                return true;
            }
        }
    }
    return false;
}

// Back from a stop (ours, or a SIGSTOP): what it drew may be written over
// or scrolled away, and where the cursor stands is unknown but for a row
// start (a stop of ours put it there; after another one a line break does).
// The cursor's row is guessed as the bottom one, as when the terminal does
// not answer the query; the program hears of it as a key and draws again.
void takeScreenBack(bool stoppedHere) {
    if (!following || screenWrittenOverQueued()) {
        return;  // one drawing afresh does for continues that come together
    }
    flushOutput();
    if (!stoppedHere) {
        (void)writeAll(outputFd, "\r\n", 2);  // the cursor may stand anywhere in a row
    }
    readScreenSize();
    screen.columns = columns;
    screen.rows = rows;
    screen.column = 1;
    screen.row = rows;
    screen.wrapOwed = false;
    if (updating) {
        // A row of its own, blank from the cursor on as a shell leaves it.
        reserveUpdate();
        screenupdate::start(update, updateCells, columns, rows, 1, rows, console::textIsUtf8(), false, terminalKind());
    }
    if (keyCount + 2 <= KeyQueueCapacity) {
        pushKeyByte(keys::Extended);
        pushKeyByte(scan::ScreenWrittenOver);
    }
}

// Acts on the signals that arrived since the last look.
void handleSignals() {
    actOnEndings();
    bool stoppedHere = false;
    if (posixsignals::takeStop()) {
        leaveScreenForStop();
        flushOutput();
        restoreTerminal();
        posixsignals::stopHere();
        stoppedHere = true;
    }
    // Raw mode comes back only once it has begun: its saved mode is the one to return to.
    if (posixsignals::takeContinue() && modeSaved && !rawPending) {
        enterRawMode();
        // A continue that came while the mode was set (the process had been
        // stopped for setting it in the background) is the same return.
        (void)posixsignals::takeContinue();
        takeScreenBack(stoppedHere);
    }
    if (posixsignals::takeResize()) {
        takeNewScreenSize();
    }
}

int32_t errorNumberFor(int error) { return (error == ENOSPC || error == 0) ? console::ErrorDiskFull : error; }

// Writes the whole block or reports the error number (0 for success).
int32_t writeAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<size_t>(written);
            continue;
        }
        if (written == 0) {
            return console::ErrorDiskFull;
        }
        if (errno == EINTR) {
            actOnEndings();
            continue;
        }
        if (errno == EAGAIN) {
            pollfd wait{fd, POLLOUT, 0};
            poll(&wait, 1, WaitForever);
            continue;
        }
        return errorNumberFor(errno);
    }
    return 0;
}

// Standard output itself failed: the report goes to standard error.
[[noreturn]] void standardOutputFailed(int32_t errorNumber) {
    outputUsed = 0;
    char line[console::RuntimeErrorLineCapacity];
    const auto length = static_cast<size_t>(console::formatRuntimeErrorLine(line, errorNumber));
    (void)writeAll(STDERR_FILENO, line, length);
    leaveTerminal();
    console::textfile::removeUnfinished();
    _exit(console::runtimeErrorExitCode(errorNumber));
}

void sendQuery();

void flushOutput() {
    actOnEndings();
    if (queryToSend) {
        sendQuery();
    }
    if (outputUsed > 0) {
        const size_t count = outputUsed;
        outputUsed = 0;
        const int32_t error = writeAll(outputFd, outputBuffer, count);
        if (error != 0) {
            standardOutputFailed(error);
        }
    }
    if (updating) {
        const int32_t count = screenupdate::flush(update, updateBytes);
        const int32_t error = writeAll(outputFd, updateBytes, static_cast<size_t>(count));
        if (error != 0) {
            standardOutputFailed(error);
        }
    }
}

void bufferByte(char byte) {
    if (outputUsed == OutputCapacity) {
        flushOutput();
    }
    outputBuffer[outputUsed++] = byte;
}

void bufferBytes(const char* bytes, size_t count) {
    for (size_t index = 0; index < count; ++index) {
        bufferByte(bytes[index]);
    }
}

void keepEarly(const char* bytes, int32_t count) {
    for (int32_t index = 0; index < count && earlyCount < EarlyCapacity; ++index) {
        earlyDrawing[earlyCount++] = bytes[index];
    }
}

// The terminal holds the cursor in the last column after a character written
// there, where the PC has already moved on: move it on explicitly.
void settleWrap() {
    if (screenfollower::settleBeforeMove(screen)) {
        bufferBytes("\r\n", 2);
    }
}

// Puts bytes out, following them on the screen while drawing on it. The
// cursor was learnt before the first write of the drawing, so that every
// write is followed, the wrap after the last column included.
void emit(const char* bytes, size_t count) {
    if (!following) {
        bufferBytes(bytes, count);
        return;
    }
    screen.columns = columns;
    screen.rows = rows;
    screen.utf8 = console::textIsUtf8();
    static const char Replacement[] = "\xEF\xBF\xBD";  // U+FFFD
    for (size_t index = 0; index < count; ++index) {
        const bool replaced = screenfollower::showsAsReplacement(screen, bytes + index,
                                                                 static_cast<int32_t>(count - index));
        const char* shown = replaced ? Replacement : bytes + index;
        const int32_t length = replaced ? static_cast<int32_t>(sizeof Replacement - 1) : 1;
        for (int32_t at = 0; at < length; ++at) {
            const bool settleFirst = screenfollower::follow(screen, static_cast<uint8_t>(shown[at])).settleFirst;
            if (updating) {
                screenupdate::draw(update, shown + at, 1);
                continue;
            }
            if (settleFirst) {
                bufferBytes("\r\n", 2);
            }
            bufferByte(shown[at]);
            keepEarly(shown + at, 1);
        }
    }
    if (screenfollower::settleAtEnd(screen) && !updating) {
        bufferBytes("\r\n", 2);
    }
}

enum class WaitResult { Input, TimedOut, Interrupted };

// Waits for terminal input (or a signal) and appends what arrived to the raw
// input. A terminal that has hung up ends the process as SIGHUP would.
WaitResult waitForInput(posixtiming::Nanoseconds timeout) {
    pollfd waits[2] = {{terminalFd, POLLIN, 0}, {posixsignals::wakeDescriptor(), POLLIN, 0}};
    timespec limit = posixtiming::asTimespec(timeout);
    const int ready = ppoll(waits, 2, timeout == posixtiming::NoDeadline ? nullptr : &limit, nullptr);
    if (ready < 0) {
        return WaitResult::Interrupted;
    }
    if (ready == 0) {
        return WaitResult::TimedOut;
    }
    if ((waits[1].revents & POLLIN) != 0) {
        posixsignals::drainWake();
        return WaitResult::Interrupted;
    }
    if (rawCount == RawCapacity) {
        return WaitResult::Input;  // the caller decodes before reading more
    }
    const ssize_t got = read(terminalFd, rawInput + rawCount, static_cast<size_t>(RawCapacity - rawCount));
    if (got > 0) {
        rawCount += static_cast<int32_t>(got);
        rawArrival = posixtiming::now();
        return WaitResult::Input;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return WaitResult::Interrupted;
    }
    endBySignal(SIGHUP);
}

const char* programName() {
    const char* path = savedArgumentCount > 0 ? savedArguments[0] : "";
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (*at == '/') {
            name = at + 1;
        }
    }
    return name;
}

// A key is needed and there is no terminal to read it from: one line on
// standard error, and the run ends as a run-time error whose file is gone.
[[noreturn]] void noTerminal(uint8_t exitCode) {
    flushOutput();
    char line[PATH_MAX + 64];
    const int length = std::snprintf(line, sizeof line, "%s: no terminal to read a key from\n", programName());
    if (length > 0) {
        (void)writeAll(STDERR_FILENO, line, static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1);
    }
    leaveTerminal();
    console::textfile::removeUnfinished();
    _exit(exitCode);
}

// Turns raw bytes into key bytes while there is room for them. A cursor
// report that comes here was not waited for (any longer): it is dropped.
void decodeInput(bool inputComplete) {
    while (rawCount > 0 && keyCount + keydecoder::MostKeyBytes <= KeyQueueCapacity) {
        // A full buffer cannot wait for more: it is decided as it stands.
        const bool complete = inputComplete || rawCount == RawCapacity;
        keydecoder::Decoded key = keydecoder::decodeKey(keyDecoding, rawInput, rawCount, complete);
        if (key.consumed == 0 && key.keyCount == 0) {
            if (!complete) {
                return;  // wait for the rest of the sequence
            }
            key.consumed = 1;  // complete input is always decided; a byte lost beats a hang
        }
        for (int32_t index = 0; index < key.keyCount; ++index) {
            pushKeyByte(key.keyBytes[index]);
        }
        std::memmove(rawInput, rawInput + key.consumed, static_cast<size_t>(rawCount - key.consumed));
        rawCount -= key.consumed;
    }
}

// Sleeps until a key is in the queue (true) or the deadline has passed
// (false). Bytes that are no key (a late cursor report) wake it but do not
// end it; an escape sequence cut short gets a short wait for its rest from
// its latest byte on, then is decided as it stands.
bool awaitKey(posixtiming::Nanoseconds deadline) {
    beginRawMode();
    if (terminalFd < 0) {
        noTerminal(console::runtimeErrorExitCode(console::ErrorNoKeyboard));
    }
    for (;;) {
        handleSignals();
        if (keyCount > 0) {
            return true;
        }
        if (rawCount > 0) {
            decodeInput(false);
            if (keyCount > 0) {
                return true;
            }
        }
        const posixtiming::Nanoseconds now = posixtiming::now();
        posixtiming::Nanoseconds wakeAt = deadline;
        if (rawCount > 0) {
            const posixtiming::Nanoseconds decideAt = posixtiming::after(rawArrival, EscapeWaitMs);
            if (now >= decideAt) {
                decodeInput(true);
                continue;
            }
            if (wakeAt == posixtiming::NoDeadline || decideAt < wakeAt) {
                wakeAt = decideAt;
            }
        }
        if (deadline != posixtiming::NoDeadline && now >= deadline) {
            return false;
        }
        (void)waitForInput(posixtiming::timeLeft(wakeAt, now));
    }
}

uint8_t popKeyByte() {
    const uint8_t byte = keyQueue[keyHead];
    keyHead = (keyHead + 1) % KeyQueueCapacity;
    --keyCount;
    return byte;
}

bool readDecimal(const uint8_t* bytes, int32_t count, int32_t& index, int32_t& value) {
    const int32_t first = index;
    value = 0;
    while (index < count && bytes[index] >= '0' && bytes[index] <= '9' && value < 100000) {
        value = value * 10 + (bytes[index] - '0');
        ++index;
    }
    return index > first;
}

// Looks for a cursor position report, ESC [ row ; column R, in the raw input
// and takes it out; keys typed around it stay.
bool takeCursorReport(int32_t& column, int32_t& row) {
    for (int32_t start = 0; start + 1 < rawCount; ++start) {
        if (rawInput[start] != keys::Escape || rawInput[start + 1] != '[') {
            continue;
        }
        int32_t index = start + 2;
        int32_t reportRow = 0;
        int32_t reportColumn = 0;
        if (!readDecimal(rawInput, rawCount, index, reportRow) || index >= rawCount || rawInput[index] != ';') {
            continue;
        }
        ++index;
        if (!readDecimal(rawInput, rawCount, index, reportColumn) || index >= rawCount || rawInput[index] != 'R') {
            continue;
        }
        ++index;
        std::memmove(rawInput + start, rawInput + index, static_cast<size_t>(rawCount - index));
        rawCount -= index - start;
        column = reportColumn;
        row = reportRow;
        return true;
    }
    return false;
}

// The one cursor query of the run goes out with the drawing's first output,
// ahead of it, so that the answer tells where the drawing starts.
void sendQuery() {
    queryToSend = false;
    static const char query[] = "\x1b[6n";
    if (writeAll(terminalFd, query, sizeof query - 1) == 0) {
        startPending = true;
        answerDeadline = posixtiming::after(posixtiming::now(), CursorQueryMs);
    }
}

// What the terminal takes beyond a VT100's sequences, and whether its driver
// returns the carriage on a line feed.
screenupdate::Terminal terminalKind() {
    const char* name = std::getenv("TERM");
    const bool vt100 = name != nullptr && (std::strncmp(name, "vt100", 5) == 0 || std::strncmp(name, "vt102", 5) == 0);
    const tcflag_t output = originalMode.c_oflag;
    return screenupdate::Terminal{!vt100, !vt100, (output & OPOST) != 0 && (output & ONLCR) != 0};
}

void reserveUpdate() {
    const int32_t cells = screenupdate::cellsNeeded(columns, rows);
    if (cells > updateCellCapacity) {
        updateCells = static_cast<screenupdate::Cell*>(console::allocate(sizeof(screenupdate::Cell) * static_cast<size_t>(cells)));
        updateCellCapacity = cells;
    }
    const int32_t bytes = screenupdate::outputNeeded(columns, rows);
    if (bytes > updateByteCapacity) {
        updateBytes = static_cast<char*>(console::allocate(static_cast<size_t>(bytes)));
        updateByteCapacity = bytes;
    }
}

void pushKeyFirst(uint8_t byte) {
    if (keyCount < KeyQueueCapacity) {
        keyHead = (keyHead + KeyQueueCapacity - 1) % KeyQueueCapacity;
        keyQueue[keyHead] = byte;
        ++keyCount;
    }
}

// The drawing starts at column, row (`known`: as the terminal told). The
// screen update takes what already went out as the terminal laid it out
// from there, and the program hears before any key that the screen is to
// be drawn again from the start, now that its cells are known: only what
// differs goes out.
void startUpdate(int32_t column, int32_t row, bool known, bool drawAgain) {
    startPending = false;
    reserveUpdate();
    screenupdate::start(update, updateCells, columns, rows, column, row, console::textIsUtf8(), known,
                        terminalKind());
    if (earlyCount < EarlyCapacity) {
        row -= screenupdate::shownAlready(update, earlyDrawing, earlyCount);
    } else {
        screenupdate::forget(update, updateCells, columns, rows, screen.column, screen.row);
    }
    if (row < 1) {
        column = 1;  // the start went above the screen
        row = 1;
    }
    screenupdate::blankFrom(update, column, row);
    screenupdate::place(update, column, row);
    screen = screenfollower::start(columns, rows, column, row, console::textIsUtf8());
    updating = true;
    earlyCount = 0;
    if (drawAgain && keyCount + 2 <= KeyQueueCapacity) {
        pushKeyFirst(scan::ScreenWrittenOver);
        pushKeyFirst(keys::Extended);
    }
}

// Where Ctrl+C waits among the keys; -1 when it does not.
int32_t breakQueued() {
    for (int32_t index = 0; index < keyCount; ++index) {
        const uint8_t byte = keyQueue[(keyHead + index) % KeyQueueCapacity];
        if (byte == keys::Extended) {
            ++index;  // its scan code
        } else if (byte == keys::CtrlC) {
            return index;
        }
    }
    return -1;
}

// Waits for the answer to the cursor query, keeping the keys typed
// meanwhile, until the answer or the deadline. Ctrl+C does not wait: the
// keys before it are dropped, and it is the next key.
void awaitStart() {
    while (startPending) {
        handleSignals();
        int32_t column = 0;
        int32_t row = 0;
        if (takeCursorReport(column, row)) {
            startUpdate(clamp(column, 1, columns), clamp(row, 1, rows), true, true);
            return;
        }
        decodeInput(false);
        int32_t before = breakQueued();
        if (before >= 0) {
            while (before-- > 0) {
                (void)popKeyByte();
            }
            return;
        }
        const posixtiming::Nanoseconds now = posixtiming::now();
        if (now >= answerDeadline) {
            // No answer: the start is taken to be the start of the bottom
            // row, with rows moved relatively, as a wrong guess of the row
            // still leaves the moves right.
            startUpdate(1, rows, false, true);
            return;
        }
        posixtiming::Nanoseconds wakeAt = answerDeadline;
        if (rawCount > 0) {
            const posixtiming::Nanoseconds decideAt = posixtiming::after(rawArrival, EscapeWaitMs);
            if (now >= decideAt) {
                decodeInput(true);
                continue;
            }
            wakeAt = decideAt < wakeAt ? decideAt : wakeAt;
        }
        (void)waitForInput(posixtiming::timeLeft(wakeAt, now));
    }
}

// An answer still on its way when the run ends would reach the shell as
// typed text: it is waited for, within its time.
void awaitLateAnswer() {
    while (startPending && terminalFd >= 0) {
        int32_t column = 0;
        int32_t row = 0;
        const posixtiming::Nanoseconds now = posixtiming::now();
        if (takeCursorReport(column, row) || now >= answerDeadline) {
            startPending = false;
            return;
        }
        if (rawCount == RawCapacity) {
            rawCount = 0;  // keys nobody will read make room for it
        }
        (void)waitForInput(posixtiming::timeLeft(answerDeadline, now));
        actOnEndings();
    }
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

// ===== Character set ======================================================

bool utf8Text;

constexpr const char* LocaleVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};  // the first set one counts

const char* requestedLocale() {
    for (const char* variable : LocaleVariables) {
        const char* name = std::getenv(variable);
        if (name != nullptr && *name != '\0') {
            return name;
        }
    }
    return nullptr;
}

// Asks the C library once, then puts it back into the "C" locale, so that
// nothing else it does for the console changes with the user's locale.
void decideCharacterSet() {
    const char* chosen = std::setlocale(LC_CTYPE, "");
    utf8Text = localecharset::isUtf8(chosen, chosen != nullptr ? nl_langinfo(CODESET) : nullptr, requestedLocale());
    std::setlocale(LC_CTYPE, "C");
}

}  // namespace

// ===== The console interface ==============================================

namespace console {

void start() {
    terminalFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    readScreenSize();
}

// Without a terminal (or one whose mode cannot be read or set) there is
// simply no keyboard; only a key read finds that out.
void setUp() {
    if (terminalFd < 0) {
        return;
    }
    if (tcgetattr(terminalFd, &originalMode) != 0) {
        close(terminalFd);
        terminalFd = -1;
        return;
    }
    modeSaved = true;
    // Standard output shows on the screen only when it is the controlling
    // terminal itself (tcgetsid fails for any other terminal).
    stdoutIsTerminal = isatty(STDOUT_FILENO) != 0 && tcgetsid(STDOUT_FILENO) == getsid(0);
    keyDecoding.utf8 = textIsUtf8();
    rawPending = true;
}

// The screen is brought up to date only where the program may wait: keys
// already decoded are handled first, and the rest of a key never waits.
uint8_t nextKeyByte() {
    if (keyCount == 0) {
        flushOutput();
    }
    if (startPending && keyCount == 0) {
        awaitStart();
    }
    (void)awaitKey(posixtiming::NoDeadline);
    return popKeyByte();
}

bool keyWaiting() {
    beginRawMode();
    handleSignals();
    if (keyCount == 0 && terminalFd >= 0) {
        (void)waitForInput(NoWait);
        handleSignals();
        decodeInput(false);
        if (keyCount == 0 && rawCount > 0 && posixtiming::now() >= posixtiming::after(rawArrival, EscapeWaitMs)) {
            decodeInput(true);
        }
    }
    return keyCount > 0;
}

bool keyWithin(uint32_t milliseconds) {
    flushOutput();
    return awaitKey(posixtiming::after(posixtiming::now(), milliseconds));
}

void discardTypeAhead() {
    beginRawMode();
    handleSignals();
    if (terminalFd >= 0) {
        for (int32_t reads = 0; reads < DiscardReadsAtMost && waitForInput(NoWait) == WaitResult::Input; ++reads) {
            forgetInput();
        }
        handleSignals();
    }
    forgetInput();
    flushOutput();
}

bool keyboardPresent() { return terminalFd >= 0; }

void endWithoutKeyboard(uint8_t exitCode) { noTerminal(exitCode); }

void drawOnScreen() {
    if (drawing) {
        return;
    }
    drawing = true;
    beginRawMode();
    if (terminalFd < 0) {
        return;  // nothing to draw on: output stays where it was
    }
    flushOutput();
    if (!stdoutIsTerminal) {
        outputFd = terminalFd;
    }
    following = true;
    screen.column = 1;
    screen.row = rows;
    if (rawActive != 0) {
        earlyDrawing = static_cast<char*>(allocate(EarlyCapacity));
        queryToSend = true;
    } else {
        startUpdate(1, rows, false, false);
    }
}

int32_t cursorColumn() { return screen.column; }

int32_t cursorRow() { return screen.row; }

void placeCursor(int32_t column, int32_t row) {
    if (column < 1 || column > columns || row < 1 || row > rows) {
        return;
    }
    if (updating || startPending || queryToSend) {
        // The update moves the terminal's cursor; before the start is known
        // it stays where the text went.
        screen.column = column;
        screen.row = row;
        screen.wrapOwed = false;
        if (updating) {
            screenupdate::place(update, column, row);
        }
        return;
    }
    settleWrap();
    // Relative rows and an absolute column: right even when the terminal
    // never told where the cursor was.
    char sequence[40];
    size_t used = 0;
    if (row != screen.row) {
        sequence[used++] = '\x1b';
        sequence[used++] = '[';
        appendDecimal(sequence, used, row < screen.row ? screen.row - row : row - screen.row);
        sequence[used++] = row < screen.row ? 'A' : 'B';
    }
    if (column != screen.column) {
        sequence[used++] = '\x1b';
        sequence[used++] = '[';
        appendDecimal(sequence, used, column);
        sequence[used++] = 'G';
    }
    screen.column = column;
    screen.row = row;
    if (used > 0 && following) {
        bufferBytes(sequence, used);
    }
}

int32_t screenColumns() { return columns; }
int32_t screenRows() { return rows; }

void platform::emit(const char* bytes, int32_t count) { ::emit(bytes, static_cast<size_t>(count)); }

int32_t posix::writeAll(int descriptor, const char* bytes, size_t count) { return ::writeAll(descriptor, bytes, count); }

void posix::flushOutput() { ::flushOutput(); }

void posix::releaseTerminal() { leaveTerminal(); }

void endProcess(uint8_t exitCode) {
    flushOutput();  // a signal that came meanwhile ends the process by itself
    awaitLateAnswer();
    leaveTerminal();
    _exit(exitCode);
}

void runtimeError(int32_t errorNumber) {
    char line[RuntimeErrorLineCapacity];
    const auto length = static_cast<size_t>(formatRuntimeErrorLine(line, errorNumber));
    flushOutput();
    if (writeAll(STDOUT_FILENO, line, length) != 0) {
        (void)writeAll(STDERR_FILENO, line, length);
    }
    leaveTerminal();
    textfile::removeUnfinished();
    _exit(console::runtimeErrorExitCode(errorNumber));
}

uint32_t clockMilliseconds() {
    return static_cast<uint32_t>(static_cast<uint64_t>(posixtiming::now() / posixtiming::PerMillisecond));
}

// The shell has split the command line already; the words are used as given.
const char* commandTail() { return ""; }
int32_t splitArgumentCount() { return savedArgumentCount > 0 ? savedArgumentCount - 1 : 0; }
const char* splitArgument(int32_t number) {
    return (number >= 1 && number < savedArgumentCount) ? savedArguments[number] : "";
}

const char* programPath() {
    if (programPathText[0] == '\0') {
        const ssize_t length = readlink("/proc/self/exe", programPathText, PATH_MAX);
        if (length > 0) {
            programPathText[length] = '\0';
        } else if (savedArgumentCount > 0 && realpath(savedArguments[0], programPathText) == nullptr) {
            std::snprintf(programPathText, sizeof programPathText, "%s", savedArguments[0]);
        }
    }
    return programPathText;
}

const char* environmentValue(const char* name) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* value = environmentEntryValue(*entry, name);
        if (value != nullptr) {
            return value;
        }
    }
    return nullptr;
}

void* allocate(size_t bytes) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        runtimeError(ErrorOutOfMemory);
    }
    return block;
}

bool textIsUtf8() { return utf8Text; }

CommandInterpreter commandInterpreter() { return CommandInterpreter::PosixShell; }

}  // namespace console

// Inside a signal handler: only calls that are safe there.
void console::posix::leaveAtOnce() {
    if (rawActive != 0) {
        switchPasteMarking(false);
        tcsetattr(terminalFd, TCSANOW, &originalMode);
        rawActive = 0;
    }
    console::textfile::removeUnfinished();
}

int main(int argc, char** argv) {
    savedArgumentCount = argc;
    savedArguments = argv;
    posixsignals::install();
    decideCharacterSet();
    programMain();
}
