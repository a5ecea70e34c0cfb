#include "stopwatch.hpp"

#include "console.hpp"

namespace stopwatch {
namespace {

constexpr uint32_t Longest = 0xFFFFFFFFU;

// One clock reading, added up into the watch. The clock wraps around, so the
// difference is taken modulo 2^32; the sum stops at the longest count rather
// than wrapping.
void addUpReading(Stopwatch& watch) {
    const uint32_t now = console::clockMilliseconds();
    if (watch.running) {
        const uint32_t difference = now - watch.lastReading;
        watch.elapsed = difference > Longest - watch.elapsed ? Longest : watch.elapsed + difference;
    }
    watch.lastReading = now;
}

}  // namespace

void start(Stopwatch& watch, uint32_t limitMilliseconds) {
    watch.limit = limitMilliseconds;
    reset(watch);
    watch.running = true;
}

void reset(Stopwatch& watch) {
    watch.lastReading = console::clockMilliseconds();
    watch.elapsed = 0;
}

void update(Stopwatch& watch) {
    addUpReading(watch);
    watch.running = true;
}

bool expired(Stopwatch& watch) {
    addUpReading(watch);
    return watch.elapsed >= watch.limit;
}

uint32_t millisecondsLeft(const Stopwatch& watch) {
    return watch.elapsed >= watch.limit ? 0 : watch.limit - watch.elapsed;
}

}  // namespace stopwatch
