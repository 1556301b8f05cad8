#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <mutex>

namespace velkari::testing {

// Runs `call` on another thread while this one holds `mutex`, and tells whether the call was still
// waiting when `wait` ran out. A call that takes no lock finishes well inside a long wait.
inline bool waitsForMutex(std::mutex& mutex, const std::function<void()>& call,
        std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> held(mutex);
    auto done = std::async(std::launch::async, call);
    const bool waiting = done.wait_for(wait) == std::future_status::timeout;
    held.unlock();
    done.get();
    return waiting;
}

} // namespace velkari::testing
