// Screen output, between the POSIX console files: standard output through
// its buffer, and the cursor followed on the screen while the program draws
// there. POSIX files only.
#pragma once

namespace posixscreen {

// Reads the screen's size from the terminal (or from standard output).
void readSize();

// Puts out what the program has written so far, as far as it fits now; the
// rest is written while the console waits, as room comes.
void flushOutput();

// Writes out everything the program has written, waiting for it while
// reading keys (Ctrl+C gives it up): before the run ends, before a stop, and
// before the output file, whose lines must come after it when it is the
// terminal or standard output itself. Paste marking is switched off with it.
void finishOutput();

// Whether writes are followed on the screen (the program draws there).
bool following();

// Whether the drawing's start is still to be told by the terminal.
bool startPending();

// Before the first key of a drawing: waits for the terminal to tell where
// the drawing starts, within the query's time, keeping the keys typed
// meanwhile; Ctrl+C does not wait.
void awaitStart();

// The screen changed size: the followed cursor is held to it. Tells whether
// a program draws on the screen, which then hears of it.
bool takeNewSize();

// A program that draws on the screen, stopped while it waits for a key,
// leaves the cursor on a row of its own, so that the shell's report of the
// stop does not land inside its line.
void leaveForStop();

// Back from a stop (ours when `stoppedHere`, or a SIGSTOP) while following:
// what was drawn may be written over or scrolled away, and the cursor stands
// at a row start that is guessed as the bottom row. The program is to hear
// of it and draw again.
void takeBack(bool stoppedHere);

}  // namespace posixscreen
