// Times the key wait on the console's wait clock: adds up the milliseconds
// between successive clock readings and tells when a limit is reached.
#pragma once

#include <cstdint>

constexpr uint32_t MillisecondsPerSecond = 1000;

struct Stopwatch {
    bool running;
    uint32_t limit;        // milliseconds
    uint32_t elapsed;      // milliseconds added up so far
    uint32_t lastReading;  // the clock at the latest reading
};

namespace stopwatch {

void start(Stopwatch& watch, uint32_t limitMilliseconds);
void reset(Stopwatch& watch);
void update(Stopwatch& watch);
bool expired(Stopwatch& watch);

// What is left of the limit as of the latest reading; 0 once it is reached.
uint32_t millisecondsLeft(const Stopwatch& watch);

}  // namespace stopwatch
