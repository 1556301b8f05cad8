// The glTF stage of the per-frame pass (and the bone matrices after it), seen on the engine: the
// played instance must end up exactly as a reference instance given the expected animator calls.

#include "support/Pose.h"
#include "support/ShapesFixture.h"
#include "support/TestClock.h"

#include <gltfio/Animator.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace velkari::testing {
namespace {

using namespace std::chrono_literals;
using filament::gltfio::Animator;
using filament::gltfio::FilamentInstance;

// Checks the pose that updateAnimations() makes from glTF playback records against a reference
// instance, which the test poses by calling its animator directly. A test starts playback through
// the manager, moves the test clock, runs the pass, then makes on the reference the animator calls
// the pass is expected to make, in the same order. updateBoneMatrices() comes last there, because
// bone matrices are computed from the joint transforms. Several tests also compare with a snapshot
// of the rest pose, to show that something moved at all. The later tests do the same with real
// model files.
std::vector<int32_t> indicesOf(const AnimationComponent& c) {
    std::vector<int32_t> indices;
    for (const GltfAnimation& g : c.activeGltf) {
        indices.push_back(g.animationIndex);
    }
    return indices;
}

class GltfUpdate : public ShapesFixture {};

TEST_F(GltfUpdate, PosesAtElapsedTruncatedToWholeMilliseconds) {
    const Pose rest = poseOf(*engine, played);
    manager->playAnimation(playedId, kCubeSpin, false, false, false, 0.0f);
    const auto start = clock.now();
    // Counts as 250 whole milliseconds, so the animator gets 0.25 s; rounding would give 251.
    TestClock::at(start, 250.9);
    manager->updateAnimations();

    referenceAnimator().applyAnimation(kCubeSpin, 0.25f);
    referenceAnimator().updateBoneMatrices();
    const Pose actual = poseOf(*engine, played);
    EXPECT_TRUE(samePose(actual, poseOf(*engine, reference)));
    EXPECT_FALSE(samePose(actual, rest)) << "the spin should have moved the cube";
    EXPECT_EQ(componentOf(played).activeGltf.size(), 1u);
}

TEST_F(GltfUpdate, EntryStartedLessThanAMillisecondAgoPosesTimeZero) {
    manager->playAnimation(playedId, kConeHop, false, false, false, 0.0f);
    // 999 microseconds are 0 whole milliseconds, so the expected time is 0 s and not 0.000999 s.
    TestClock::advance(999us);
    manager->updateAnimations();
    referenceAnimator().applyAnimation(kConeHop, 0.0f);
    referenceAnimator().updateBoneMatrices();
    EXPECT_TRUE(samePose(poseOf(*engine, played), poseOf(*engine, reference)));
}

struct EndCase {
    int32_t index;
    // Counted from the entry's recorded start; the pass drops the fraction of a millisecond.
    double msAfterStart;
    bool finished;
};

void PrintTo(const EndCase& p, std::ostream* out) {
    *out << "animation " << p.index << " at " << p.msAfterStart << " ms";
}

class GltfEnd : public ShapesFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(GltfEnd, FinishedEntryLeavesThePoseOneMillisecondBeforeItsEnd) {
    const EndCase& p = GetParam();
    manager->playAnimation(playedId, p.index, false, false, false, 0.0f);
    AnimationComponent& c = componentOf(played);
    c.fadeFromIndex = kMorphWave; // an unrelated fade still ends with the entry
    // With no length the fade takes no part in the pose, so the reference needs no applyCrossFade.
    // Its index must still be cleared to -1 when the entry finishes, and be kept otherwise.
    c.fadeSecs = 0.0f;
    TestClock::at(c.activeGltf[0].startTime, p.msAfterStart);
    manager->updateAnimations();

