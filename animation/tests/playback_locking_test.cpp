// Which animation calls hold the scene manager's mutex: a start, a stop and a pass never
// interleave; posing and reading take no lock.

#include "support/ShapesFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

namespace velkari::testing {
namespace {

using namespace std::chrono_literals;

class PlaybackLocking : public ShapesFixture {
protected:
    // Runs `call` on another thread while this one holds the mutex; true when it was still
    // waiting when the wait ran out.
    bool waitsForTheMutex(const std::function<void()>& call, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> held(access().mutex());
        StdoutCapture quiet;
        auto done = std::async(std::launch::async, call);
        const bool waiting = done.wait_for(wait) == std::future_status::timeout;
        held.unlock();
        done.get();
        return waiting;
    }
};

TEST_F(PlaybackLocking, StartStopAndUpdateHoldTheMutex) {
    EXPECT_TRUE(waitsForTheMutex([&] { manager->playAnimation(playedId, kConeHop, true, false, false, 0.0f); }, 100ms));
    EXPECT_EQ(componentOf(played).activeGltf.size(), 1u);
    EXPECT_TRUE(waitsForTheMutex([&] { manager->updateAnimations(); }, 100ms));
    EXPECT_TRUE(waitsForTheMutex([&] { manager->stopAnimation(playedId, kConeHop); }, 100ms));
    EXPECT_TRUE(componentOf(played).activeGltf.empty());
    // Failures too: the lock comes before any test.
    EXPECT_TRUE(waitsForTheMutex([&] { manager->playAnimation(playedId, -1, false, false, false, 0.0f); }, 100ms));
    EXPECT_TRUE(waitsForTheMutex([&] { manager->stopAnimation(0, 0); }, 100ms));
}

TEST_F(PlaybackLocking, PosingAndReadingTakeNoLock) {
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"setAnimationFrame", [&] { manager->setAnimationFrame(playedId, kBoneBend, 30); }},
            {"getAnimationDuration", [&] { manager->getAnimationDuration(playedId, kBoneBend); }},
            {"getAnimationNames", [&] { manager->getAnimationNames(assetId); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_FALSE(waitsForTheMutex(call, 5s)) << name;
    }
}

} // namespace
} // namespace velkari::testing
