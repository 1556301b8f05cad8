// Morph-target weights, morph-weight animations fed by the host, and morph-target names, on the
// sample model (Cylinder 4 targets, Cube 2, Cone 8) and on public models.

#include "support/MutexProbe.h"
#include "support/Pose.h"
#include "support/ShapesFixture.h"
#include "support/TestClock.h"

#include <filament/RenderableManager.h>
#include <headless/Inspect.h>
#include <utils/Panic.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace velkari::testing {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

// Checks that morph weights set directly reach the engine, that frame tables handed in by the host
// are stored and later shown, and that a mesh's target names can be read. Calls go mostly to the
// played instance, while a second instance of the same model, the reference, shows whether
// anything spills over. A test captures what a call prints, compares it line by line, then reads
// back engine weights, pose or queue. Playback takes two steps: setMorphAnimationBuffer queues a
// record stamped with the test clock, and updateAnimations later writes the frame that matches the
// elapsed time.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const std::string kNotAnimatable =
        "ERROR: specified entity is not animatable (has no animation component attached).";

// Logged when an id is not an instance's own. For an asset id the call then goes on through the
// asset, so this line alone does not mean that the call failed.
std::string instanceMiss(EntityId id) {
    return "Failed to find FilamentInstance for entity " + std::to_string(id);
}
// Follows instanceMiss when the id is not an asset's either; the two lines together mark an id
// that resolves to nothing.
std::string assetMiss(EntityId id) {
    return "Failed to find FilamentAsset for entity " + std::to_string(id);
}

// Returns what the call printed to stdout, one string per line. Tests compare the whole list, so
// an extra or missing line fails them, and an empty list means the call was silent.
Lines captured(const std::function<void()>& call) {
    StdoutCapture capture;
    call();
    return capture.stop();
}

// 0.01 (e + 1) at element e: every weight distinct and non-zero.
std::vector<float> table(size_t count) {
    std::vector<float> weights;
    for (size_t e = 0; e < count; e++) {
        weights.push_back(0.01f * static_cast<float>(e + 1));
    }
    return weights;
}

// Shared base of the tests and of the parameterized suites below, adding reads of engine weights
// and of the queued records to the shapes fixture.
class MorphTargets : public ShapesFixture {
protected:
    filament::RenderableManager& rm() { return engine->getRenderableManager(); }

    // Reads the weights back from the engine, not from the manager, by finding the mesh's entity
    // inside the given instance. The same mesh name can therefore be compared between played and
    // reference.
    std::vector<float> weightsOf(const filament::gltfio::FilamentInstance* instance,
            const char* mesh) {
        const utils::Entity e = manager->findEntityByName(instance, mesh);
        return headless::getMorphWeights(rm(), rm().getInstance(e));
    }

    // Hands out the component's own list by reference, so a later call sees records added or
    // removed in between.
    std::vector<MorphAnimation>& morphs() { return componentOf(played).activeMorph; }
};

// --- setMorphTargetWeights ---