    Animator& ref = referenceAnimator();
    const float duration = ref.getAnimationDuration(p.index);
    if (p.finished) {
        // The animator takes times modulo the duration, so the duration itself would show the
        // start again. The last pose is therefore 1.999 s for a two-second animation, however late
        // the pass comes: 2000 ms and 7000 ms give the same pose. The subtraction is done in
        // double and rounded to float once.
        ref.applyAnimation(p.index, static_cast<float>(static_cast<double>(duration) - 0.001));
    } else {
        ref.applyAnimation(p.index, static_cast<float>(static_cast<int64_t>(p.msAfterStart)) / 1000.0f);
    }
    ref.updateBoneMatrices();
    EXPECT_TRUE(samePose(poseOf(*engine, played), poseOf(*engine, reference)));
    EXPECT_EQ(c.activeGltf.empty(), p.finished);
    EXPECT_EQ(c.fadeFromIndex, p.finished ? -1 : kMorphWave);
}

// A two-second animation is still running at 1999.9 ms, which counts as 1999, and is finished at
// exactly 2000: reaching the duration is enough. 1000.4 ms counts as 1000 and so ends the
// one-second hop.
INSTANTIATE_TEST_SUITE_P(Durations, GltfEnd,
        ::testing::Values(EndCase{kCubeSpin, 1999.9, false}, EndCase{kCubeSpin, 2000.0, true},
                EndCase{kCubeSpin, 7000.0, true}, EndCase{kConeHop, 999.0, false},
                EndCase{kConeHop, 1000.4, true}, EndCase{kBoneBend, 2000.0, true}));

TEST_F(GltfUpdate, LoopingEntryNeverFinishesAndItsTimeKeepsGrowing) {
    manager->playAnimation(playedId, kConeHop, true, false, false, 0.0f);
    TestClock::at(componentOf(played).activeGltf[0].startTime, 5250.0);
    manager->updateAnimations();
    // The expected time is the full 5.25 s; the animator takes it modulo the one-second length and
    // shows the hop at 0.25 s.
    referenceAnimator().applyAnimation(kConeHop, 5.25f);
    referenceAnimator().updateBoneMatrices();
    EXPECT_TRUE(samePose(poseOf(*engine, played), poseOf(*engine, reference)));
    EXPECT_EQ(componentOf(played).activeGltf.size(), 1u);
}

struct FadeCase {
    double msElapsed;
    float alpha; // the new animation's share
};

void PrintTo(const FadeCase& p, std::ostream* out) { *out << p.msElapsed << " ms"; }

class CrossFade : public ShapesFixture, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(CrossFade, ContinuesTheReplacedAnimationFromWhereItWas) {
    const FadeCase& p = GetParam();
    manager->playAnimation(playedId, kCubeSpin, true, false, false, 0.0f);
    // Leaves the spin between two milliseconds: 1234.9 ms is cut to 1234, so the fade has to
    // record 1.234 s.
    TestClock::advance(1234900us);
    manager->playAnimation(playedId, kConeHop, true, false, true, 0.5f);
    AnimationComponent& c = componentOf(played);
    // The replaced spin leaves activeGltf at once and lives on in the fade fields checked next.
    ASSERT_EQ(indicesOf(c), std::vector<int32_t>{kConeHop});
    EXPECT_EQ(c.fadeFromIndex, kCubeSpin);
    EXPECT_EQ(c.fadeSecs, 0.5f);
    EXPECT_EQ(c.fadeFromTimeSecs, 1.234f);

