#pragma once

#include "AnimationClock.h"

#include <chrono>

namespace velkari::testing {

// Supplies the animation clock for one test: time stands still until the test moves it, so
// elapsed times are exact and nothing sleeps.
class TestClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    TestClock() noexcept {
        sNow = TimePoint(std::chrono::seconds(1000));
        setAnimationClockForTesting(&read);
    }
    ~TestClock() { setAnimationClockForTesting(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    static TimePoint now() noexcept { return sNow; }
    static void advance(std::chrono::nanoseconds step) noexcept { sNow += step; }
    static void set(TimePoint t) noexcept { sNow = t; }
    // Moves to a moment measured from a start time, in (fractional) milliseconds.
    static void at(TimePoint start, double ms) noexcept {
        sNow = start + std::chrono::nanoseconds(static_cast<int64_t>(ms * 1e6 + 0.5));
    }

private:
    static TimePoint read() { return sNow; }
    static inline TimePoint sNow{};
};

} // namespace velkari::testing
