// The POSIX console's signals: which ones it catches and what each asks for.
// The handler only records the signal and wakes the key wait through a pipe;
// the console acts on it in its normal flow. Only a fault the process caused
// itself (or an abort it raised), after which the flow cannot go on, is
// cleaned up in the handler, through posixprocess::restoreAndRemove.
#pragma once

namespace posixsignals {

// Catches every signal whose default action ends the process, except those
// ignored when the process started; SIGPIPE is ignored, so that a write to a
// closed pipe fails instead. Also the stop, continue and resize signals.
// Runs first thing in main.
void install();

// The descriptor that becomes readable when a signal arrived.
int wakeDescriptor();
void drainWake();

// A signal that ends the process (0 when none): SIGINT is kept apart, as the
// break the system noticed.
int endingSignal();
bool interrupted();

// Job control and the screen size; each is cleared by being taken.
bool takeStop();
bool takeContinue();
bool takeResize();

// Stops the process by SIGTSTP's default action until it is continued.
void stopHere();

// Ends the process by `number`'s default action (the parent sees the real
// cause); _exit(exitCode) when that action does not end it.
[[noreturn]] void endBy(int number, int exitCode);

}  // namespace posixsignals