    TestClock::at(c.activeGltf[0].startTime, p.msElapsed);
    manager->updateAnimations();
    const float elapsed = static_cast<float>(p.msElapsed / 1000.0);
    Animator& ref = referenceAnimator();
    ref.applyAnimation(kConeHop, elapsed);
    // Both animations keep running during the fade: 100 ms in, the spin is at 1.234 + 0.1 = 1.334
    // s and the hop at 0.1 s. applyCrossFade mixes with the pose already on the nodes, so the new
    // animation has to be applied before it.
    ref.applyCrossFade(kCubeSpin, 1.234f + elapsed, p.alpha);
    ref.updateBoneMatrices();
    EXPECT_TRUE(samePose(poseOf(*engine, played), poseOf(*engine, reference)));
    EXPECT_EQ(c.fadeFromIndex, kCubeSpin);
}

TEST_P(CrossFade, NoBlendFromFadeSecsOn) {
    manager->playAnimation(playedId, kCubeSpin, true, false, false, 0.0f);
    TestClock::advance(1234900us);
    manager->playAnimation(playedId, kConeHop, true, false, true, 0.5f);
    const AnimationComponent& c = componentOf(played);
    const double msElapsed = 500.0 + GetParam().msElapsed; // 0.6 s, 0.75 s, 0.9 s
    TestClock::at(c.activeGltf[0].startTime, msElapsed);
    manager->updateAnimations();
    // At 600 ms the ratio to the 0.5 s fade would be 1.2, so the reference gets the hop alone. The
    // alpha of the case is not used in this test.
    referenceAnimator().applyAnimation(kConeHop, static_cast<float>(msElapsed / 1000.0));
    referenceAnimator().updateBoneMatrices();
    EXPECT_TRUE(samePose(poseOf(*engine, played), poseOf(*engine, reference)));
    EXPECT_EQ(c.fadeFromIndex, kCubeSpin); // the fade fields stay as they are
}

// Alpha is the elapsed time over the 0.5 s fade: 100 / 500 = 0.2, 250 / 500 = 0.5 and 400 / 500 =
// 0.8. Both CrossFade tests run with these cases.
INSTANTIATE_TEST_SUITE_P(Times, CrossFade,
        ::testing::Values(FadeCase{100.0, 0.2f}, FadeCase{250.0, 0.5f}, FadeCase{400.0, 0.8f}));

// A negative length would give a negative alpha, which the animator takes as the old pose whole.
class NoFadeLength : public ShapesFixture, public ::testing::WithParamInterface<float> {};

TEST_P(NoFadeLength, IsAPlainReplacement) {
    manager->playAnimation(playedId, kCubeSpin, true, false, false, 0.0f);
    TestClock::advance(700ms);
    manager->playAnimation(playedId, kConeHop, true, false, true, GetParam());
    // The fade is recorded even without a usable length, so it is the pass that must leave it out.
    // After 100 ms a length of -0.5 would give 0.1 / -0.5 = -0.2, and a length of 0 would divide
    // by zero.
    ASSERT_EQ(componentOf(played).fadeFromIndex, kCubeSpin);
    TestClock::advance(100ms);
    manager->updateAnimations();
    referenceAnimator().applyAnimation(kConeHop, 0.1f);
    referenceAnimator().updateBoneMatrices();
    EXPECT_TRUE(samePose(poseOf(*engine, played), poseOf(*engine, reference)));
}

INSTANTIATE_TEST_SUITE_P(Crossfades, NoFadeLength, ::testing::Values(0.0f, -0.5f));

TEST_F(GltfUpdate, NewestIsAppliedFirstSoTheOlderEntryWins) {
    manager->playAnimation(playedId, kCubeSpin, true, false, false, 0.0f);
    TestClock::advance(500ms);
    manager->playAnimation(playedId, kCubeSpin, true, false, false, 0.0f);
    TestClock::advance(250ms);
    manager->updateAnimations();

    Animator& ref = referenceAnimator();
    ref.applyAnimation(kCubeSpin, 0.25f);
    ref.updateBoneMatrices();
    // Taken before the older entry's time is applied. The last check needs it: if both times gave
    // the same pose, the result could not tell which entry was applied last.
    const Pose newerOnly = poseOf(*engine, reference);
    // The older entry has run for 500 + 250 = 750 ms. Applied last, it overwrites what the newer
    // one wrote to the same nodes.
    ref.applyAnimation(kCubeSpin, 0.75f);
    ref.updateBoneMatrices();
    const Pose actual = poseOf(*engine, played);
    EXPECT_TRUE(samePose(actual, poseOf(*engine, reference)));
    EXPECT_FALSE(samePose(actual, newerOnly));
}

TEST_F(GltfUpdate, EntryFinishingInTheMiddleLeavesTheOthersInOrder) {
    manager->playAnimation(playedId, kCubeSpin, true, false, false, 0.0f);
    manager->playAnimation(playedId, kConeHop, false, false, false, 0.0f);
    manager->playAnimation(playedId, kMorphWave, true, false, false, 0.0f);
    // One second is the full length of the hop, the middle entry, while the other two loop and
    // stay. Its removal must not make the pass skip or repeat a neighbour.
    TestClock::advance(1s);
    manager->updateAnimations();

    Animator& ref = referenceAnimator();
    ref.applyAnimation(kMorphWave, 1.0f);
    // The hop keeps its place between the newer and the older entry and is posed at 0.999 s,
    // although the same pass removes it.
    ref.applyAnimation(kConeHop, static_cast<float>(static_cast<double>(1.0f) - 0.001));
    ref.updateBoneMatrices();
    ref.applyAnimation(kCubeSpin, 1.0f);
    ref.updateBoneMatrices();
    EXPECT_TRUE(samePose(poseOf(*engine, played), poseOf(*engine, reference)));
    EXPECT_EQ(indicesOf(componentOf(played)), (std::vector<int32_t>{kCubeSpin, kMorphWave}));
}

TEST_F(GltfUpdate, EveryPassRecomputesTheBoneMatrices) {
    filament::RenderableManager& rm = engine->getRenderableManager();
    const utils::Entity cylinder = manager->findEntityByName(played, "Cylinder");
    const auto renderable = rm.getInstance(cylinder);
    ASSERT_TRUE(renderable.isValid());
    const std::vector<filament::math::mat4f> loaded = headless::getBones(rm, renderable);
    ASSERT_EQ(loaded.size(), 2u);
    const filament::math::mat4f junk[2] = {filament::math::mat4f::translation(filament::math::float3{9, 9, 9}),
            filament::math::mat4f::scaling(3.0f)};
    // Overwrites both bones with values unlike the loaded ones, so the comparison fails if the
    // pass leaves them alone.
    rm.setBones(renderable, junk, 2, 0);

    // With no active entry nothing is posed, so the loaded matrices can come back only if the pass
    // recomputes them whether or not an animation ran.
    ASSERT_TRUE(componentOf(played).activeGltf.empty());
    manager->updateAnimations();
    const std::vector<filament::math::mat4f> after = headless::getBones(rm, renderable);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(sameMatrix(after[0], loaded[0]));
    EXPECT_TRUE(sameMatrix(after[1], loaded[1]));
}

TEST_F(GltfUpdate, BoneAnimationOfTheModelReachesTheBoneMatrices) {
    const Pose rest = poseOf(*engine, played);
    manager->playAnimation(playedId, kBoneBend, false, false, false, 0.0f);
    TestClock::advance(500ms);
    manager->updateAnimations();
    referenceAnimator().applyAnimation(kBoneBend, 0.5f);
    referenceAnimator().updateBoneMatrices();
    const Pose actual = poseOf(*engine, played);
    EXPECT_TRUE(samePose(actual, poseOf(*engine, reference)));

    const size_t cylinder = 0; // the first node of the model
    ASSERT_EQ(actual.bones[cylinder].size(), 2u);
    // At rest the joint's transform and its inverse bind matrix cancel out to the identity, so
    // another value after the pass comes from the bend.
    EXPECT_TRUE(sameMatrix(rest.bones[cylinder][1], filament::math::mat4f{}));
    EXPECT_FALSE(sameMatrix(actual.bones[cylinder][1], filament::math::mat4f{}));
}

TEST_F(GltfUpdate, EntriesNamingNoAnimationOfTheAnimatorPoseNothing) {
    // Records the playback calls cannot make: the pass must still not hand them to the animator.
    const Pose rest = poseOf(*engine, played);
    AnimationComponent& c = componentOf(played);
    GltfAnimation unknown;
    unknown.animationIndex = 99;
    unknown.startTime = clock.now();
    // Lets both records run out within the test: the second pass comes 1.3 s after their start.
    unknown.durationSecs = 1.0f;
    c.activeGltf.push_back(unknown);
    unknown.animationIndex = -3;
    c.activeGltf.push_back(unknown);
    manager->playAnimation(playedId, kConeHop, true, false, false, 0.0f);
    c.fadeFromIndex = 42;
    // Ten seconds keep the fade open at 300 ms, so it is the index 42 that rules out the blend and
    // not an elapsed fade.
    c.fadeSecs = 10.0f;

    TestClock::advance(300ms);
    manager->updateAnimations();
    referenceAnimator().applyAnimation(kConeHop, 0.3f);
    referenceAnimator().updateBoneMatrices();
    EXPECT_TRUE(samePose(poseOf(*engine, played), poseOf(*engine, reference)));
    EXPECT_FALSE(samePose(poseOf(*engine, played), rest));

    TestClock::advance(1s);
    manager->updateAnimations();
    // The two records are dropped once their second is over, although they posed nothing; the
    // looping hop stays.
    EXPECT_EQ(indicesOf(c), std::vector<int32_t>{kConeHop});
}

// Real models: a glTF file with its one instance, reached through the asset id.
class GltfModels : public SceneFixture {
protected:
    EntityId loadGltfModel(const std::string& relative) {
        const std::string path = modelPath(relative);
        // Cuts off the file name and leaves the folder. A path with no slash would be kept whole,
        // since rfind then returns npos.
        const std::string dir = path.substr(0, path.rfind('/'));
        // Lives until the function returns, so it covers the whole load.
        StdoutCapture quiet;
        return manager->loadGltf(path.c_str(), dir.c_str());
    }

