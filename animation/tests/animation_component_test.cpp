/*
 * The tests load small glTF scenes from memory, or a model from disk, and then read the animation
 * component held for an instance's root entity. They check what adding a component captures from
 * the scene, what a second add discards, and how a removal rearranges the component slots. Loading
 * already attaches the component, so the test that needs an instance without one removes it first.
 * The last test stands apart: it swaps the animation clock for a fixed one and then hands the real
 * clock back.
 */
#include "AnimationClock.h"
#include "AnimationComponentManager.h"
#include "SceneManager.h"

#include "support/GlbBuilder.h"
#include "support/SceneFixture.h"

#include <filament/TransformManager.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkari::testing {
namespace {

using Lines = std::vector<std::string>;
using filament::gltfio::FilamentAsset;
using filament::gltfio::FilamentInstance;
using filament::math::mat4f;

// Two skins over nodes with distinct translations; no meshes are needed for joints.
const char* kTwoSkins = R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "Hips", "children": [1, 2, 3], "translation": [0, 1, 0]},
            {"name": "Spine", "translation": [0, 2, 0]},
            {"name": "Head", "translation": [0, 3, 0]},
            {"name": "Tail", "translation": [0, 4, 0]}],
  "skins": [{"joints": [2, 0, 1]}, {"joints": [3]}]
})";

const char* kNoSkin = R"({
  "asset": {"version": "2.0"},
  "scene": 0, "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "Only"}]
})";

class AnimationComponents : public SceneFixture {
protected:
    // The GLB bytes live only until this returns, and the capture keeps the loader's output off
    // the console for the same span. A result of 0 means the load failed, which callers assert on
    // before using the id.
    EntityId loadJson(const char* json, int32_t numInstances = 1) {
        const std::string glb = makeGlb(json);
        StdoutCapture quiet;
        return manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), numInstances);
    }

    // The lookup uses at(), so an id that was not loaded fails loudly instead of adding an empty
    // entry.
    FilamentInstance* firstInstance(EntityId assetId) {
        return access().assetsById().at(assetId)->getInstance();
    }

    // The reference points into the manager's own storage. Adding or removing a component can move
    // or replace what it refers to, so fetch it again after such a call.
    AnimationComponent& componentOf(FilamentInstance* instance) {
        AnimationComponentManager& m = access().animationManager();
        return m.elementAt<0>(m.getInstance(instance->getRoot()));
    }
};

TEST_F(AnimationComponents, RestPoseIsSkinZerosLocalTransformsInJointOrder) {
    const EntityId assetId = loadJson(kTwoSkins);
    ASSERT_NE(assetId, 0);
    FilamentInstance* instance = firstInstance(assetId);
    ASSERT_EQ(instance->getJointCountAt(0), 3u);
    const AnimationComponent& component = componentOf(instance);
    EXPECT_EQ(component.instance, instance);
    ASSERT_EQ(component.restLocalTransforms.size(), 3u);
    // Joint order of skin 0 is Head, Hips, Spine: y = 3, 1, 2. Skin 1's Tail is not captured.
    EXPECT_FLOAT_EQ(component.restLocalTransforms[0][3].y, 3.0f);
    EXPECT_FLOAT_EQ(component.restLocalTransforms[1][3].y, 1.0f);
    EXPECT_FLOAT_EQ(component.restLocalTransforms[2][3].y, 2.0f);
    // A newly added component has no animation queued and its fade index at -1.
    EXPECT_EQ(component.fadeFromIndex, -1);
    EXPECT_TRUE(component.activeGltf.empty());
}

TEST_F(AnimationComponents, InstanceWithoutSkinHasNoRestPose) {
    const EntityId assetId = loadJson(kNoSkin);
    ASSERT_NE(assetId, 0);
    // The component exists even without a skin; only its list of rest transforms stays empty.
    EXPECT_TRUE(componentOf(firstInstance(assetId)).restLocalTransforms.empty());
}

TEST_F(AnimationComponents, RealSkinnedModel) {
    const std::string path = modelPath("valid/CesiumMan/CesiumMan.glb");
    VELKARI_REQUIRE_FILE(path);
    const EntityId assetId = quietLoadGlb(path, 2);
    ASSERT_NE(assetId, 0);
    filament::TransformManager& tm = engine->getTransformManager();
    // Both instances are checked, since each has its own joints and its own component.
    for (size_t j = 0; j < 2; j++) {
        FilamentInstance* instance = access().assetsById().at(assetId)->getAssetInstances()[j];
        const AnimationComponent& component = componentOf(instance);
        ASSERT_EQ(component.restLocalTransforms.size(), 19u);
        for (size_t k = 0; k < 19; k++) {
            const mat4f local = tm.getTransform(tm.getInstance(instance->getJointsAt(0)[k]));
            // Exact equality holds because nothing has moved the joints since the load captured
            // these same transforms.
            EXPECT_EQ(component.restLocalTransforms[k], local) << "joint " << k;
        }
    }
}

