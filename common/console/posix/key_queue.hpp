// The key input's state and the pieces its files share: the raw bytes read
// from the terminal, the key queue the decoder fills, and the waits. POSIX
// files of the key input only.
#pragma once

#include <cstdint>

#include "key_decoder.hpp"
#include "timing.hpp"

namespace posixkeys {


constexpr posixtiming::Nanoseconds NoWait = 0;
constexpr int EscapeWaitMs = 50;       // tells a lone Esc from a sequence
constexpr int DiscardReadsAtMost = 64; // a flood of type-ahead cannot hold up the prompt
constexpr int32_t RawCapacity = 4096;  // what a terminal's input queue gives in one read
constexpr int32_t KeyQueueCapacity = 2 * RawCapacity + 8;
// While keys are queued, the input that came meanwhile is looked at every
// few milliseconds (the clock read after every so many key bytes), so that a
// Ctrl+C behind a flood of input is found early. One with more key bytes
// than BreakWaitsForKeyBytes ahead of it acts at once.
constexpr int LookAheadMs = 2;
constexpr int32_t LookAheadClockKeyBytes = 64;
constexpr int32_t BreakWaitsForKeyBytes = 256;

struct CursorReport {
    bool arrived;
    int32_t column;
    int32_t row;
};

struct KeyInput {
    uint8_t raw[RawCapacity];
    int32_t rawCount;
    posixtiming::Nanoseconds rawArrival;  // when the latest raw bytes came
    uint8_t queue[KeyQueueCapacity];
    int32_t head;
    int32_t count;
    bool scanCodeOwed;  // the byte at the head is the scan code of a key half taken
    int32_t keyBytesSinceLook;
    posixtiming::Nanoseconds nextLookAhead;
    keydecoder::State decoding;
    bool reportDue;       // the program waits for the answer to the cursor query
    CursorReport report;  // that answer, while it is due
    // The terminal owes the answer to the query until it comes or, at the
    // latest, until the query's time is up.
    bool reportOwed;
    posixtiming::Nanoseconds reportOwedUntil;
    bool awaitingOwedReport;  // a way out taken meanwhile (a hang-up) waits no more
};

extern KeyInput input;

void pushKeyByte(uint8_t byte);

// The keys the program has not taken yet are lost, but for the scan code of
// an extended key half taken.
void dropQueuedKeys();

enum class WaitResult { Input, TimedOut, Interrupted };

// Waits for terminal input (or a signal) and appends what arrived to the raw
// input; output still owed is written meanwhile.
WaitResult waitForInput(posixtiming::Nanoseconds timeout);

// Turns raw bytes into key bytes while there is room for them.
void decodeInput(bool inputComplete);

// Ctrl+C while output is still owed gives the output and the keys before it up.
void breakOwedOutput();

// A Ctrl+C behind a flood of input acts at once.
void takeBreakAtOnce();

// Now and then, while keys are queued, a look at new input for a Ctrl+C.
void lookAhead();

}  // namespace posixkeys
