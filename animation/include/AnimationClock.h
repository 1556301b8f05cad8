#pragma once

#include <chrono>

namespace velkari {

using AnimationClockFn = std::chrono::steady_clock::time_point (*)();

// Every steady-clock reading of the animation code goes through here, so tests can drive time.
std::chrono::steady_clock::time_point animationNow() noexcept;

// Test-only: replaces the clock; null restores std::chrono::steady_clock::now.
void setAnimationClockForTesting(AnimationClockFn clock) noexcept;

} // namespace velkari
