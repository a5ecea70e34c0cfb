// The terminal's mode, between the POSIX console files: raw input while the
// program reads keys or draws, the user's own mode back on every way out.
// POSIX files only.
#pragma once

namespace posixterminal {

// Opens the controlling terminal, if there is one. Runs once, at start-up.
void open();

// Saves the terminal's mode and readies raw mode for the first key wait or
// drawing; a terminal whose mode cannot be read is no keyboard. Tells
// whether there is one.
bool setUp();

// The controlling terminal, or -1 when there is no keyboard.
int descriptor();

// Whether standard output is the controlling terminal itself.
bool standardOutputIsTerminal();

// Whether the terminal is in raw mode now.
bool raw();

// Whether the terminal driver sends a carriage return with each line feed
// (output processing, as the user has it, with ONLCR).
bool lineFeedReturns();

// Raw mode from here on, the first time only; a terminal whose mode cannot
// be set is closed and is no keyboard from then on.
void beginRawMode();

// Back from a stop: raw mode again, where it had begun before. Tells whether
// it had.
bool resumeRawMode();

// Paste marking off, queued after the output, for a way out that waits for
// its output first.
void endPasteMarking();

// The user's own mode back, without waiting for output to drain (paste
// marking, still on, is switched off if the terminal takes that now). Only
// calls that are safe inside a signal handler.
void restore();

}  // namespace posixterminal