    FilamentInstance* instanceOf(EntityId assetId) {
        // The id has to be in the map, so callers first check that the load gave a non-zero one.
        return access().assetsById().at(assetId)->getInstance();
    }

    void quietPlay(EntityId id, int32_t index, bool loop) {
        StdoutCapture quiet; // an asset id logs its instance miss first
        manager->playAnimation(id, index, loop, false, false, 0.0f);
    }

    TestClock clock;
};

TEST_F(GltfModels, BoxAnimatedMovesItsNodesAndEndsBeforeItsLastKey) {
    const std::string file = "valid/BoxAnimated/BoxAnimated.gltf";
    VELKARI_REQUIRE_FILE(modelPath(file));
    const EntityId playedAsset = loadGltfModel(file);
    const EntityId referenceAsset = loadGltfModel(file);
    ASSERT_TRUE(playedAsset && referenceAsset);
    FilamentInstance* played = instanceOf(playedAsset);
    FilamentInstance* reference = instanceOf(referenceAsset);
    // The reference must be posed by the direct animator calls alone; without its component the
    // pass has no playback records for it.
    access().animationManager().removeComponent(reference->getRoot());
    Animator& ref = *reference->getAnimator();
    ASSERT_EQ(ref.getAnimationCount(), 1u);
    EXPECT_NEAR(ref.getAnimationDuration(0), 3.70833f, 1e-4f);

    const Pose rest = poseOf(*engine, played);
    quietPlay(playedAsset, 0, false);
    // The clock has not moved since playback began, so this equals the entry's start time and both
    // readings below count from it.
    const auto start = clock.now();
    TestClock::at(start, 1600.0);
    manager->updateAnimations();
    ref.applyAnimation(0, 1.6f);
    ref.updateBoneMatrices();
    EXPECT_TRUE(samePose(poseOf(*engine, played), poseOf(*engine, reference)));
    EXPECT_FALSE(samePose(poseOf(*engine, played), rest));

    TestClock::at(start, 3709.0); // the first whole millisecond past 3.70833 s
    manager->updateAnimations();
    // The entry has finished, so the expected time is 3.70833 - 0.001, about 3.70733 s, and not
    // the 3.709 s on the clock.
    ref.applyAnimation(0, static_cast<float>(static_cast<double>(ref.getAnimationDuration(0)) - 0.001));
    ref.updateBoneMatrices();
    EXPECT_TRUE(samePose(poseOf(*engine, played), poseOf(*engine, reference)));
    AnimationComponentManager& m = access().animationManager();
    EXPECT_TRUE(m.elementAt<0>(m.getInstance(played->getRoot())).activeGltf.empty());
}

TEST_F(GltfModels, AnimatedMorphCubeWritesMorphWeights) {
    const std::string file = "valid/AnimatedMorphCube/AnimatedMorphCube.gltf";
    VELKARI_REQUIRE_FILE(modelPath(file));
    const EntityId playedAsset = loadGltfModel(file);
    const EntityId referenceAsset = loadGltfModel(file);
    ASSERT_TRUE(playedAsset && referenceAsset);
    FilamentInstance* played = instanceOf(playedAsset);
    FilamentInstance* reference = instanceOf(referenceAsset);
    access().animationManager().removeComponent(reference->getRoot());

    const Pose rest = poseOf(*engine, played);
    // Looping, so the entry cannot finish by 1.5 s whatever the length of the animation in the
    // file.
    quietPlay(playedAsset, 0, true);
    TestClock::advance(1500ms);
    manager->updateAnimations();
    reference->getAnimator()->applyAnimation(0, 1.5f);
    reference->getAnimator()->updateBoneMatrices();
    const Pose actual = poseOf(*engine, played);
    EXPECT_TRUE(samePose(actual, poseOf(*engine, reference)));
    EXPECT_FALSE(samePose(actual, rest)) << "the weights should have moved";
}

TEST_F(GltfModels, CesiumManWalksOnItsBoneMatrices) {
    const std::string path = modelPath("valid/CesiumMan/CesiumMan.glb");
    VELKARI_REQUIRE_FILE(path);
    EntityId assetId = 0;
    {
        // The inner block ends the capture before the assertion, so a failure message is not
        // swallowed along with the loader's output.
        StdoutCapture quiet;
        // Asks for two instances from one load: the first is played and the second serves as the
        // reference.
        assetId = manager->loadGlb(path.c_str(), 2);
    }
    ASSERT_NE(assetId, 0);
    FilamentInstance* played = access().assetsById().at(assetId)->getAssetInstances()[0];
    FilamentInstance* reference = access().assetsById().at(assetId)->getAssetInstances()[1];
    access().animationManager().removeComponent(reference->getRoot());

    const Pose rest = poseOf(*engine, played);
    // Names the instance by its root entity instead of the asset id, because the asset has two
    // instances and just the first may play. smuggle turns the entity into a plain integer id.
    manager->playAnimation(utils::Entity::smuggle(played->getRoot()), 0, true, false, false, 0.0f);
    TestClock::advance(730ms);
    manager->updateAnimations();
    reference->getAnimator()->applyAnimation(0, 0.73f);
    reference->getAnimator()->updateBoneMatrices();
    const Pose actual = poseOf(*engine, played);
    EXPECT_TRUE(samePose(actual, poseOf(*engine, reference)));
    // A pose can differ from rest through node transforms alone; counting changed bone matrices
    // shows that the skin moved too.
    size_t movedBones = 0;
    for (size_t i = 0; i < actual.bones.size(); i++) {
        for (size_t k = 0; k < actual.bones[i].size(); k++) {
            movedBones += sameMatrix(actual.bones[i][k], rest.bones[i][k]) ? 0 : 1;
        }
    }
    EXPECT_GT(movedBones, 0u);
}

} // namespace
} // namespace velkari::testing
