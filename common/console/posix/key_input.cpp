// +---------------------------------------------------------------------+
// | Key input on POSIX systems: the terminal's bytes, the key queue and |
// | the waits, and the signals looked at in them. Only code for POSIX   |
// | systems lives here.                                                 |
// +---------------------------------------------------------------------+
//
// Bytes read from the terminal wait in the raw input until the key decoder
// has made key bytes of them; those wait in the key queue for the program.
// Signals (signals.cpp) only set a flag and wake the key wait through a
// pipe; every wait here looks at them and does the work they ask for in the
// normal flow.
#include "key_input.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console.hpp"
#include "key_decoder.hpp"
#include "key_queue.hpp"
#include "keys.hpp"
#include "output_queue.hpp"
#include "platform.hpp"
#include "process.hpp"
#include "screen_output.hpp"
#include "signals.hpp"
#include "terminal_mode.hpp"

namespace posixkeys {

KeyInput input;


void pushKeyByte(uint8_t byte) {
    if (input.count < KeyQueueCapacity) {
        input.queue[(input.head + input.count) % KeyQueueCapacity] = byte;
        ++input.count;
    }
}

// A key of the console's own, when the queue has room for it.
void pushExtendedKey(uint8_t scanCode) {
    if (input.count + 2 <= KeyQueueCapacity) {
        pushKeyByte(keys::Extended);
        pushKeyByte(scanCode);
    }
}

uint8_t popKeyByte() {
    const uint8_t byte = input.queue[input.head];
    input.head = (input.head + 1) % KeyQueueCapacity;
    --input.count;
    // A Ctrl+C the program takes ends the run: its output is no longer
    // waited for (a full pipe, a stopped terminal).
    if (byte == keys::CtrlC && !input.scanCodeOwed) {
        posixoutput::endAtOnce();
    }
    input.scanCodeOwed = !input.scanCodeOwed && byte == keys::Extended;  // no scan code is 0
    return byte;
}

// The keys the program has not taken yet are lost (the queue may hold a
// secret), but for the scan code of an extended key half taken.
void dropQueuedKeys() {
    const bool keepScanCode = input.scanCodeOwed && input.count > 0;
    const uint8_t scanCode = input.queue[input.head];
    explicit_bzero(input.queue, sizeof input.queue);
    input.head = 0;
    input.count = 0;
    if (keepScanCode) {
        pushKeyByte(scanCode);
    }
}

bool queued(uint8_t scanCode) {
    for (int32_t index = 0; index + 1 < input.count; ++index) {
        if (input.queue[(input.head + index) % KeyQueueCapacity] == keys::Extended) {
            ++index;  // the scan code
            if (input.queue[(input.head + index) % KeyQueueCapacity] == scanCode) {
                return true;
            }
        }
    }
    return false;
}

// Where Ctrl+C waits among the keys; -1 when it does not.
int32_t breakQueued() {
    for (int32_t index = 0; index < input.count; ++index) {
        const uint8_t byte = input.queue[(input.head + index) % KeyQueueCapacity];
        if (byte == keys::Extended) {
            ++index;  // its scan code
        } else if (byte == keys::CtrlC) {
            return index;
        }
    }
    return -1;
}

void awaitOwedReport();

// Acts on the signals that arrived since the last look, and on a write that
// failed meanwhile.
void handleSignals() {
    posixprocess::actOnEndings();
    if (const int32_t error = posixoutput::takeFailure(); error != 0) {
        console::runtimeError(error);
    }
    bool stoppedHere = false;
    if (posixsignals::takeStop()) {
        posixscreen::leaveForStop();
        posixscreen::finishOutput();
        awaitOwedReport();
        posixterminal::restore();
        posixsignals::stopHere();
        stoppedHere = true;
    }
    if (posixsignals::takeContinue() && posixterminal::resumeRawMode()) {
        // A continue that came while the mode was set (the process had been
        // stopped for setting it in the background) is the same return.
        (void)posixsignals::takeContinue();
        // One drawing afresh does for continues that come together.
        if (posixscreen::following() && !queued(scan::ScreenWrittenOver)) {
            posixscreen::takeBack(stoppedHere);
            pushExtendedKey(scan::ScreenWrittenOver);
        }
    }
    if (posixsignals::takeResize() && posixscreen::takeNewSize()) {
        pushExtendedKey(scan::ScreenResized);  // a program that draws hears of it as a key
    }
}

// Waits for terminal input (or a signal) and appends what arrived to the raw
// input; output still owed is written meanwhile, as it finds room. The
// terminal is read only in raw mode: before, its input is the shell's. A
// terminal that has hung up ends the process as SIGHUP would.
WaitResult waitForInput(posixtiming::Nanoseconds timeout) {
    const int terminal = posixterminal::raw() ? posixterminal::descriptor() : -1;
    pollfd waits[2 + posixoutput::MostWaits] = {{terminal, POLLIN, 0}, {posixsignals::wakeDescriptor(), POLLIN, 0}};
    const int outputWaits = posixoutput::addWaits(waits + 2);
    timespec limit = posixtiming::asTimespec(timeout);
    const int ready = ppoll(waits, static_cast<nfds_t>(2 + outputWaits),
                            timeout == posixtiming::NoDeadline ? nullptr : &limit, nullptr);
    if (ready < 0) {
        return WaitResult::Interrupted;
    }
    if (ready == 0) {
        return WaitResult::TimedOut;
    }
    posixoutput::writeReady(waits + 2, outputWaits);
    if ((waits[1].revents & POLLIN) != 0) {
        posixsignals::drainWake();
        return WaitResult::Interrupted;
    }
    if (waits[0].revents == 0) {
        return WaitResult::Interrupted;  // only the output moved
    }
    if (input.rawCount == RawCapacity) {
        return WaitResult::Input;  // the caller decodes before reading more
    }
    const ssize_t got = read(terminal, input.raw + input.rawCount, static_cast<size_t>(RawCapacity - input.rawCount));
    if (got > 0) {
        input.rawCount += static_cast<int32_t>(got);
        input.rawArrival = posixtiming::now();
        return WaitResult::Input;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return WaitResult::Interrupted;
    }
    posixprocess::leave(posixprocess::ExitBySignal, SIGHUP);
}

// A key is needed and there is no terminal to read it from: one line on
// standard error, and the run ends as a run-time error whose file is gone.
[[noreturn]] void noTerminal(uint8_t exitCode) {
    posixscreen::finishOutput();
    char line[PATH_MAX + 64];
    const int length = std::snprintf(line, sizeof line, "%s: no terminal to read a key from\n",
                                     posixprocess::programName());
    if (length > 0) {
        (void)posixoutput::writeWaiting(posixoutput::Queue::StandardError, line,
                                        static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length)
                                                                                  : sizeof line - 1);
    }
    posixprocess::leave(exitCode);
}

