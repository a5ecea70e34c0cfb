// Times the key wait from the time of day: adds up the seconds between
// successive clock readings and tells when a limit is reached.
#pragma once

#include <cstdint>

constexpr float SecondsPerDay = 86400.0F;

struct Stopwatch {
    bool running;
    float limit;
    float elapsed;
    float lastReading;
};

namespace stopwatch {

// Seconds since midnight, to the hundredth, from one clock reading.
float secondsSinceMidnight();

void start(Stopwatch& watch, float limit);
void reset(Stopwatch& watch);
void update(Stopwatch& watch);
bool expired(Stopwatch& watch);

}  // namespace stopwatch
