// Eight threads making only the scene manager's locked calls on loaded models at once. Run under
// ThreadSanitizer, which fails the test on any data race; loading before the threads start and
// tearing down after they join keep the unlocked calls out of it.
#include "AnimationComponentManager.h"
#include "SceneManager.h"

#include "support/SceneFixture.h"

#include <filament/TransformManager.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace velkari::testing {
namespace {

using filament::math::mat4f;

constexpr int kThreads = 8;
constexpr int kIterations = 2000;
constexpr int kInstances = 3;

std::atomic<int> collisionCalls{0};
void countCollision(EntityId, EntityId) { collisionCalls.fetch_add(1, std::memory_order_relaxed); }

const char* const kCylinder[] = {"Cylinder"};

class LockedCallsStress : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        const std::string path = std::string(VELKARI_EXAMPLE_DIR) + "/assets/shapes/shapes.glb";
        VELKARI_REQUIRE_FILE(path);
        for (EntityId& asset : assets) {
            asset = quietLoadGlb(path, kInstances);
            ASSERT_NE(asset, 0);
        }
        for (int a = 0; a < 2; a++) {
            manager->getInstances(assets[a], &instances[a * kInstances]);
        }
        for (int i = 0; i < 8; i++) {
            morphWeights[i] = 0.125f * float(i);
            morphTargets[i] = i;
        }
        for (int f = 0; f < 4; f++) {
            mat4f frame = mat4f::rotation(0.1f * float(f), filament::math::float3{0, 0, 1});
            std::copy(&frame[0][0], &frame[0][0] + 16, &boneFrames[size_t(f) * 16]);
        }
    }

    // One step of thread `t` at iteration `i`: every locked call comes round for every id, each
    // thread starting at a different call.
    void step(int t, int i) {
        const int round = i / 16;
        const EntityId id = (round % 7 == 6) ? assets[(t + round) % 2] : instances[(t + round) % 6];
        const float s = 0.01f * float((t + i) % 5);
        switch ((t + i) % 16) {
        case 0: manager->queuePositionUpdate(id, s, 0.0f, -s, true); break;
        case 1: manager->queueRotationUpdate(id, 0.0f, 0.0f, std::sin(s), 0.0f, std::cos(s), true); break;
        case 2: manager->updateTransforms(); break;
        case 3: manager->playAnimation(id, i % 4, i % 3 == 0, false, i % 2 == 0, 0.05f); break;
        case 4: manager->stopAnimation(id, (i + 1) % 4); break;
        case 5: manager->updateAnimations(); break;
        case 6: manager->setPosition(id, s, 0.0f, s); break;
        case 7: manager->setRotation(id, 0.0f, 0.0f, 0.0f, std::sin(s), std::cos(s)); break;
        case 8: manager->setScale(id, 1.0f + s); break;
        case 9: manager->addCollisionComponent(id, &countCollision, i % 2 == 0); break;
        case 10:
            manager->setMorphAnimationBuffer(id, (i % 2) ? "Cone" : "Cube", morphWeights,
                    morphTargets, (i % 2) ? 8 : 2, 1, 5.0f);
            break;
        case 11:
            manager->addBoneAnimation(id, boneFrames, 4, "Bone", kCylinder, 1, 3.0f, i % 2 == 0);
            break;
        case 12: manager->resetBones(id); break;
        case 13: manager->setBoneTransform(id, "Cylinder", 0, "Root", mat4f{}); break;
        case 14: manager->setBoneTransform(id, "Cylinder", 0, "Bone", mat4f::translation(
                filament::math::float3{0, s, 0})); break;
        default: manager->findChildEntityByName(id, "Cone"); break;
        }
    }

    EntityId assets[2] = {};
    // The instance that goes halfway through.
    EntityId removed() const { return instances[2 * kInstances - 1]; }
    EntityId instances[2 * kInstances] = {};
    float morphWeights[8] = {};
    int32_t morphTargets[8] = {};
    float boneFrames[4 * 16] = {};
};

TEST_F(LockedCallsStress, EightThreadsOfLockedCallsOnLoadedModels) {
    collisionCalls = 0;
    std::atomic<int> steps{0};
    std::atomic<bool> go{false};
    {
        StdoutCapture quiet; // the failed lookups of asset ids log their lines
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; t++) {
            threads.emplace_back([this, t, &steps, &go] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < kIterations; i++) {
                    if (t == 0 && i == kIterations / 2) {
                        // Halfway, one instance goes; the others keep naming it and miss.
                        manager->remove(removed());
                    }
                    step(t, i);
                    steps.fetch_add(1, std::memory_order_relaxed);
                }
            });
        }
        go = true;
        for (std::thread& thread : threads) thread.join();
        manager->updateTransforms();
        manager->updateAnimations();
    }

    EXPECT_EQ(steps.load(), kThreads * kIterations);
    // Instances of one asset overlap, so the queued moves met registered boxes.
    EXPECT_GT(collisionCalls.load(), 0);
    EXPECT_TRUE(access().pendingTransforms().empty());
    EXPECT_EQ(access().instancesById().size(), size_t(2 * kInstances - 1));
    EXPECT_EQ(access().instancesById().count(removed()), 0u);
    EXPECT_EQ(access().assetsById().size(), 2u);
    EXPECT_EQ(access().animationManager().getComponentCount(), size_t(2 * kInstances - 1));
    // Every instance registered its box, and the removed one lost it.
    EXPECT_EQ(access().collisionManager().getComponentCount(), size_t(2 * kInstances - 1));

    // Every root ended with a finite transform: no update was torn by another thread's.
    auto& tm = engine->getTransformManager();
    for (EntityId id : instances) {
        if (id == removed()) continue;
        const mat4f m = tm.getTransform(tm.getInstance(utils::Entity::import(id)));
        for (int c = 0; c < 4; c++) {
            for (int r = 0; r < 4; r++) {
                EXPECT_TRUE(std::isfinite(m[c][r])) << "instance " << id;
            }
        }
    }
}

} // namespace
} // namespace velkari::testing