// Turns raw bytes into key bytes while there is room for them. A cursor
// report is kept while it is due; otherwise it was not waited for (any
// longer) and is dropped.
void decodeInput(bool inputComplete) {
    takeBreakAtOnce();
    int32_t taken = 0;
    while (taken < input.rawCount && input.count + keydecoder::MostKeyBytes <= KeyQueueCapacity) {
        // A full buffer cannot wait for more: it is decided as it stands.
        const bool complete = inputComplete || (taken == 0 && input.rawCount == RawCapacity);
        keydecoder::Decoded key =
            keydecoder::decodeKey(input.decoding, input.raw + taken, input.rawCount - taken, complete);
        if (key.consumed == 0 && key.keyCount == 0) {
            if (!complete) {
                break;  // wait for the rest of the sequence
            }
            key.consumed = 1;  // complete input is always decided; a byte lost beats a hang
        }
        if (key.cursorReport) {
            input.reportOwed = false;
        }
        if (key.keyCount == 1 && key.keyBytes[0] == keys::CtrlC) {
            breakOwedOutput();
        }
        if (key.cursorReport && input.reportDue) {
            input.reportDue = false;
            input.report = CursorReport{true, key.reportColumn, key.reportRow};
        }
        for (int32_t index = 0; index < key.keyCount; ++index) {
            pushKeyByte(key.keyBytes[index]);
        }
        taken += key.consumed;
    }
    // One move of what is left, not one a key: a long paste stays cheap.
    std::memmove(input.raw, input.raw + taken, static_cast<size_t>(input.rawCount - taken));
    input.rawCount -= taken;
}

