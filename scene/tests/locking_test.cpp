/*
 * Records which scene manager calls take its mutex and which do not, by running each on a second
 * thread while the test thread holds that mutex. A call that is still unfinished when the wait
 * ends counts as locking; one that finishes counts as lock-free. The calls of a list share one
 * manager and run in order, so each starts from the state the earlier ones left. The last test
 * drops the held mutex and lets several threads remove and create instances together.
 */
#include "SceneManager.h"

#include "support/GlbBuilder.h"
#include "support/SceneFixture.h"

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace velkari::testing {
namespace {

using namespace std::chrono_literals;

// The child gives lookups by name something to find below the root.
const char* kTwoNodes = R"({
  "asset": {"version": "2.0"},
  "scene": 0, "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "Body", "children": [1]}, {"name": "Arm"}]
})";

class Locking : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // Kept as a member because a test loads the same bytes again later.
        glb = makeGlb(kTwoNodes);
        StdoutCapture quiet;
        // The three instances match the size of `ids`, which getInstances fills without knowing
        // its length.
        assetId = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 3);
        quiet.stopText();
        ASSERT_NE(assetId, 0);
        manager->getInstances(assetId, ids);
    }

    // Runs `call` on another thread while this one holds the scene manager's mutex, and tells
    // whether the call was still waiting when the wait ran out.
    bool waitsForTheMutex(const std::function<void()>& call, std::chrono::milliseconds wait) {
        // Taken before the thread starts; otherwise the call could lock and finish first and seem
        // not to wait.
        std::unique_lock<std::mutex> held(access().mutex());
        StdoutCapture quiet;
        // The async policy forces a real thread. A deferred call would never report a timeout and
        // would run on this thread inside get().
        auto done = std::async(std::launch::async, call);
        const bool waiting = done.wait_for(wait) == std::future_status::timeout;
        // Must come before get(), or a call blocked on the mutex would never finish and both
        // threads would hang.
        held.unlock();
        done.get();
        return waiting;
    }

    std::string glb;
    EntityId assetId = 0;
    EntityId ids[3] = {};
};

TEST_F(Locking, CreateInstanceAndRemoveHoldTheMutex) {
    EXPECT_TRUE(waitsForTheMutex([&] { manager->createInstance(assetId); }, 100ms));
    EXPECT_TRUE(waitsForTheMutex([&] { manager->remove(ids[0]); }, 100ms));
    EXPECT_TRUE(waitsForTheMutex([&] { manager->remove(0); }, 100ms)); // the miss too
    // Confirms that the blocked removal did its work once the mutex was released.
    EXPECT_EQ(access().instancesById().count(ids[0]), 0u);
}

TEST_F(Locking, LoadsLookupsAndDestroyAllTakeNoLock) {
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"loadGlbFromBuffer", [&] { manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 2); }},
            {"loadGlb", [&] { manager->loadGlb("missing.glb", 1); }},
            {"loadGltf", [&] { manager->loadGltf("missing.gltf", "."); }},
            {"getInstanceCount", [&] { manager->getInstanceCount(assetId); }},
            {"getInstances", [&] { EntityId out[3]; manager->getInstances(assetId, out); }},
            {"resolveInstance", [&] { manager->resolveInstance(ids[1]); }},
            {"addAnimatableComponent", [&] { manager->addAnimatableComponent(ids[1]); }},
            {"destroyAll", [&] { manager->destroyAll(); }},
    };
    for (const auto& [name, call] : calls) {
        // The 5s is only an upper limit, as the wait ends when the call returns. destroyAll stands
        // last because it takes away the asset and instances the other entries use.
        EXPECT_FALSE(waitsForTheMutex(call, 5s)) << name;
    }
}

TEST_F(Locking, TransformQueueAndCollisionCallsHoldTheMutex) {
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"findChildEntityByName", [&] { manager->findChildEntityByName(ids[0], "Arm"); }},
            {"setScale", [&] { manager->setScale(ids[0], 2); }},
            {"setPosition", [&] { manager->setPosition(ids[0], 1, 2, 3); }},
            {"setRotation", [&] { manager->setRotation(ids[0], 0, 0, 0, 0, 1); }},
            {"setScale of id 0", [&] { manager->setScale(0, 2); }},
            {"queuePositionUpdate", [&] { manager->queuePositionUpdate(ids[0], 1, 0, 0, true); }},
            {"queueRotationUpdate", [&] { manager->queueRotationUpdate(ids[0], 0, 0, 0, 0, 1, true); }},
            {"updateTransforms", [&] { manager->updateTransforms(); }},
            {"addCollisionComponent", [&] { manager->addCollisionComponent(ids[0], nullptr, true); }},
    };
    for (const auto& [name, call] : calls) {
        // A locking call uses up its whole wait, so the limit is short: nine entries take about
        // 0.9 seconds.
        EXPECT_TRUE(waitsForTheMutex(call, 100ms)) << name;
    }
}

TEST_F(Locking, VisibilityQueriesParentingFittingAndTestsTakeNoLock) {
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"hide", [&] { manager->hide(ids[0], nullptr); }},
            {"reveal", [&] { manager->reveal(ids[0], "Arm"); }},
            {"setMaterialColor", [&] { manager->setMaterialColor(ids[0], "Arm", 0, 1, 1, 1, 1); }},
            {"loadTexture", [&] { manager->loadTexture(ids[0], "x.png", 0); }},
            {"getCameraEntities", [&] { manager->getCameraEntities(ids[0]); }},
            {"getLightEntityCount", [&] { manager->getLightEntityCount(ids[0]); }},
            {"getNameForEntity", [&] { manager->getNameForEntity(ids[0]); }},
            {"getEntityCount", [&] { manager->getEntityCount(ids[0], true); }},
            {"getEntityNameAt", [&] { manager->getEntityNameAt(ids[0], 0, false); }},
            {"setParent", [&] { manager->setParent(ids[1], ids[0]); }},
            {"transformToUnitCube", [&] { manager->transformToUnitCube(ids[2]); }},
            {"testCollisions", [&] { manager->testCollisions(ids[2]); }},
    };
    for (const auto& [name, call] : calls) {
        // The same long limit as for the other lock-free calls, so a slow machine is not mistaken
        // for a held lock.
        EXPECT_FALSE(waitsForTheMutex(call, 5s)) << name;
    }
}

TEST_F(Locking, RemovalsFromSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    StdoutCapture quiet;
    for (EntityId id : ids) {
        // The id is captured by value, since the loop variable is gone before the thread may read
        // it.
        threads.emplace_back([this, id] {
            manager->remove(id);
            manager->createInstance(assetId);
            manager->remove(id); // a miss now
        });
    }
    // All threads are joined first, because the checks below read the maps without the mutex.
    for (std::thread& t : threads) t.join();
    quiet.stopText();
    // Each thread removed its own id, and createInstance left no new entry in this map.
    EXPECT_TRUE(access().instancesById().empty());
    EXPECT_EQ(access().assetsById().size(), 1u);
    EXPECT_EQ(manager->getInstanceCount(assetId), 3);
}

} // namespace
} // namespace velkari::testing
