// Time on the POSIX console: a monotonic clock, so that no change of the
// time of day (a DST change, an NTP step, a user's `date`) moves a wait, and
// the time left to a deadline, to the nanosecond, for ppoll.
#pragma once

#include <time.h>

#include <cstdint>

namespace posixtiming {

using Nanoseconds = int64_t;

constexpr Nanoseconds NoDeadline = -1;
constexpr Nanoseconds PerMillisecond = 1000000;

inline Nanoseconds now() {
    timespec reading{};
    clock_gettime(CLOCK_MONOTONIC, &reading);
    constexpr Nanoseconds PerSecond = 1000000000;
    return static_cast<Nanoseconds>(reading.tv_sec) * PerSecond + reading.tv_nsec;
}

inline Nanoseconds after(Nanoseconds from, int64_t milliseconds) { return from + milliseconds * PerMillisecond; }

// The time from `from` to `deadline`: NoDeadline for none, 0 when it has
// passed.
inline Nanoseconds timeLeft(Nanoseconds deadline, Nanoseconds from) {
    if (deadline == NoDeadline) {
        return NoDeadline;
    }
    return deadline <= from ? 0 : deadline - from;
}

inline timespec asTimespec(Nanoseconds span) {
    constexpr Nanoseconds PerSecond = 1000000000;
    timespec result{};
    if (span > 0) {
        result.tv_sec = static_cast<time_t>(span / PerSecond);
        result.tv_nsec = static_cast<long>(span % PerSecond);
    }
    return result;
}

}  // namespace posixtiming
