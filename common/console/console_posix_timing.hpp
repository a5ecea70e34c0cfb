// Time on the POSIX console: a monotonic clock, so that no change of the
// time of day (a DST change, an NTP step, a user's `date`) moves a wait, and
// the rounding of a deadline into a poll timeout.
#pragma once

#include <time.h>

#include <cstdint>

namespace posixtiming {

using Nanoseconds = int64_t;

constexpr Nanoseconds NoDeadline = -1;
constexpr Nanoseconds PerMillisecond = 1000000;
constexpr int PollForever = -1;

inline Nanoseconds now() {
    timespec reading{};
    clock_gettime(CLOCK_MONOTONIC, &reading);
    constexpr Nanoseconds PerSecond = 1000000000;
    return static_cast<Nanoseconds>(reading.tv_sec) * PerSecond + reading.tv_nsec;
}

inline Nanoseconds after(Nanoseconds from, int64_t milliseconds) { return from + milliseconds * PerMillisecond; }

// Milliseconds from `from` to `deadline`, rounded up, so that a wait never
// ends before its deadline (and then has to be made again).
inline int pollTimeout(Nanoseconds deadline, Nanoseconds from) {
    if (deadline == NoDeadline) {
        return PollForever;
    }
    if (deadline <= from) {
        return 0;
    }
    const Nanoseconds milliseconds = (deadline - from + PerMillisecond - 1) / PerMillisecond;
    constexpr Nanoseconds Longest = 1 << 30;
    return static_cast<int>(milliseconds > Longest ? Longest : milliseconds);
}

}  // namespace posixtiming
