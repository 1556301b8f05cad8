#pragma once

#include <chrono>

namespace velkari {

// What every playing entry shares: when it started, whether it loops, and its length.
struct AnimationStatus {
    std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::time_point::max();
    bool loop = false;
    bool reverse = false; // stored as asked; every entry plays forwards
    float durationSecs = 0.0f;
};

} // namespace velkari