TEST_F(MorphTargets, WeightsWriteTheFirstCountTargetsAndLeaveTheOthers) {
    const std::vector<float> eight = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    const std::vector<float> three = {0.9f, 0.95f, 1.0f};
    const std::vector<float> referenceBefore = weightsOf(reference, "Cone");
    // The longer write comes first so that the shorter one has something to leave alone: after
    // three weights, elements 3 to 7 must still hold 0.4 to 0.8.
    EXPECT_TRUE(captured([&] { manager->setMorphTargetWeights(playedId, "Cone", eight.data(), 8); }).empty());
    EXPECT_TRUE(captured([&] { manager->setMorphTargetWeights(playedId, "Cone", three.data(), 3); }).empty());

    // The engine reports 256 weights for a mesh, although Cone has 8 targets; the 248 behind them
    // must stay zero.
    std::vector<float> expected(256, 0.0f);
    const std::vector<float> shown = {0.9f, 0.95f, 1.0f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    std::copy(shown.begin(), shown.end(), expected.begin());
    EXPECT_EQ(weightsOf(played, "Cone"), expected);
    // Only the resolved instance is written.
    EXPECT_EQ(weightsOf(reference, "Cone"), referenceBefore);
}

// A count of zero is a silent no-op, not an error. Two weights are set first so that a call which
// cleared them would be noticed.
TEST_F(MorphTargets, CountZeroChangesNothing) {
    const std::vector<float> two = {0.25f, 0.75f};
    manager->setMorphTargetWeights(playedId, "Cube", two.data(), 2);
    const Pose before = poseOf(*engine, played);
    const float unused = 0.5f;
    EXPECT_TRUE(captured([&] { manager->setMorphTargetWeights(playedId, "Cube", &unused, 0); }).empty());
    EXPECT_TRUE(samePose(poseOf(*engine, played), before));
    EXPECT_EQ(weightsOf(played, "Cube")[1], 0.75f);
}

TEST_F(MorphTargets, CountsOutsideTheEnginesRangeReachTheCallerAsItsPanic) {
    // Long enough for the largest count tried, so the refusals of 257 and 300 come from the count
    // and not from a short array.
    const std::vector<float> many(300, 0.5f);
    for (int32_t count : {257, 300, -1}) {
        const Pose before = poseOf(*engine, played);
        // Keeps whatever the failing call prints out of the test's output; the panic itself is
        // what counts here, not its text.
        StdoutCapture quiet;
        EXPECT_THROW(manager->setMorphTargetWeights(playedId, "Cone", many.data(), count),
                utils::PreconditionPanic)
                << count;
        quiet.stopText();
        // The refusal must come before the first write: a call that wrote 256 weights and then
        // threw would change the pose.
        EXPECT_TRUE(samePose(poseOf(*engine, played), before)) << count;
    }
    // 256 is the engine's whole range and still accepted.
    EXPECT_NO_THROW(manager->setMorphTargetWeights(playedId, "Cone", many.data(), 256));
    EXPECT_EQ(weightsOf(played, "Cone"), std::vector<float>(256, 0.5f));
}

// One failing lookup: the mesh name to ask for and the single line it must log. The name field
// becomes the test's suffix.
struct WeightMiss {
    const char* name;
    const char* mesh;
    std::string line;
};

// GoogleTest finds this overload by argument type and uses it in its messages; without it the
// struct would be printed as raw bytes.
void PrintTo(const WeightMiss& p, std::ostream* out) { *out << p.name; }

class WeightMisses : public MorphTargets, public ::testing::WithParamInterface<WeightMiss> {};

// Two valid weights are passed, so the mesh name is the one thing wrong with the call.
TEST_P(WeightMisses, LogTheirLineAndWriteNothing) {
    const WeightMiss& p = GetParam();
    const std::vector<float> weights = {0.5f, 0.5f};
    const Pose before = poseOf(*engine, played);
    EXPECT_EQ(captured([&] { manager->setMorphTargetWeights(playedId, p.mesh, weights.data(), 2); }),
            Lines{p.line});
    EXPECT_TRUE(samePose(poseOf(*engine, played), before));
}

// Two stages of the lookup can fail. Cylinders and cone match no node, since names are compared
// exactly and the mesh is called Cone. Root and Camera are found as entities but carry no
// renderable, which gives the second message.
INSTANTIATE_TEST_SUITE_P(Cases, WeightMisses, ::testing::Values(
        WeightMiss{"NoSuchEntity", "Cylinders", "Warning: failed to find entity Cylinders"},
        WeightMiss{"NamesDifferInCase", "cone", "Warning: failed to find entity cone"},
        WeightMiss{"JointWithoutRenderable", "Root",
                "Warning: failed to find renderable instance for entity Root"},
        WeightMiss{"CameraNode", "Camera",
                "Warning: failed to find renderable instance for entity Camera"}),
        [](const ::testing::TestParamInfo<WeightMiss>& info) { return std::string(info.param.name); });

TEST_F(MorphTargets, WeightsThroughAnAssetIdGoToItsFirstInstance) {
    const std::vector<float> weights = {0.3f, 0.6f};
    // The asset id first misses as an instance, which logs a line, and the weights then land on
    // the asset's first instance, here the played one.
    EXPECT_EQ(captured([&] { manager->setMorphTargetWeights(assetId, "Cube", weights.data(), 2); }),
            Lines{instanceMiss(assetId)});
    EXPECT_EQ(weightsOf(played, "Cube")[0], 0.3f);
    EXPECT_EQ(weightsOf(played, "Cube")[1], 0.6f);

    const Pose before = poseOf(*engine, played);
    // An id that is neither logs both misses in the order of the lookups, and nothing is written.
    EXPECT_EQ(captured([&] { manager->setMorphTargetWeights(12345, "Cube", weights.data(), 2); }),
            (Lines{instanceMiss(12345), assetMiss(12345)}));
    EXPECT_TRUE(samePose(poseOf(*engine, played), before));
}

// --- setMorphAnimationBuffer: what it stores ---

struct BufferCase {
    const char* name;
    // What the call is given: the length of one frame in milliseconds and the number of frames in
    // the table.
    float frameMs;
    int32_t frameTotal;
    // What the record must hold afterwards. The stored frame count is an expectation of its own
    // because it can differ from frameTotal.
    float durationSecs;
    int32_t frameCount;
};

void PrintTo(const BufferCase& p, std::ostream* out) { *out << p.name; }

class BufferArithmetic : public MorphTargets, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(BufferArithmetic, StoresTheRecordWithItsDurationAndFrameCount) {
    const BufferCase& p = GetParam();
    const std::vector<int32_t> targets = {3, 1};
    // Two targets make two columns, so the table needs frameTotal times 2 weights. With no frames
    // it is empty, and the call must still succeed.
    const std::vector<float> weights = table(static_cast<size_t>(p.frameTotal) * 2);
    Lines lines;
    bool stored = false;
    lines = captured([&] {
        stored = manager->setMorphAnimationBuffer(playedId, "Cylinder", weights.data(),
                targets.data(), 2, p.frameTotal, p.frameMs);
    });
    EXPECT_TRUE(stored);
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(morphs().size(), 1u);
    const MorphAnimation& m = morphs()[0];
    // Compared exactly on purpose: the single-precision result decides the frame count, so a
    // tolerance would hide a change in the arithmetic.
    EXPECT_EQ(m.durationSecs, p.durationSecs);
    EXPECT_EQ(m.frameCount, p.frameCount);
    EXPECT_EQ(m.frameLengthMs, p.frameMs);
    EXPECT_EQ(m.frameWeights, weights);
    EXPECT_EQ(m.morphTargetIndices, targets);
    EXPECT_EQ(m.targetEntity, manager->findEntityByName(played, "Cylinder"));
    // Equality works because the test clock moves when a test moves it, not on its own between the
    // call and this line.
    EXPECT_EQ(m.startTime, TestClock::now());
    // A buffer from the host plays once and forwards; the call has no parameters for looping or
    // reversing.
    EXPECT_FALSE(m.loop);
    EXPECT_FALSE(m.reverse);
}

// Shows that the frame count is derived from the duration and not copied. 163 frames of 100 ms
// become 16.299999 s, which divided by 0.1 s falls just short of 163 and is cut to 162. One frame
// of 251 ms ends up as 0 in the same way, while 10 frames of 100 ms divide to exactly 10. A length
// of -100 ms gives -1 s, and the two signs cancel to a count of 10.
INSTANTIATE_TEST_SUITE_P(Cases, BufferArithmetic, ::testing::Values(
        // The single-precision quotient lands just below the whole number of frames.
        BufferCase{"HundredSixtyThreeFramesOf100ms", 100.0f, 163, 16.299999f, 162},
        BufferCase{"FifteenPerSecond", 1000.0f / 15.0f, 31, 2.0666666f, 30},
        BufferCase{"OneFrameOf251ms", 251.0f, 1, 0.251f, 0},
        BufferCase{"TenFramesOf100ms", 100.0f, 10, 1.0f, 10},
        BufferCase{"ZeroFrameLength", 0.0f, 10, 0.0f, 0},
        BufferCase{"NoFrames", 100.0f, 0, 0.0f, 0},
        // Only a negative length together with a negative total is refused.
        BufferCase{"NegativeFrameLength", -100.0f, 10, -1.0f, 10}),
        [](const ::testing::TestParamInfo<BufferCase>& info) { return std::string(info.param.name); });

TEST_F(MorphTargets, BufferCopiesTheCallersArrays) {
    std::vector<int32_t> targets = {0, 2};
    std::vector<float> weights = table(6);
    const std::vector<float> given = weights;
    ASSERT_TRUE(manager->setMorphAnimationBuffer(playedId, "Cylinder", weights.data(),
            targets.data(), 2, 3, 100.0f));
    // Overwrites the arrays in place, at unchanged size, so a record that had kept the caller's
    // pointers would now show -1 and 7.
    weights.assign(weights.size(), -1.0f);
    targets.assign(targets.size(), 7);
    ASSERT_EQ(morphs().size(), 1u);
    EXPECT_EQ(morphs()[0].frameWeights, given);
    EXPECT_EQ(morphs()[0].morphTargetIndices, (std::vector<int32_t>{0, 2}));
}

TEST_F(MorphTargets, BufferRecordsQueueBehindTheOnesRunning) {
    const std::vector<int32_t> first = {0};
    const std::vector<int32_t> second = {1, 2};
    // Eight weights cover the larger call, 4 frames of 2 targets; the first call has one target
    // and uses the first four.
    const std::vector<float> weights = table(8);
    ASSERT_TRUE(manager->setMorphAnimationBuffer(playedId, "Cone", weights.data(), first.data(),
            1, 4, 50.0f));
    // The first record lasts 4 times 50 ms, so at 30 ms it is still running and must be neither
    // replaced nor merged, although both address the same mesh.
    TestClock::advance(30ms);
    ASSERT_TRUE(manager->setMorphAnimationBuffer(playedId, "Cone", weights.data(), second.data(),
            2, 4, 50.0f));
    ASSERT_EQ(morphs().size(), 2u);
    EXPECT_EQ(morphs()[0].morphTargetIndices, first);
    EXPECT_EQ(morphs()[1].morphTargetIndices, second);
    // Records keep their own start times, so the later one does not inherit the progress of the
    // earlier one.
    EXPECT_EQ(morphs()[1].startTime - morphs()[0].startTime, std::chrono::nanoseconds(30ms));
}

// Storing needs a node of that name, not a renderable; here the renderable is missing when the
// update runs, and the pass must cope with that without touching the pose.
TEST_F(MorphTargets, BufferOnANodeWithoutRenderableIsStoredAndWritesNothing) {
    const std::vector<int32_t> targets = {0};
    const std::vector<float> weights = table(2);
    ASSERT_TRUE(manager->setMorphAnimationBuffer(playedId, "Root", weights.data(), targets.data(),
            1, 2, 100.0f));
    const Pose before = poseOf(*engine, played);
    // Halfway through the second of two 100 ms frames, so the record is still active in this pass
    // and does not merely expire.
    TestClock::advance(150ms);
    manager->updateAnimations();
    EXPECT_TRUE(samePose(poseOf(*engine, played), before));
}

// --- setMorphAnimationBuffer: refusals ---

struct BufferRefusal {
    const char* name;
    const char* mesh;
    float frameMs;
    int32_t frameTotal;
    // Kept apart from targetCount so that a case can pass a count that disagrees with the list,
    // such as -1 with one index present.
    std::vector<int32_t> targets;
    int32_t targetCount;
    std::string line;
};

void PrintTo(const BufferRefusal& p, std::ostream* out) { *out << p.name; }

class BufferRefusals : public MorphTargets, public ::testing::WithParamInterface<BufferRefusal> {};

TEST_P(BufferRefusals, LogTheirLineReturnFalseAndStoreNothing) {
    const BufferRefusal& p = GetParam();
    // More than the largest case needs, which is 10 frames of 2 targets, or 20 weights.
    const std::vector<float> weights = table(64);
    // Starts as true so that the false checked below must come from the call.
    bool stored = true;
    const Lines lines = captured([&] {
        stored = manager->setMorphAnimationBuffer(playedId, p.mesh, weights.data(),
                p.targets.data(), p.targetCount, p.frameTotal, p.frameMs);
    });
    EXPECT_FALSE(stored);
    EXPECT_EQ(lines, Lines{p.line});
    // A refused call must leave no record behind, or the next update would play it.
    EXPECT_TRUE(morphs().empty());
}

// A case breaks one condition and expects one line. Two negatives need a refusal of their own
// because -100 ms times -10 frames gives a plausible 1 s. In the list 1, 256 the message names
// 256, so indices behind the first are tested too and the report gives the offending one.
INSTANTIATE_TEST_SUITE_P(Cases, BufferRefusals, ::testing::Values(
        BufferRefusal{"NoSuchMesh", "Cylinders", 100.0f, 10, {0}, 1,
                "ERROR: failed to find entity Cylinders"},
        BufferRefusal{"NaNFrameLength", "Cylinder", kNaN, 10, {0}, 1,
                "ERROR: frame length nan ms with 10 frames does not describe a morph animation."},
        BufferRefusal{"InfiniteFrameLength", "Cylinder", kInf, 10, {0}, 1,
                "ERROR: frame length inf ms with 10 frames does not describe a morph animation."},
        BufferRefusal{"NegativeInfiniteFrameLength", "Cylinder", -kInf, 2, {0}, 1,
                "ERROR: frame length -inf ms with 2 frames does not describe a morph animation."},
        BufferRefusal{"NegativeLengthAndTotal", "Cylinder", -100.0f, -10, {0}, 1,
                "ERROR: frame length -100.000000 ms with -10 frames does not describe a morph "
                "animation."},
        BufferRefusal{"NegativeTargetCount", "Cylinder", 100.0f, 10, {0}, -1,
                "ERROR: morph target count -1 must not be negative."},
        BufferRefusal{"TargetIndexPastTheEnginesRange", "Cylinder", 100.0f, 10, {1, 256}, 2,
                "ERROR: morph target index 256 is outside 0 to 255."},
        BufferRefusal{"NegativeTargetIndex", "Cylinder", 100.0f, 10, {-1}, 1,
                "ERROR: morph target index -1 is outside 0 to 255."}),
        [](const ::testing::TestParamInfo<BufferRefusal>& info) { return std::string(info.param.name); });

// The limit is the engine's 0 to 255 and not the mesh's own: Cylinder has 4 targets, yet index 255
// is accepted.
TEST_F(MorphTargets, BufferTakesTheEdgesOfTheEnginesRange) {
    const std::vector<int32_t> targets = {0, 255};
    const std::vector<float> weights = table(4);
    EXPECT_TRUE(manager->setMorphAnimationBuffer(playedId, "Cylinder", weights.data(),
            targets.data(), 2, 2, 100.0f));
    EXPECT_EQ(morphs().size(), 1u);
}

TEST_F(MorphTargets, BufferRefusesAnInstanceWithoutComponent) {
    const std::vector<int32_t> targets = {0};
    const std::vector<float> weights = table(2);
    // Turns the root entity into the integer id that the manager's calls take. It resolves
    // directly as an instance, so no miss is logged, just the missing component.
    const EntityId referenceId = utils::Entity::smuggle(reference->getRoot());
    bool stored = true;
    EXPECT_EQ(captured([&] {
        stored = manager->setMorphAnimationBuffer(referenceId, "Cylinder", weights.data(),
                targets.data(), 1, 2, 100.0f);
    }),
            Lines{kNotAnimatable});
    EXPECT_FALSE(stored);

    // The asset's first instance, removed by its own id, still resolves through the asset.
    manager->remove(playedId);
    // Resolution and the component test are separate steps: the asset id still leads to the
    // instance, and what then stops the call is the component that went away with remove.
    EXPECT_EQ(captured([&] {
        stored = manager->setMorphAnimationBuffer(assetId, "Cylinder", weights.data(),
                targets.data(), 1, 2, 100.0f);
    }),
            (Lines{instanceMiss(assetId), kNotAnimatable}));
    EXPECT_FALSE(stored);
}

// When resolution fails the call ends there, so the line about a missing component must not
// follow.
TEST_F(MorphTargets, BufferForAnUnknownIdLogsOnlyTheResolution) {
    const std::vector<int32_t> targets = {0};
    const std::vector<float> weights = table(2);
    bool stored = true;
    EXPECT_EQ(captured([&] {
        stored = manager->setMorphAnimationBuffer(777, "Cylinder", weights.data(), targets.data(),
                1, 2, 100.0f);
    }),
            (Lines{instanceMiss(777), assetMiss(777)}));
    EXPECT_FALSE(stored);

    // The contrast to the unknown id: the same instance miss is logged, but the asset is found and
    // the record is stored.
    EXPECT_EQ(captured([&] {
        stored = manager->setMorphAnimationBuffer(assetId, "Cylinder", weights.data(),
                targets.data(), 1, 2, 100.0f);
    }),
            Lines{instanceMiss(assetId)});
    EXPECT_TRUE(stored);
    EXPECT_EQ(morphs().size(), 1u);
}

// --- setMorphAnimationBuffer played by the update ---

TEST_F(MorphTargets, UpdateShowsTheFrameOfTheElapsedTime) {
    // 10 frames of 100 ms, columns for targets 3 and 1.
    const std::vector<int32_t> targets = {3, 1};
    // Rows are frames and columns are targets, so the weight of frame f for column c is element 2f
    // + c. Column 0 drives target 3 and column 1 drives target 1, in the order of the index list.
    const std::vector<float> weights = table(20);
    ASSERT_TRUE(manager->setMorphAnimationBuffer(playedId, "Cylinder", weights.data(),
            targets.data(), 2, 10, 100.0f));
    const auto start = TestClock::now();
    // Begins with the mesh's present weights so that the comparisons below also cover the targets
    // the record does not name.
    std::vector<float> expected = weightsOf(played, "Cylinder");
    ASSERT_EQ(expected.size(), 256u);

    // 250 ms into frames of 100 ms is frame 2, whose row begins at element 4; the weights are not
    // blended with frame 3.
    TestClock::at(start, 250.0);
    manager->updateAnimations();
    expected[3] = weights[4]; // frame 2
    expected[1] = weights[5];
    EXPECT_EQ(weightsOf(played, "Cylinder"), expected);

    // One millisecond before the end frame 9 is still shown and the record is still queued.
    TestClock::at(start, 999.0);
    manager->updateAnimations();
    expected[3] = weights[18]; // frame 9
    expected[1] = weights[19];
    EXPECT_EQ(weightsOf(played, "Cylinder"), expected);
    EXPECT_EQ(morphs().size(), 1u);

    // Finished at its duration; the last weights stay.
    TestClock::at(start, 1000.0);
    // The end is exclusive: at 1000 ms the record is removed without another write, so frame 9
    // stays and there is no jump back to frame 0.
    manager->updateAnimations();
    EXPECT_TRUE(morphs().empty());
    EXPECT_EQ(weightsOf(played, "Cylinder"), expected);
}

TEST_F(MorphTargets, UpdateWrapsAFrameCountOneShortToFrameZero) {
    // 163 frames of 100 ms keep 162 as the frame count: the last frame's time shows frame 0.
    const std::vector<int32_t> targets = {2};
    const std::vector<float> weights = table(163);
    ASSERT_TRUE(manager->setMorphAnimationBuffer(playedId, "Cylinder", weights.data(),
            targets.data(), 1, 163, 100.0f));
    const auto start = TestClock::now();
    // 16150 ms falls into frame 161, the last one below the stored count of 162, and is shown as
    // it is.
    TestClock::at(start, 16150.0);
    manager->updateAnimations();
    EXPECT_EQ(weightsOf(played, "Cylinder")[2], weights[161]);
    // 16250 ms falls into frame 162, and 162 modulo 162 is 0. The duration of 16.299999 s has not
    // been reached, so the record is still active and does write.
    TestClock::at(start, 16250.0);
    manager->updateAnimations();
    EXPECT_EQ(weightsOf(played, "Cylinder")[2], weights[0]);
    EXPECT_EQ(morphs().size(), 1u);
}

TEST_F(MorphTargets, UpdateRemovesAZeroLengthRecordWithoutWriting) {
    const std::vector<int32_t> targets = {0, 1};
    const std::vector<float> weights = table(20);
    ASSERT_TRUE(manager->setMorphAnimationBuffer(playedId, "Cylinder", weights.data(),
            targets.data(), 2, 10, 0.0f));
    const Pose before = poseOf(*engine, played);
    // With a duration of zero the record is already over at the moment it starts, so the first
    // pass drops it although the clock has not moved.
    manager->updateAnimations();
    EXPECT_TRUE(morphs().empty());
    EXPECT_TRUE(samePose(poseOf(*engine, played), before));
}

// --- getMorphTargetNames ---

struct NamesCase {
    // Serves as the lookup key and as the test's suffix, so it has to be unique and made of
    // characters a test name allows.
    const char* mesh;
    Names names;
};

void PrintTo(const NamesCase& p, std::ostream* out) { *out << p.mesh; }

class TargetNames : public MorphTargets, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(TargetNames, ListTheMeshsTargetsInOrder) {
    const NamesCase& p = GetParam();
    std::unique_ptr<Names> names;
    // The asset id costs one logged miss but still yields the names, as with the weights and
    // buffer calls.
    EXPECT_EQ(captured([&] { names = manager->getMorphTargetNames(assetId, p.mesh); }),
            Lines{instanceMiss(assetId)});
    // Stops the test here, because the next line dereferences the pointer.
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(*names, p.names);
    // Every instance shares its meshes' names.
    const EntityId referenceId = utils::Entity::smuggle(reference->getRoot());
    EXPECT_TRUE(captured([&] { names = manager->getMorphTargetNames(referenceId, p.mesh); }).empty());
    EXPECT_EQ(*names, p.names);
}

// The order matters, since a name's position is the target's index: Lean is target 3 of Cylinder.
// A joint, an unknown node and a name in the wrong case give an empty list, not a null pointer.
INSTANTIATE_TEST_SUITE_P(Shapes, TargetNames, ::testing::Values(
        NamesCase{"Cylinder", {"Bulge", "Taper", "Stretch", "Lean"}},
        NamesCase{"Cube", {"Inflate", "Squash"}},
        NamesCase{"Cone", {"TipUp", "TipDown", "TipLeft", "TipRight", "TipForward", "TipBack",
                "Widen", "Narrow"}},
        NamesCase{"Root", {}}, // a joint, no mesh
        NamesCase{"Nothing", {}},
        NamesCase{"cube", {}}),
        [](const ::testing::TestParamInfo<NamesCase>& info) { return std::string(info.param.mesh); });

// Even an unresolved id yields a list the caller can use without a null test; the two log lines
// are the sole sign of the failure.
TEST_F(MorphTargets, NamesOfAnUnknownIdAreEmpty) {
    std::unique_ptr<Names> names;
    EXPECT_EQ(captured([&] { names = manager->getMorphTargetNames(4242, "Cylinder"); }),
            (Lines{instanceMiss(4242), assetMiss(4242)}));
    ASSERT_NE(names, nullptr);
    EXPECT_TRUE(names->empty());
}

TEST_F(MorphTargets, NamesFromAPublicGlb) {
    const std::string path = modelPath("valid/SparseMorphCube/singleBlendshapeCube_sparse.glb");
    VELKARI_REQUIRE_FILE(path);
    const EntityId id = quietLoadGlb(path, 1);
    ASSERT_NE(id, 0);
    std::unique_ptr<Names> names;
    // The loader returned an asset id, hence the one instance miss before the names are found.
    EXPECT_EQ(captured([&] { names = manager->getMorphTargetNames(id, "pCube1"); }),
            Lines{instanceMiss(id)});
    EXPECT_EQ(*names, Names{"blendShape1.pCube2"});
}

TEST_F(MorphTargets, NamesFromAPublicGltfWithUnnamedTargets) {
    // Two targets, no names in the file: one entry per target all the same.
    const std::string dir = modelPath("valid/AnimatedMorphCube");
    const std::string path = dir + "/AnimatedMorphCube.gltf";
    VELKARI_REQUIRE_FILE(path);
    StdoutCapture quiet;
    // The glTF file refers to other files, so the loader is given its directory along with its
    // path.
    const EntityId id = manager->loadGltf(path.c_str(), dir.c_str());
    const std::unique_ptr<Names> names = manager->getMorphTargetNames(id, "AnimatedMorphCube");
    quiet.stopText();
    ASSERT_NE(id, 0);
    // Checks the count and leaves the text of the entries open, as the file supplies no names to
    // compare with.
    EXPECT_EQ(names->size(), 2u);
}

// --- locks ---

TEST_F(MorphTargets, OnlyTheBufferCallTakesTheMutex) {
    const std::vector<int32_t> targets = {0};
    const std::vector<float> weights = table(2);
    StdoutCapture quiet;
    // The waits differ on purpose. A call expected to block uses up its whole wait, so 100 ms
    // keeps the test quick; one expected to pass returns at once, so 5 s costs nothing and gives a
    // slow machine room.
    EXPECT_TRUE(waitsForMutex(access().mutex(), [&] {
        manager->setMorphAnimationBuffer(playedId, "Cylinder", weights.data(), targets.data(), 1,
                2, 100.0f);
    }, 100ms));
    EXPECT_FALSE(waitsForMutex(access().mutex(), [&] {
        manager->setMorphTargetWeights(playedId, "Cylinder", weights.data(), 1);
    }, 5s));
    EXPECT_FALSE(waitsForMutex(access().mutex(), [&] {
        manager->getMorphTargetNames(playedId, "Cylinder");
    }, 5s));
    quiet.stopText();
    // The blocked call was delayed, not dropped: once the mutex was free it stored its record.
    EXPECT_EQ(morphs().size(), 1u);
}

} // namespace
} // namespace velkari::testing