// Keys typed while the program waits for its output: a flood beyond what the
// key queue holds is lost, so that a Ctrl+C after it is still seen.
void readKeysWhileOutputWaits() {
    decodeInput(false);
    if (input.rawCount == RawCapacity) {
        dropQueuedKeys();
        decodeInput(false);
    }
}

// The terminal's answer to the query, if it still owes it, is read and
// dropped: waited for until it comes or the query's time is up, and only
// then. Keys read meanwhile go to the key queue.
void awaitOwedReport() {
    if (input.awaitingOwedReport) {
        return;
    }
    input.awaitingOwedReport = true;
    for (;;) {
        decodeInput(false);
        const posixtiming::Nanoseconds now = posixtiming::now();
        // Input still full after decoding has no room left to reach the report.
        if (!input.reportOwed || now >= input.reportOwedUntil || input.rawCount == RawCapacity) {
            break;
        }
        (void)waitForInput(posixtiming::timeLeft(input.reportOwedUntil, now));
    }
    input.reportOwed = false;
    input.awaitingOwedReport = false;
}

// Raw bytes left over may begin a sequence cut short: once no byte has come
// for a while they are decided as they stand (true); until then the wait
// ends in time for that.
bool decideWhenInputPauses(posixtiming::Nanoseconds now, posixtiming::Nanoseconds& wakeAt) {
    if (input.rawCount == 0) {
        return false;
    }
    const posixtiming::Nanoseconds decideAt = posixtiming::after(input.rawArrival, EscapeWaitMs);
    if (now >= decideAt) {
        decodeInput(true);
        return true;
    }
    if (wakeAt == posixtiming::NoDeadline || decideAt < wakeAt) {
        wakeAt = decideAt;
    }
    return false;
}

// Sleeps until a key is in the queue (true) or the deadline has passed
// (false). Bytes that are no key (a late cursor report) wake it but do not
// end it; an escape sequence cut short gets a short wait for its rest from
// its latest byte on, then is decided as it stands.
bool awaitKey(posixtiming::Nanoseconds deadline) {
    posixterminal::beginRawMode();
    if (posixterminal::descriptor() < 0) {
        noTerminal(console::runtimeErrorExitCode(console::ErrorNoKeyboard));
    }
    for (;;) {
        handleSignals();
        if (input.count > 0) {
            lookAhead();
            if (input.count > 0) {
                return true;
            }
            continue;  // a Ctrl+C came and dropped what was queued
        }
        if (input.rawCount > 0) {
            decodeInput(false);
            if (input.count > 0) {
                return true;
            }
        }
        const posixtiming::Nanoseconds now = posixtiming::now();
        posixtiming::Nanoseconds wakeAt = deadline;
        if (decideWhenInputPauses(now, wakeAt)) {
            continue;
        }
        if (deadline != posixtiming::NoDeadline && now >= deadline) {
            return false;
        }
        posixscreen::flushOutput();  // nothing waits unseen while the program sleeps
        (void)waitForInput(posixtiming::timeLeft(wakeAt, now));
    }
}

void setUp() { input.decoding.utf8 = console::textIsUtf8(); }

void forget() {
    explicit_bzero(input.raw, sizeof input.raw);
    explicit_bzero(input.queue, sizeof input.queue);
    input.rawCount = 0;
    input.count = 0;
    input.scanCodeOwed = false;
}

void forgetWithOwedReport() {
    forget();
    awaitOwedReport();
    forget();
}

void waitForOutput() {
    posixprocess::actOnEndings();
    (void)waitForInput(posixtiming::NoDeadline);
    readKeysWhileOutputWaits();
}

