// The morph-weight and bone stages of the per-frame pass, on the sample model: which frame reaches
// the engine at a given clock reading, and which records must write nothing.

#include "support/Pose.h"
#include "support/ShapesFixture.h"
#include "support/TestClock.h"

#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <headless/Inspect.h>
#include <math/mat4.h>
#include <math/vec3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace velkari::testing {
namespace {

using namespace std::chrono_literals;
using filament::math::float3;
using filament::math::mat4f;

// Feeds hand-built morph and bone records to the manager's per-frame pass and compares what the
// engine then holds with values worked out in the test. A test pushes records into the played
// instance's component, moves the test clock, calls updateAnimations() and reads back the cone's
// morph weights or a joint's local transform. Records take their start time from the same clock,
// so they are built before it is moved. The parameterised cases pair a clock reading with the
// frame expected, or -1 where the engine must stay as it was; whether the record is still listed
// is checked separately.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// An elapsed time does not reach a duration of NaN or infinity, so records built with these stay
// listed and the outcome rests on the frame position.
constexpr float kInf = std::numeric_limits<float>::infinity();

class FrameUpdate : public ShapesFixture {
protected:
    void SetUp() override {
        ShapesFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so without
        // this check the code below would run on a fixture that was not fully set up.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        cone = manager->findEntityByName(played, "Cone");
        ASSERT_FALSE(cone.isNull());
        ASSERT_TRUE(rm().getInstance(cone).isValid());
    }

    filament::RenderableManager& rm() { return engine->getRenderableManager(); }
    filament::TransformManager& tm() { return engine->getTransformManager(); }
    std::vector<float> coneWeights() { return headless::getMorphWeights(rm(), rm().getInstance(cone)); }

    // Frame k, column j weighs 0.01 (k n + j + 1): every element distinct and non-zero.
    MorphAnimation morphEntry(float frameLengthMs, int32_t frameCount, float durationSecs,
            size_t framesGiven, std::vector<int32_t> targets) {
        MorphAnimation m;
        // Elapsed time counts from this reading, so the clock must stand at the intended start
        // when the record is made.
        m.startTime = clock.now();
        m.durationSecs = durationSecs;
        m.targetEntity = cone;
        m.frameLengthMs = frameLengthMs;
        m.frameCount = frameCount;
        m.morphTargetIndices = std::move(targets);
        // Counts m.morphTargetIndices because targets was moved from just above. framesGiven is
        // separate from frameCount, so a record can claim ten frames and carry weights for three.
        for (size_t e = 0; e < framesGiven * m.morphTargetIndices.size(); e++) {
            m.frameWeights.push_back(0.01f * static_cast<float>(e + 1));
        }
        return m;
    }

