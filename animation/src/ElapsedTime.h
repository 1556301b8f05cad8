#pragma once

#include <chrono>
#include <cstdint>

namespace velkari {

// Seconds from start to now in whole milliseconds: the nanosecond difference truncated toward
// zero to milliseconds, then divided in float. Poses depend on the clock reading alone, never on
// how often a pass runs.
inline float elapsedSecs(std::chrono::steady_clock::time_point now,
        std::chrono::steady_clock::time_point start) noexcept {
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
    const int64_t ms = ns / 1000000;
    return static_cast<float>(ms) / 1000.0f;
}

} // namespace velkari
