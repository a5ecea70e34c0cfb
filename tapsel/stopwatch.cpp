#include "stopwatch.hpp"

#include "console.hpp"

namespace stopwatch {
namespace {

constexpr int32_t SecondsPerHour = 3600;
constexpr int32_t SecondsPerMinute = 60;
constexpr float HundredthsPerSecond = 100.0F;

// The latest clock reading. volatile keeps it a true 32-bit float on machines
// whose floating-point unit computes with more precision.
volatile float latestReading;

// One clock reading, added up into the watch. A reading below the last one is
// the step across midnight: the day's seconds are added back, so the time
// that really passed is counted.
void addUpReading(Stopwatch& watch) {
    latestReading = secondsSinceMidnight();
    const float now = latestReading;
    if (watch.running) {
        float difference = now - watch.lastReading;
        if (difference < 0.0F) {
            difference += SecondsPerDay;
        }
        volatile float sum = watch.elapsed + difference;
        watch.elapsed = sum;
    }
    watch.lastReading = now;
}

}  // namespace

float secondsSinceMidnight() {
    const console::TimeOfDay time = console::timeOfDay();
    const int32_t whole = time.hours * SecondsPerHour + time.minutes * SecondsPerMinute + time.seconds;
    volatile float reading = static_cast<float>(whole) + static_cast<float>(time.hundredths) / HundredthsPerSecond;
    return reading;
}

void start(Stopwatch& watch, float limit) {
    watch.limit = limit;
    reset(watch);
    watch.running = true;
}

void reset(Stopwatch& watch) {
    watch.lastReading = secondsSinceMidnight();
    watch.elapsed = 0.0F;
}

void update(Stopwatch& watch) {
    addUpReading(watch);
    watch.running = true;
}

bool expired(Stopwatch& watch) {
    addUpReading(watch);
    return watch.elapsed >= watch.limit;
}

}  // namespace stopwatch