TEST_F(AnimationComponents, AddingAgainReplacesTheComponent) {
    const EntityId assetId = loadJson(kTwoSkins);
    ASSERT_NE(assetId, 0);
    FilamentInstance* instance = firstInstance(assetId);
    AnimationComponent& playing = componentOf(instance);
    // Every field checked below first gets a value other than its default, so anything carried
    // over from the old component would show.
    playing.activeGltf.push_back(GltfAnimation{});
    playing.activeMorph.push_back(MorphAnimation{});
    playing.activeBone.push_back(BoneAnimation{});
    playing.fadeFromIndex = 2;
    playing.fadeSecs = 1.0f;

    // Move the first joint: the new rest pose is taken from the current pose.
    filament::TransformManager& tm = engine->getTransformManager();
    const auto joint = tm.getInstance(instance->getJointsAt(0)[0]);
    // Joint 0 of skin 0 is Head, loaded at (0, 3, 0). Its x of 5 can therefore only come from this
    // move.
    tm.setTransform(joint, mat4f::translation(filament::math::float3{5, 6, 7}));

    access().animationManager().addAnimationComponent(instance);

    // The root already had a component, so the count stays at 1 instead of rising to 2.
    EXPECT_EQ(access().animationManager().getComponentCount(), 1u);
    // Looked up again, because the earlier reference may no longer point at the live component.
    const AnimationComponent& fresh = componentOf(instance);
    EXPECT_TRUE(fresh.activeGltf.empty());
    EXPECT_TRUE(fresh.activeMorph.empty());
    EXPECT_TRUE(fresh.activeBone.empty());
    EXPECT_EQ(fresh.fadeFromIndex, -1);
    EXPECT_EQ(fresh.fadeSecs, 0.0f);
    ASSERT_EQ(fresh.restLocalTransforms.size(), 3u);
    EXPECT_FLOAT_EQ(fresh.restLocalTransforms[0][3].x, 5.0f);
}

TEST_F(AnimationComponents, AddAnimatableComponentResolvesTheId) {
    const EntityId assetId = loadJson(kNoSkin);
    ASSERT_NE(assetId, 0);
    AnimationComponentManager& m = access().animationManager();
    const utils::Entity root = firstInstance(assetId)->getRoot();
    // Loading has attached a component already; without this removal the later check could not
    // tell whether the call added one.
    m.removeComponent(root);
    ASSERT_EQ(m.getComponentCount(), 0u);

    StdoutCapture capture;
    manager->addAnimatableComponent(assetId);
    const Lines assetLines = StdoutCapture::splitLines(capture.stopText());
    capture.start();
    manager->addAnimatableComponent(777777);
    const Lines unknownLines = capture.stop();

    EXPECT_TRUE(m.hasComponent(root));
    EXPECT_EQ(m.getComponentCount(), 1u);
    // An asset id is first tried as an instance id, which logs one miss, and is then found as an
    // asset. An unknown id misses both lookups and logs two lines.
    EXPECT_EQ(assetLines,
            Lines{"Failed to find FilamentInstance for entity " + std::to_string(assetId)});
    // The parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(unknownLines, (Lines{"Failed to find FilamentInstance for entity 777777",
                                    "Failed to find FilamentAsset for entity 777777"}));
}

TEST_F(AnimationComponents, RemovingTheFirstOfThreeMovesTheLastIntoItsSlot) {
    const EntityId a = loadJson(kNoSkin);
    const EntityId b = loadJson(kNoSkin);
    const EntityId c = loadJson(kNoSkin);
    ASSERT_TRUE(a && b && c);
    AnimationComponentManager& m = access().animationManager();
    const utils::Entity rootA = firstInstance(a)->getRoot();
    const utils::Entity rootB = firstInstance(b)->getRoot();
    const utils::Entity rootC = firstInstance(c)->getRoot();
    // Slots count from 1, because 0 is the null instance.
    EXPECT_EQ(m.getInstance(rootA), 1u);
    EXPECT_EQ(m.getInstance(rootB), 2u);
    EXPECT_EQ(m.getInstance(rootC), 3u);

    {
        StdoutCapture quiet;
        manager->remove(a);
    }
    EXPECT_EQ(m.getComponentCount(), 2u);
    // C moves from slot 3 into the freed slot 1, while B stays in slot 2. An instance number kept
    // from before a removal may therefore name another entity or none.
    EXPECT_EQ(m.getEntity(1), rootC);
    EXPECT_EQ(m.getEntity(2), rootB);
    // The component data moved together with its entity.
    EXPECT_EQ(m.elementAt<0>(1).instance, firstInstance(c));

    // A second removal of the same component changes nothing.
    EXPECT_EQ(m.removeComponent(rootA), 0u);
    EXPECT_EQ(m.getComponentCount(), 2u);
}

TEST(AnimationClock, TestClockReplacesTheSteadyClockUntilCleared) {
    using namespace std::chrono;
    setAnimationClockForTesting([] { return steady_clock::time_point(seconds(42)); });
    // This is an EXPECT, not an ASSERT, so a failure here still reaches the call below that clears
    // the test clock for later tests.
    EXPECT_EQ(animationNow(), steady_clock::time_point(seconds(42)));
    setAnimationClockForTesting(nullptr);
    const auto before = steady_clock::now();
    const auto now = animationNow();
    // The steady clock does not run backwards, so the two direct readings must enclose the one
    // taken through animationNow().
    EXPECT_GE(now, before);
    EXPECT_LE(now, steady_clock::now());
}

} // namespace
} // namespace velkari::testing