    utils::Entity cone;
};

struct MorphCase {
    const char* name;
    float frameLengthMs;
    int32_t frameCount;
    float durationSecs;
    size_t framesGiven;
    std::vector<int32_t> targets;
    double msElapsed;
    int32_t shownFrame; // -1: nothing written
    // Whether the record has left activeMorph after the pass. This is independent of shownFrame:
    // with a zero frame length nothing is written, yet the record is still listed at 250 ms.
    bool erased;
};

// GoogleTest finds this through the parameter's namespace and prints the case by name instead of
// dumping its bytes.
void PrintTo(const MorphCase& p, std::ostream* out) { *out << p.name; }

class MorphStage : public FrameUpdate, public ::testing::WithParamInterface<MorphCase> {};

TEST_P(MorphStage, ShowsTheFrameOfTheClockReading) {
    const MorphCase& p = GetParam();
    AnimationComponent& c = componentOf(played);
    c.activeMorph.push_back(morphEntry(p.frameLengthMs, p.frameCount, p.durationSecs, p.framesGiven, p.targets));
    const std::vector<float> source = c.activeMorph[0].frameWeights;
    // Starts from the weights before the pass, so the comparison also catches a write to an
    // element the record does not name.
    std::vector<float> expected = coneWeights();
    ASSERT_EQ(expected.size(), 256u);
    if (p.shownFrame >= 0) {
        const size_t n = p.targets.size();
        for (size_t j = 0; j < n; j++) {
            // A target outside 0 to 255 is skipped but still takes up its column: with targets -1,
            // 255, 256, 4 at frame 2, target 4 gets source[2 * 4 + 3], which is 0.12.
            if (p.targets[j] >= 0 && p.targets[j] <= 255) {
                expected[static_cast<size_t>(p.targets[j])] = source[static_cast<size_t>(p.shownFrame) * n + j];
            }
        }
    }

    TestClock::at(clock.now(), p.msElapsed);
    manager->updateAnimations();
    EXPECT_EQ(coneWeights(), expected);
    EXPECT_EQ(c.activeMorph.empty(), p.erased);
}

// The frame is the elapsed time over the frame length, cut to a whole number and taken modulo the
// frame count: 250 / 100 gives frame 2, and 950 / 100 gives 9, which a count of 9 wraps to 0. At
// 1000 ms a one-second record is finished and goes without writing. A length of 1e-7 puts the
// position at 2.5e9, beyond the largest int32_t, 2147483647. With three frames given, frame 5 has
// no weights to show while frame 2 does.
INSTANTIATE_TEST_SUITE_P(Cases, MorphStage, ::testing::Values(
        MorphCase{"FrameTwoOfTen", 100, 10, 1.0f, 10, {5, 6, 7}, 250.0, 2, false},
        MorphCase{"FrameZeroRightAfterTheStart", 100, 10, 1.0f, 10, {5, 6, 7}, 0.5, 0, false},
        MorphCase{"LastFrame", 100, 10, 1.0f, 10, {0, 1}, 999.0, 9, false},
        MorphCase{"FinishedAtItsDuration", 100, 10, 1.0f, 10, {5, 6, 7}, 1000.0, -1, true},
        MorphCase{"FrameCountOneShortWrapsToFrameZero", 100, 9, 1.0f, 10, {5, 6, 7}, 950.0, 0, false},
        MorphCase{"OneFrameWithFrameCountZero", 31.26f, 0, 0.03126f, 1, {3}, 30.0, 0, false},
        MorphCase{"ZeroDurationFinishesAtOnce", 100, 0, 0.0f, 0, {5}, 0.0, -1, true},
        MorphCase{"ZeroFrameLength", 0, 10, 1.0f, 10, {5}, 250.0, -1, false},
        MorphCase{"NaNFrameLength", kNaN, 10, kNaN, 10, {5}, 250.0, -1, false},
        MorphCase{"InfiniteFrameLength", kInf, 10, kInf, 10, {5}, 250.0, -1, false},
        MorphCase{"PositionPastAnInt32", 1e-7f, 10, kInf, 10, {5}, 250.0, -1, false},
        MorphCase{"NegativeLengthAndCount", -100, -10, 1.0f, 10, {5}, 250.0, -1, false},
        MorphCase{"TargetsOutsideTheEnginesRangeAreSkipped", 100, 10, 1.0f, 10, {-1, 255, 256, 4}, 250.0, 2, false},
        MorphCase{"FrameBeyondTheGivenWeights", 100, 10, 1.0f, 3, {5}, 550.0, -1, false},
        MorphCase{"FrameWithinFewerGivenWeights", 100, 10, 1.0f, 3, {5}, 250.0, 2, false},
        MorphCase{"NoColumns", 100, 10, 1.0f, 10, {}, 250.0, -1, false}),
        [](const ::testing::TestParamInfo<MorphCase>& info) { return std::string(info.param.name); });

TEST_F(FrameUpdate, FinishedMorphEntryLeavesItsLastWeights) {
    AnimationComponent& c = componentOf(played);
    c.activeMorph.push_back(morphEntry(100, 10, 1.0f, 10, {5, 6, 7}));
    const auto start = clock.now();
    TestClock::at(start, 250.0);
    manager->updateAnimations();
    const std::vector<float> shown = coneWeights();
    EXPECT_EQ(shown[5], 0.07f);
    // Measured from the saved start because the clock already stands at 250 ms; with clock.now()
    // the reading would be 1250 ms.
    TestClock::at(start, 1000.0);
    manager->updateAnimations();
    EXPECT_TRUE(c.activeMorph.empty());
    // Removing the finished record neither shows its last frame nor resets the cone: the weights
    // of frame 2 stay.
    EXPECT_EQ(coneWeights(), shown);
}

// Three sources meet on element 0 and the last writer shows: the glTF stage comes first, then the
// morph records from newest to oldest. Element 1 is named by the newer record alone and so keeps
// its 0.06.
TEST_F(FrameUpdate, MorphEntriesOverrideTheGltfStageAndTheOlderEntryWins) {
    manager->playAnimation(playedId, kMorphWave, true, false, false, 0.0f);
    AnimationComponent& c = componentOf(played);
    c.activeMorph.push_back(morphEntry(100, 10, 1.0f, 10, {0})); // older: 0.03 at frame 2
    c.activeMorph.push_back(morphEntry(100, 10, 1.0f, 10, {0, 1})); // newer: 0.05, 0.06
    TestClock::advance(250ms);
    manager->updateAnimations();

    // Supplies the values the glTF stage leaves in the 254 elements that neither record names.
    referenceAnimator().applyAnimation(kMorphWave, 0.25f);
    const utils::Entity referenceCone = manager->findEntityByName(reference, "Cone");
    std::vector<float> expected = headless::getMorphWeights(rm(), rm().getInstance(referenceCone));
    ASSERT_EQ(expected.size(), 256u);
    expected[0] = 0.03f;
    expected[1] = 0.06f;
    EXPECT_EQ(coneWeights(), expected);
}

struct BoneCase {
    const char* name;
    float frameLengthMs;
    int32_t frameCount;
    float durationSecs;
    size_t framesGiven;
    // Picks both the joint of skin 0 and its entry in restLocalTransforms, so the two must share
    // their order.
    size_t boneIndex;
    double msElapsed;
    int32_t cur; // -1: nothing written
    int32_t next;
    // Share of the way from cur to next. It has no effect where cur is -1 or equals next.
    float delta;
    bool erased;
};

// Distinct frames: a growing turn about z and a growing offset.
mat4f frameMatrix(size_t k) {
    const float f = static_cast<float>(k);
    // The right-hand factor acts first: frame 3 turns by 0.3 rad and then moves by (3, 1.5, 0).
    // Frame 0 is the identity.
    return mat4f::translation(float3{f, 0.5f * f, 0}) * mat4f::rotation(0.1f * f, float3{0, 0, 1});
}

void PrintTo(const BoneCase& p, std::ostream* out) { *out << p.name; }

class BoneStage : public FrameUpdate, public ::testing::WithParamInterface<BoneCase> {};

TEST_P(BoneStage, BlendsTwoFramesOnTheRestTransform) {
    const BoneCase& p = GetParam();
    AnimationComponent& c = componentOf(played);
    // Two joints, so indices 0 and 1 are valid and the case with index 5 lies outside.
    ASSERT_EQ(c.restLocalTransforms.size(), 2u);
    BoneAnimation b;
    b.startTime = clock.now();
    b.durationSecs = p.durationSecs;
    b.boneIndex = p.boneIndex;
    b.frameCount = p.frameCount;
    b.frameLengthMs = p.frameLengthMs;
    for (size_t k = 0; k < p.framesGiven; k++) {
        b.frameTransforms.push_back(frameMatrix(k));
    }
    c.activeBone.push_back(b);

    const utils::Entity* joints = played->getJointsAt(0);
    const Pose before = poseOf(*engine, played);
    TestClock::at(clock.now(), p.msElapsed);
    manager->updateAnimations();
    EXPECT_EQ(c.activeBone.empty(), p.erased);

    if (p.cur < 0) {
        EXPECT_TRUE(samePose(poseOf(*engine, played), before));
        return;
    }
    const mat4f& rest = c.restLocalTransforms[p.boneIndex];
    const mat4f from = rest * frameMatrix(static_cast<size_t>(p.cur));
    const mat4f to = rest * frameMatrix(static_cast<size_t>(p.next));
    const mat4f local = tm().getTransform(tm().getInstance(joints[p.boneIndex]));
    for (size_t col = 0; col < 4; col++) {
        for (size_t row = 0; row < 4; row++) {
            // Blends the matrices element by element, with no separate treatment of rotation. The
            // rest transform is a common left factor, so blending before or after multiplying by
            // it agrees up to rounding, which the tolerance absorbs.
            const float want = (1.0f - p.delta) * from[col][row] + p.delta * to[col][row];
            EXPECT_NEAR(local[col][row], want, 1e-4f) << "element " << col << "," << row;
        }
    }
    // The bone matrices follow the joint within the same pass.
    const utils::Entity* referenceJoints = reference->getJointsAt(0);
    // Takes the transform read back from the played joint, not the computed one, so the rounding
    // allowed above cannot upset the pose comparison.
    tm().setTransform(tm().getInstance(referenceJoints[p.boneIndex]), local);
    referenceAnimator().updateBoneMatrices();
    EXPECT_TRUE(samePose(poseOf(*engine, played), poseOf(*engine, reference)));
}

// 350 ms over a length of 100 is position 3.5: frames 3 and 4 with delta 0.5. The last frame is
// held, not blended back towards frame 0. Elapsed time is first cut to whole milliseconds: 0.3 ms
// counts as 0, where keeping the fraction would give a delta of 0.003. With four matrices given,
// frame 3 exists but its successor does not, and nothing is written. With a frame count of zero,
// frame 3 is its own successor.
INSTANTIATE_TEST_SUITE_P(Cases, BoneStage, ::testing::Values(
        BoneCase{"HalfWayBetweenFramesThreeAndFour", 100, 10, 1.0f, 10, 1, 350.0, 3, 4, 0.5f, false},
        BoneCase{"ThirdOfTheWayFromFrameSix", 100, 10, 1.0f, 10, 1, 630.0, 6, 7, 0.3f, false},
        BoneCase{"LastFrameHolds", 100, 10, 1.0f, 10, 1, 920.0, 9, 9, 0.2f, false},
        BoneCase{"FirstJointAtTheStart", 100, 10, 1.0f, 10, 0, 0.3, 0, 1, 0.0f, false},
        BoneCase{"FrameCountZeroHoldsItsFrame", 100, 0, 0.5f, 10, 1, 350.0, 3, 3, 0.5f, false},
        BoneCase{"FinishedAtItsDuration", 100, 10, 1.0f, 10, 1, 1000.0, -1, -1, 0, true},
        BoneCase{"BoneIndexPastTheJoints", 100, 10, 1.0f, 10, 5, 350.0, -1, -1, 0, false},
        BoneCase{"NextFrameBeyondTheGivenMatrices", 100, 10, 1.0f, 4, 1, 350.0, -1, -1, 0, false},
        BoneCase{"ZeroFrameLength", 0, 10, 1.0f, 10, 1, 350.0, -1, -1, 0, false},
        BoneCase{"NaNFrameLength", kNaN, 10, kNaN, 10, 1, 350.0, -1, -1, 0, false},
        BoneCase{"InfiniteFrameLength", kInf, 10, kInf, 10, 1, 350.0, -1, -1, 0, false},
        BoneCase{"PositionPastAnInt32", 1e-7f, 10, kInf, 10, 1, 350.0, -1, -1, 0, false},
        BoneCase{"NegativeLengthAndCount", -100, -10, 1.0f, 10, 1, 350.0, -1, -1, 0, false},
        BoneCase{"ZeroDurationFinishesAtOnce", 100, 0, 0.0f, 0, 1, 0.0, -1, -1, 0, true}),
        [](const ::testing::TestParamInfo<BoneCase>& info) { return std::string(info.param.name); });

TEST_F(FrameUpdate, OlderBoneEntryOnTheSameJointWins) {
    AnimationComponent& c = componentOf(played);
    BoneAnimation b;
    b.startTime = clock.now();
    b.durationSecs = 1.0f;
    b.boneIndex = 1;
    b.frameCount = 1;
    b.frameLengthMs = 1000;
    b.frameTransforms = {mat4f::translation(float3{1, 0, 0})};
    // push_back copies the record, so b can be given another matrix and pushed again with the same
    // start, length and joint.
    c.activeBone.push_back(b); // older
    b.frameTransforms = {mat4f::translation(float3{0, 0, 7})};
    c.activeBone.push_back(b);
    TestClock::advance(100ms);
    manager->updateAnimations();
    const mat4f local = tm().getTransform(tm().getInstance(played->getJointsAt(0)[1]));
    // The z offset of 7 must be gone: a record sets the joint from its rest transform, replacing
    // what the newer one wrote instead of adding to it.
    const mat4f want = c.restLocalTransforms[1] * mat4f::translation(float3{1, 0, 0});
    EXPECT_TRUE(sameMatrix(local, want)) << toString(local);
}

TEST_F(FrameUpdate, BoneEntryOverridesTheModelsOwnBoneAnimation) {
    manager->playAnimation(playedId, kBoneBend, true, false, false, 0.0f);
    AnimationComponent& c = componentOf(played);
    BoneAnimation b;
    b.startTime = clock.now();
    b.durationSecs = 1.0f;
    b.boneIndex = 1;
    b.frameCount = 1;
    b.frameLengthMs = 1000;
    // An identity frame makes the rest transform itself the expected result, so a bend left over
    // from the glTF stage would show as a difference.
    b.frameTransforms = {mat4f{}};
    c.activeBone.push_back(b);
    TestClock::advance(500ms);
    manager->updateAnimations();
    const mat4f local = tm().getTransform(tm().getInstance(played->getJointsAt(0)[1]));
    EXPECT_TRUE(sameMatrix(local, c.restLocalTransforms[1])) << toString(local);
}

} // namespace
} // namespace velkari::testing