void expectCursorReport(posixtiming::Nanoseconds until) {
    input.report = CursorReport{false, 0, 0};
    input.reportDue = true;
    input.reportOwed = true;
    input.reportOwedUntil = until;
}

ReportWait awaitCursorReport(posixtiming::Nanoseconds deadline, bool breakEnds, int32_t& column, int32_t& row) {
    ReportWait result = ReportWait::TimedOut;
    for (;;) {
        // Keys typed around the report go to the key queue as they come.
        decodeInput(false);
        if (input.report.arrived) {
            result = ReportWait::Answered;
            break;
        }
        const int32_t before = breakEnds ? breakQueued() : -1;
        if (before >= 0) {
            for (int32_t index = 0; index < before; ++index) {
                (void)popKeyByte();
            }
            return ReportWait::Break;  // the answer stays due
        }
        const posixtiming::Nanoseconds now = posixtiming::now();
        // Input still full after decoding has no room left in the key queue
        // to reach the report.
        if (now >= deadline || input.rawCount == RawCapacity) {
            break;
        }
        posixtiming::Nanoseconds wakeAt = deadline;
        if (decideWhenInputPauses(now, wakeAt)) {
            continue;
        }
        (void)waitForInput(posixtiming::timeLeft(wakeAt, now));
        handleSignals();
    }
    input.reportDue = false;
    column = input.report.column;
    row = input.report.row;
    return result;
}

void pushExtendedKeyFirst(uint8_t scanCode) {
    if (input.count + 2 <= KeyQueueCapacity) {
        input.head = (input.head + KeyQueueCapacity - 2) % KeyQueueCapacity;
        input.queue[input.head] = keys::Extended;
        input.queue[(input.head + 1) % KeyQueueCapacity] = scanCode;
        input.count += 2;
    }
}

}  // namespace posixkeys

namespace console {

// The screen is brought up to date only where the program may wait: keys
// already decoded are handled first, and the rest of a key never waits.
// Before the terminal has told where the drawing starts, keys wait for that.
uint8_t nextKeyByte() {
    // While keys are queued, output waits and shows what they all did at once.
    if (posixkeys::input.count == 0 || posixscreen::startPending()) {
        posixscreen::flushOutput();
        posixscreen::awaitStart();
    }
    (void)posixkeys::awaitKey(posixtiming::NoDeadline);
    return posixkeys::popKeyByte();
}

bool keyWaiting() {
    posixterminal::beginRawMode();
    posixkeys::handleSignals();
    posixkeys::KeyInput& input = posixkeys::input;
    if (input.count == 0 && posixterminal::descriptor() >= 0) {
        (void)posixkeys::waitForInput(posixkeys::NoWait);
        posixkeys::handleSignals();
        posixkeys::decodeInput(false);
        if (input.count == 0 && input.rawCount > 0 &&
            posixtiming::now() >= posixtiming::after(input.rawArrival, posixkeys::EscapeWaitMs)) {
            posixkeys::decodeInput(true);
        }
    }
    return input.count > 0;
}

bool keyWithin(uint32_t milliseconds) {
    posixscreen::flushOutput();
    return posixkeys::awaitKey(posixtiming::after(posixtiming::now(), milliseconds));
}

void discardTypeAhead() {
    posixterminal::beginRawMode();
    posixkeys::handleSignals();
    if (posixterminal::descriptor() >= 0) {
        for (int32_t reads = 0; reads < posixkeys::DiscardReadsAtMost &&
                                posixkeys::waitForInput(posixkeys::NoWait) == posixkeys::WaitResult::Input;
             ++reads) {
            posixkeys::forget();
        }
        posixkeys::handleSignals();
    }
    posixkeys::forget();
    if (posixoutput::givenUp()) {
        posixkeys::pushKeyByte(keys::CtrlC);  // the Ctrl+C that gave the output up ends the run
    }
    posixscreen::flushOutput();
}

bool keyboardPresent() { return posixterminal::descriptor() >= 0; }

void endWithoutKeyboard(uint8_t exitCode) { posixkeys::noTerminal(exitCode); }

}  // namespace console
