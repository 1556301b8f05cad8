/*
 * Keeps one process-wide clock pointer in an atomic; animationNow calls it when set and reads the
 * steady clock when it is null.
 */
#include "AnimationClock.h"

#include <atomic>

namespace velkari {

namespace {
std::atomic<AnimationClockFn> gClock{nullptr};
} // namespace

std::chrono::steady_clock::time_point animationNow() noexcept {
    AnimationClockFn clock = gClock.load(std::memory_order_relaxed);
    return clock ? clock() : std::chrono::steady_clock::now();
}

void setAnimationClockForTesting(AnimationClockFn clock) noexcept {
    gClock.store(clock, std::memory_order_relaxed);
}

} // namespace velkari
