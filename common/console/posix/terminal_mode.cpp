// +---------------------------------------------------------------------+
// | The terminal's mode on POSIX systems: raw mode and its restore.     |
// | Only code for POSIX systems lives here.                             |
// +---------------------------------------------------------------------+
//
// Keys come from the controlling terminal, never from standard input, with
// the terminal in raw input mode. Raw mode begins at the first key wait or
// drawing, not in setUp: a run that ends at its command line (help, a wrong
// option, a file that cannot be opened) never touches the terminal's mode,
// which would stop it as a background job.
//
// Without a terminal everything but reading a key works.
#include "terminal_mode.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console.hpp"
#include "key_input.hpp"
#include "output_queue.hpp"
#include "screen_output.hpp"

namespace posixterminal {
namespace {

struct Terminal {
    int descriptor = -1;
    termios original;
    bool modeSaved;   // original holds the terminal's own settings
    bool rawPending;  // setUp is done; raw mode begins where keys are first needed
    volatile sig_atomic_t rawActive;  // read by the signal handler's restore
    volatile sig_atomic_t pastesMarked;  // the switch that marks pastes went out; its undoing has not
    bool standardOutputIsTerminal;
};

Terminal terminal;

// Bracketed paste: the terminal marks pasted text, so that a paste is never
// taken for keys. It is on while the terminal is in raw mode, and the switch
// goes to the terminal itself, whatever standard output is, queued with the
// output there.
constexpr char EnablePasteMarking[] = "\x1b[?2004h";
constexpr char DisablePasteMarking[] = "\x1b[?2004l";

void markPastes() {
    terminal.pastesMarked = 1;
    (void)posixoutput::send(posixoutput::Queue::Terminal, EnablePasteMarking, sizeof EnablePasteMarking - 1);
}

// The way out, which waits for nothing: the switch off goes out if the
// terminal takes it now (the descriptor is non-blocking). A terminal stopped
// meanwhile keeps marking pastes.
void unmarkPastesAtOnce() {
    if (terminal.pastesMarked == 0) {
        return;
    }
    terminal.pastesMarked = 0;
    const int saved = errno;
    while (write(terminal.descriptor, DisablePasteMarking, sizeof DisablePasteMarking - 1) < 0 && errno == EINTR) {
    }
    errno = saved;
}

// Sets the terminal's mode. Called in the background the call stops the
// process until it is brought back, and the continue signal then breaks
// it off (our handlers do not restart calls): it is made again.
bool setMode(const termios& mode) {
    int result = 0;
    do {
        result = tcsetattr(terminal.descriptor, TCSANOW, &mode);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void enterRawMode() {
    termios raw = terminal.original;
    // Keys byte by byte with no echo; Ctrl+C, Ctrl+Z, Ctrl+\ and Ctrl+S/Q
    // arrive as bytes, not as signals or flow control; Enter stays 13.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | BRKINT | ISTRIP);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Output processing stays as the user had it.
    if (setMode(raw)) {
        terminal.rawActive = 1;
        markPastes();
    }
}

void closeTerminal() {
    close(terminal.descriptor);
    terminal.descriptor = -1;
}

}  // namespace

// An open file description of the console's own: non-blocking, so that a
// write to a stopped terminal never waits, without changing the flags of
// the standard streams the shell shares.
void open() { terminal.descriptor = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); }

bool setUp() {
    if (terminal.descriptor < 0) {
        return false;
    }
    if (tcgetattr(terminal.descriptor, &terminal.original) != 0) {
        closeTerminal();
        return false;
    }
    terminal.modeSaved = true;
    // Standard output shows on the screen only when it is the controlling
    // terminal itself (tcgetsid fails for any other terminal).
    terminal.standardOutputIsTerminal = isatty(STDOUT_FILENO) != 0 && tcgetsid(STDOUT_FILENO) == getsid(0);
    terminal.rawPending = true;
    return true;
}

int descriptor() { return terminal.descriptor; }

bool standardOutputIsTerminal() { return terminal.standardOutputIsTerminal; }

bool raw() { return terminal.rawActive != 0; }

bool lineFeedReturns() {
    const tcflag_t output = terminal.original.c_oflag;
    return terminal.modeSaved && (output & OPOST) != 0 && (output & ONLCR) != 0;
}

void beginRawMode() {
    if (!terminal.rawPending) {
        return;
    }
    terminal.rawPending = false;
    enterRawMode();
    if (terminal.rawActive == 0) {
        closeTerminal();
    }
}

bool resumeRawMode() {
    if (!terminal.modeSaved || terminal.rawPending) {
        return false;  // its saved mode is the one to return to only once it has begun
    }
    enterRawMode();
    return true;
}

void endPasteMarking() {
    if (terminal.pastesMarked != 0) {
        terminal.pastesMarked = 0;
        (void)posixoutput::send(posixoutput::Queue::Terminal, DisablePasteMarking, sizeof DisablePasteMarking - 1);
    }
}

void restore() {
    if (terminal.rawActive != 0) {
        unmarkPastesAtOnce();
        (void)setMode(terminal.original);
        terminal.rawActive = 0;
    }
}

}  // namespace posixterminal

namespace console {

void start() {
    posixterminal::open();
    posixscreen::readSize();
}

// Without a terminal (or one whose mode cannot be read or set) there is
// simply no keyboard; only a key read finds that out.
void setUp() {
    if (posixterminal::setUp()) {
        posixkeys::setUp();
    }
}

}  // namespace console
