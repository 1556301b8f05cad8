// Starting, stopping and posing glTF animations, and reading their names and durations.

#include "support/Pose.h"
#include "support/ResolutionLines.h"
#include "support/ShapesFixture.h"
#include "support/TestClock.h"

#include <gltfio/Animator.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace velkari::testing {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using filament::gltfio::FilamentInstance;

// Drives glTF playback through the manager's public calls and then inspects the component, the log
// and the pose. Starting adds an entry to the instance's active list and may set up a crossfade
// from the entry it replaces; a later updateAnimations turns the entries into a pose, and stopping
// removes them. setAnimationFrame poses directly, without an entry. Expected poses come from
// running the animator on a second, reference instance of the model. Time comes from a test clock
// that the tests move themselves, so start and fade times can be compared exactly.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Logged by playAnimation for negative indices. Index 0 is accepted, whatever the wording
// suggests.
const std::string kIndexLine = "ERROR: glTF animation index must be greater than zero.";
const std::string kNotAnimatable =
        "ERROR: specified entity is not animatable (has no animation component attached).";
const std::string kCrossfadeLine = "ERROR: crossfade only supported when replaceActive is true.";

// Builds the line for an index the instance does not have. With 4 animations the valid indices are
// 0 to 3, so index 4 already gives it.
std::string outOfRange(int32_t index, size_t count) {
    return "ERROR: glTF animation index " + std::to_string(index) +
           " is out of range; the instance has " + std::to_string(count) + " animations.";
}

// Reduces the active list to its indices, keeping order and duplicates, so that one comparison
// checks content and start order together.
std::vector<int32_t> indicesOf(const AnimationComponent& c) {
    std::vector<int32_t> indices;
    for (const GltfAnimation& g : c.activeGltf) {
        indices.push_back(g.animationIndex);
    }
    return indices;
}

class Playback : public ShapesFixture {
protected:
    // Returns the lines printed during the call; comparing with an empty list asserts that the
    // call logged nothing.
    Lines captured(const std::function<void()>& call) {
        StdoutCapture capture;
        call();
        return capture.stop();
    }
};

// --- playAnimation: the fade fields and the list, by replaceActive and crossfade ---

struct StartCase {
    const char* name;
    bool replaceActive;
    std::vector<int32_t> running; // in start order; the last started 1.2349 s before the call
    // The value passed to playAnimation, in seconds; the next fields are what the component must
    // hold after the call.
    float crossfade;
    // An index of -1 stands for no fade.
    int32_t fadeFromIndex;
    float fadeSecs;
    bool fadeTimeWritten; // else it keeps its earlier value
    // The whole active list expected afterwards, in start order.
    std::vector<int32_t> after;
    // True when the call is refused with the crossfade line; no entry is added then.
    bool message;
};

void PrintTo(const StartCase& p, std::ostream* out) { *out << p.name; }

class StartTable : public Playback, public ::testing::WithParamInterface<StartCase> {};

// Puts the component into a known state by hand, makes one start, and checks the fade fields one
// by one. Filling the list directly gives the entries exact start times.
TEST_P(StartTable, SetsTheFadeAndTheList) {
    const StartCase& p = GetParam();
    AnimationComponent& c = componentOf(played);
    // A fade in progress, and entries started at known times.
    c.fadeFromIndex = kBoneBend;
    // No case can produce 9 or 7 by itself, so finding them afterwards proves that the field was
    // left alone.
    c.fadeSecs = 9.0f;
    c.fadeFromTimeSecs = 7.0f;
    for (size_t k = 0; k < p.running.size(); k++) {
        const bool last = k + 1 == p.running.size();
        GltfAnimation g;
        g.animationIndex = p.running[k];
        // The last entry is 1.2349 s old and the others are 3 s old, so a fade taken from the
        // wrong entry would show as 3.0 instead of 1.234.
        g.startTime = clock.now() - (last ? std::chrono::nanoseconds(1234900000) : std::chrono::seconds(3));
        g.loop = true;
        g.durationSecs = 2.0f;
        c.activeGltf.push_back(g);
    }

    // Loop and reverse are both passed as true, so that the checks on the added entry can tell
    // them from defaults.
    const Lines lines = captured(
            [&] { manager->playAnimation(playedId, kMorphWave, true, true, p.replaceActive, p.crossfade); });

    EXPECT_EQ(lines, p.message ? Lines{kCrossfadeLine} : Lines{});
    EXPECT_EQ(indicesOf(c), p.after);
    EXPECT_EQ(c.fadeFromIndex, p.fadeFromIndex);
    if (std::isnan(p.fadeSecs)) {
        EXPECT_TRUE(std::isnan(c.fadeSecs));
    } else {
        EXPECT_EQ(c.fadeSecs, p.fadeSecs);
    }
    // The last entry had played 1.2349 s: whole milliseconds only.
    EXPECT_EQ(c.fadeFromTimeSecs, p.fadeTimeWritten ? 1.234f : 7.0f);
    // After a refusal the last entry is still the old one, so these checks would look at the wrong
    // animation.
    if (!p.message) {
        const GltfAnimation& added = c.activeGltf.back();
        EXPECT_EQ(added.startTime, clock.now());
        EXPECT_TRUE(added.loop);
        EXPECT_TRUE(added.reverse);
        EXPECT_EQ(added.durationSecs, 2.0f); // MorphWave
    }
}

// Replacing copies the crossfade as given, even -1, and fades from the last entry: with CubeSpin
// and ConeHop running it is ConeHop. With nothing to replace there is no fade, and the old fade
// time stays at 7. Without replaceActive a crossfade of 0.5 is refused, but 0, -0.5 and NaN are
// not above zero, so the call appends and cancels the fade in progress. Starting the same index
// again adds a second entry.
INSTANTIATE_TEST_SUITE_P(Cases, StartTable, ::testing::Values(
        StartCase{"ReplaceFadesFromTheLastEntry", true, {kCubeSpin, kConeHop}, 0.5f, kConeHop, 0.5f, true, {kMorphWave}, false},
        StartCase{"ReplaceKeepsANegativeCrossfade", true, {kConeHop}, -1.0f, kConeHop, -1.0f, true, {kMorphWave}, false},
        StartCase{"ReplaceWithNothingRunningStartsPlainly", true, {}, 0.5f, -1, 0.0f, false, {kMorphWave}, false},
        StartCase{"CrossfadeWithoutReplaceIsRefused", false, {kConeHop}, 0.5f, kBoneBend, 9.0f, false, {kConeHop}, true},
        StartCase{"AppendCancelsTheFade", false, {kConeHop}, 0.0f, -1, 0.0f, false, {kConeHop, kMorphWave}, false},
        StartCase{"AppendWithNegativeCrossfade", false, {kConeHop}, -0.5f, -1, 0.0f, false, {kConeHop, kMorphWave}, false},
        StartCase{"AppendWithNaNCrossfade", false, {kConeHop}, kNaN, -1, 0.0f, false, {kConeHop, kMorphWave}, false},
        StartCase{"SameIndexTwice", false, {kMorphWave}, 0.0f, -1, 0.0f, false, {kMorphWave, kMorphWave}, false}),
        [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(Playback, FadeTimeIsNotWrappedByTheReplacedDuration) {
    manager->playAnimation(playedId, kConeHop, true, false, false, 0.0f); // 1 s long
    // ConeHop lasts 1 s and loops, so after 3.456789 s its position within the loop would be
    // 0.456. The stored time is the full 3.456 instead, cut to whole milliseconds.
    TestClock::advance(3456789us);
    manager->playAnimation(playedId, kCubeSpin, false, false, true, 0.25f);
    const AnimationComponent& c = componentOf(played);
    EXPECT_EQ(c.fadeFromIndex, kConeHop);
    EXPECT_EQ(c.fadeFromTimeSecs, 3.456f);
    EXPECT_EQ(c.activeGltf.size(), 1u);
    EXPECT_FALSE(c.activeGltf[0].loop);
    EXPECT_EQ(c.activeGltf[0].durationSecs, 2.0f);
}

// A clock that moves one millisecond at every reading, so each reading can be told apart.
std::chrono::steady_clock::time_point steppingRead() {
    // Advances before reading, so the first reading is already 1 ms later than the time the test
    // left behind.
    TestClock::advance(1ms);
    return TestClock::now();
}

// Pins down the number and order of clock readings in a replacing start: the fade time takes the
// first, the new entry's start time the second.
TEST_F(Playback, FadeTimeAndStartTimeAreTwoReadings) {
    const auto before = clock.now();
    manager->playAnimation(playedId, kConeHop, true, false, false, 0.0f);
    TestClock::advance(1234900us);
    // Installed after ConeHop has started, so that entry's start time is exactly `before`.
    setAnimationClockForTesting(&steppingRead);
    manager->playAnimation(playedId, kCubeSpin, false, false, true, 0.5f);
    const AnimationComponent& c = componentOf(played);
    ASSERT_EQ(c.activeGltf.size(), 1u);
    // The first reading is 1234.9 + 1 = 1235.9 ms after the start, cut to 1235 ms.
    EXPECT_EQ(c.fadeFromTimeSecs, 1.235f); // the first reading
    // One more step gives 1236.9 ms. If both values shared a reading, this would be 1235.9 ms.
    EXPECT_EQ(c.activeGltf[0].startTime, before + 1236900us); // the second
}

// Guards the lower bound: 0 is a valid index and names the first animation of the model.
TEST_F(Playback, IndexZeroStartsTheFirstAnimation) {
    manager->playAnimation(playedId, 0, false, false, false, 0.0f);
    EXPECT_EQ(indicesOf(componentOf(played)), std::vector<int32_t>{kCubeSpin});
}

// An asset id is accepted for starting; the logged miss is a by-product of trying the id as an
// instance first.
TEST_F(Playback, AssetIdStartsOnTheFirstInstance) {
    EXPECT_EQ(captured([&] { manager->playAnimation(assetId, kConeHop, false, false, false, 0.0f); }),
            Lines{instanceMiss(assetId)});
    EXPECT_EQ(indicesOf(componentOf(played)), std::vector<int32_t>{kConeHop});
}

// --- failures: every line, and nothing changed ---

TEST_F(Playback, FailedStartsLogTheirLinesAndChangeNothing) {
    AnimationComponent& c = componentOf(played);
    // A running entry and a fade are set up first, so that a failed start which had cleared or
    // altered them would be caught.
    manager->playAnimation(playedId, kConeHop, true, false, false, 0.0f);
    c.fadeFromIndex = kCubeSpin;
    c.fadeSecs = 0.5f;
    const std::vector<int32_t> before = indicesOf(c);
    const EntityId nobody = 424242;

    struct Failure {
        const char* what;
        std::function<void()> call;
        Lines lines;
    };
    // The order of the tests shows in the lines: a negative index is reported before the id is
    // looked up, so the unknown id adds nothing. Several calls ask for replaceActive, which must
    // not clear the list before the index has been checked.
    const std::vector<Failure> failures = {
            {"negative index, unknown id", [&] { manager->playAnimation(nobody, -1, false, false, false, 0.0f); },
                    {kIndexLine}},
            {"negative index, instance", [&] { manager->playAnimation(playedId, -1, false, false, true, 0.0f); },
                    {kIndexLine}},
            {"unknown id", [&] { manager->playAnimation(nobody, 0, false, false, true, 0.0f); },
                    {instanceMiss(nobody), assetMiss(nobody)}},
            {"index past the animations", [&] { manager->playAnimation(playedId, 4, false, false, true, 0.0f); },
                    {outOfRange(4, 4)}},
            {"crossfade without replace", [&] { manager->playAnimation(playedId, 0, false, false, false, 0.5f); },
                    {kCrossfadeLine}},
    };
    // The failures run one after the other on the same component, so the state must survive the
    // whole series and not just a single call.
    for (const Failure& f : failures) {
        EXPECT_EQ(captured(f.call), f.lines) << f.what;
        EXPECT_EQ(indicesOf(c), before) << f.what;
        EXPECT_EQ(c.fadeFromIndex, kCubeSpin) << f.what;
        EXPECT_EQ(c.fadeSecs, 0.5f) << f.what;
    }
}

TEST_F(Playback, InstanceWithoutComponentIsNotAnimatableButCanBePosedAndRead) {
    // The reference instance has no component (the fixture took it away).
    const EntityId referenceId = utils::Entity::smuggle(reference->getRoot());
    // Starting needs a component to hold the entry. The instance itself is found, so this is the
    // one line logged.
    EXPECT_EQ(captured([&] { manager->playAnimation(referenceId, 0, false, false, false, 0.0f); }),
            Lines{kNotAnimatable});
    // Stopping where nothing can be running is silent, unlike starting.
    EXPECT_EQ(captured([&] { manager->stopAnimation(referenceId, 0); }), Lines{});
    // Neither call may create the missing component as a side effect.
    EXPECT_FALSE(access().animationManager().hasComponent(reference->getRoot()));

    const Pose rest = poseOf(*engine, reference);
    // Posing works on the instance's animator and not on the active list, so it needs no
    // component. Frame 30 is half a second into the 1 s ConeHop.
    EXPECT_EQ(captured([&] { manager->setAnimationFrame(referenceId, kConeHop, 30); }), Lines{});
    EXPECT_FALSE(samePose(poseOf(*engine, reference), rest));
    float duration = 0;
    EXPECT_EQ(captured([&] { duration = manager->getAnimationDuration(referenceId, kConeHop); }), Lines{});
    EXPECT_EQ(duration, 1.0f);
    EXPECT_EQ(manager->getAnimationNames(referenceId)->size(), 4u);
}

TEST_F(Playback, RemovedFirstInstanceReachedThroughItsAsset) {
    {
        // Its own scope ends this capture before the next one begins.
        StdoutCapture quiet;
        manager->remove(playedId);
    }
    // The asset still leads to its first instance, so the call gets as far as the component test
    // and fails there.
    EXPECT_EQ(captured([&] { manager->playAnimation(assetId, 0, false, false, false, 0.0f); }),
            (Lines{instanceMiss(assetId), kNotAnimatable}));
    // The reference has no component either, so zero also proves that the failed start did not add
    // one back.
    EXPECT_EQ(access().animationManager().getComponentCount(), 0u);
}

// --- stopAnimation ---

TEST_F(Playback, StopRemovesEveryEntryOfTheIndexAndKeepsTheOthersInOrder) {
    AnimationComponent& c = componentOf(played);
    // ConeHop is started twice, at positions 1 and 3, with another entry between. Starts are 10 ms
    // apart, so a start time identifies its entry.
    for (int32_t index : {kCubeSpin, kConeHop, kMorphWave, kConeHop, kBoneBend}) {
        manager->playAnimation(playedId, index, true, false, false, 0.0f);
        TestClock::advance(10ms);
    }
    // A copy, because the stop below shortens the component's own list.
    const std::vector<GltfAnimation> started = c.activeGltf;
    // The fade comes from the very index about to be stopped; the checks below show that stopping
    // leaves the fade fields as they are.
    c.fadeFromIndex = kConeHop;
    c.fadeSecs = 0.5f;
    c.fadeFromTimeSecs = 0.123f;

    EXPECT_EQ(captured([&] { manager->stopAnimation(playedId, kConeHop); }), Lines{});
    // Entries 1 and 3 are gone; what were 0, 2 and 4 move up in the same order and keep their
    // start times.
    ASSERT_EQ(indicesOf(c), (std::vector<int32_t>{kCubeSpin, kMorphWave, kBoneBend}));
    EXPECT_EQ(c.activeGltf[0].startTime, started[0].startTime);
    EXPECT_EQ(c.activeGltf[1].startTime, started[2].startTime);
    EXPECT_EQ(c.activeGltf[2].startTime, started[4].startTime);
    EXPECT_EQ(c.fadeFromIndex, kConeHop);
    EXPECT_EQ(c.fadeSecs, 0.5f);
    EXPECT_EQ(c.fadeFromTimeSecs, 0.123f);

    // An index that is no longer active, a negative one and one past the animations leave the list
    // as it is.
    for (int32_t absent : {int32_t{kConeHop}, -1, 99}) {
        manager->stopAnimation(playedId, absent);
        EXPECT_EQ(indicesOf(c), (std::vector<int32_t>{kCubeSpin, kMorphWave, kBoneBend})) << absent;
    }
}

TEST_F(Playback, StopLeavesThePoseAsTheLastPassLeftIt) {
    manager->playAnimation(playedId, kCubeSpin, true, false, false, 0.0f);
    TestClock::advance(400ms);
    manager->updateAnimations();
    const Pose posed = poseOf(*engine, played);
    manager->stopAnimation(playedId, kCubeSpin);
    TestClock::advance(400ms);
    // With the list empty this pass has nothing to apply, so the cube stays where 400 ms had put
    // it; it does not return to the rest pose.
    manager->updateAnimations();
    EXPECT_TRUE(samePose(poseOf(*engine, played), posed));
}

// Stopping does not fall back to the asset as starting does. The asset id gets the instance miss,
// no asset line follows, and the entry keeps running.
TEST_F(Playback, StopAcceptsInstanceIdsOnly) {
    manager->playAnimation(playedId, kCubeSpin, true, false, false, 0.0f);
    EXPECT_EQ(captured([&] { manager->stopAnimation(assetId, kCubeSpin); }), Lines{instanceMiss(assetId)});
    EXPECT_EQ(captured([&] { manager->stopAnimation(0, kCubeSpin); }), Lines{instanceMiss(0)});
    EXPECT_EQ(indicesOf(componentOf(played)), std::vector<int32_t>{kCubeSpin});
}

// --- setAnimationFrame ---

struct FrameCase {
    int32_t index;
    int32_t frame;
    float time; // what the animator is given
};

// Gives a failing case a readable description in place of the struct's bytes.
void PrintTo(const FrameCase& p, std::ostream* out) {
    *out << "animation " << p.index << " frame " << p.frame;
}

class SetFrame : public Playback, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(SetFrame, PosesAtTheFrameOfSixtyPerSecond) {
    const FrameCase& p = GetParam();
    const Pose rest = poseOf(*engine, played);
    EXPECT_EQ(captured([&] { manager->setAnimationFrame(playedId, p.index, p.frame); }), Lines{});
    // Repeats on the reference what the call should have done, with the time spelled out, so the
    // two poses must agree.
    referenceAnimator().applyAnimation(p.index, p.time);
    // Skinned meshes follow their joints after this step; without it the reference's bone matrices
    // would not belong to the pose just applied.
    referenceAnimator().updateBoneMatrices();
    const Pose actual = poseOf(*engine, played);
    EXPECT_TRUE(samePose(actual, poseOf(*engine, reference)));
    // Frame 0 may coincide with the rest pose, so a visible change is required for later frames
    // alone.
    if (p.frame > 0) {
        EXPECT_FALSE(samePose(actual, rest));
    }
    // Posing leaves no entry behind, so a later pass has nothing to continue from.
    EXPECT_TRUE(componentOf(played).activeGltf.empty());
}

// The time is the frame divided by 60: 45 gives 0.75 s and 90 gives 1.5 s. Frame 150 gives 2.5 s,
// beyond the 2 s of MorphWave, and the reference gets that value unwrapped. Frame 7 has no exact
// value, so the case divides in double precision and then narrows to float.
INSTANTIATE_TEST_SUITE_P(Frames, SetFrame, ::testing::Values(
        FrameCase{kCubeSpin, 0, 0.0f}, FrameCase{kCubeSpin, 30, 0.5f}, FrameCase{kConeHop, 45, 0.75f},
        FrameCase{kBoneBend, 90, 1.5f}, FrameCase{kMorphWave, 150, 2.5f}, FrameCase{kCubeSpin, 7, static_cast<float>(7.0 / 60.0)}));

// Posing takes instance ids and frames from 0 upwards. A negative index gets the range line here,
// not the separate line that starting logs. The pose is compared once at the end, after all four
// refusals.
TEST_F(Playback, SetFrameRefusesWhatTheAnimatorCannotTake) {
    const Pose rest = poseOf(*engine, played);
    EXPECT_EQ(captured([&] { manager->setAnimationFrame(assetId, 0, 30); }), Lines{instanceMiss(assetId)});
    EXPECT_EQ(captured([&] { manager->setAnimationFrame(playedId, 4, 30); }), Lines{outOfRange(4, 4)});
    EXPECT_EQ(captured([&] { manager->setAnimationFrame(playedId, -1, 30); }), Lines{outOfRange(-1, 4)});
    EXPECT_EQ(captured([&] { manager->setAnimationFrame(playedId, 0, -30); }),
            Lines{"ERROR: animation frame -30 must not be negative."});
    EXPECT_TRUE(samePose(poseOf(*engine, played), rest));
}

TEST_F(Playback, ActiveEntryReplacesTheFramePoseAtTheNextPass) {
    manager->playAnimation(playedId, kCubeSpin, true, false, false, 0.0f);
    TestClock::advance(100ms);
    // Frame 90 is 1.5 s, far from the 0.1 s the running entry has reached, so the two poses can be
    // told apart.
    manager->setAnimationFrame(playedId, kCubeSpin, 90);
    const Pose framePose = poseOf(*engine, played);
    manager->updateAnimations();
    // The same history on the reference: the animator keeps what a channel does not drive.
    referenceAnimator().applyAnimation(kCubeSpin, 1.5f);
    referenceAnimator().updateBoneMatrices();
    // The entry's own time, 100 ms after its start: the pass does not go on from the posed frame.
    referenceAnimator().applyAnimation(kCubeSpin, 0.1f);
    referenceAnimator().updateBoneMatrices();
    EXPECT_TRUE(samePose(poseOf(*engine, played), poseOf(*engine, reference)));
    // Without this a pass that did nothing could go unnoticed if the two reference poses happened
    // to be equal.
    EXPECT_FALSE(samePose(poseOf(*engine, played), framePose));
}

// --- durations and names ---

TEST_F(Playback, DurationsOfTheSampleModel) {
    // In index order, in seconds: CubeSpin, ConeHop, MorphWave, BoneBend.
    const float expected[] = {2.0f, 1.0f, 2.0f, 2.0f};
    for (int32_t index = 0; index < 4; index++) {
        EXPECT_EQ(captured([&] { EXPECT_EQ(manager->getAnimationDuration(playedId, index), expected[index]); }), Lines{});
    }
}

TEST_F(Playback, DurationFailuresGiveMinusOne) {
    struct Failure {
        EntityId id;
        int32_t index;
        Lines lines;
    };
    // Durations are read by instance id, so an asset id fails just as 0 does. Both ends of the
    // index range are covered, 4 and -1 with 4 animations.
    const std::vector<Failure> failures = {
            {assetId, 0, {"ERROR: asset not found for entity id."}},
            {0, 0, {"ERROR: asset not found for entity id."}},
            {playedId, 4, {outOfRange(4, 4)}},
            {playedId, -1, {outOfRange(-1, 4)}},
    };
    for (const Failure& f : failures) {
        // Starts at 0 so that the -1 checked below must come from the call.
        float duration = 0;
        EXPECT_EQ(captured([&] { duration = manager->getAnimationDuration(f.id, f.index); }), f.lines)
                << f.id << " " << f.index;
        EXPECT_EQ(duration, -1.0f);
    }
}

// Names can be asked for by either kind of id, and the asset id logs no miss here, unlike when
// starting. An unknown id gets a line of its own and an empty list, not a null pointer.
TEST_F(Playback, NamesByInstanceOrAssetAndNothingForAnUnknownId) {
    const Lines names = {"CubeSpin", "ConeHop", "MorphWave", "BoneBend"};
    std::unique_ptr<std::vector<std::string>> byInstance;
    std::unique_ptr<std::vector<std::string>> byAsset;
    std::unique_ptr<std::vector<std::string>> unknown;
    EXPECT_EQ(captured([&] { byInstance = manager->getAnimationNames(playedId); }), Lines{});
    EXPECT_EQ(captured([&] { byAsset = manager->getAnimationNames(assetId); }), Lines{});
    EXPECT_EQ(captured([&] { unknown = manager->getAnimationNames(31337); }),
            Lines{"Could not resolve entity ID 31337 to FilamentInstance or FilamentAsset"});
    ASSERT_TRUE(byInstance && byAsset && unknown);
    EXPECT_EQ(*byInstance, names);
    EXPECT_EQ(*byAsset, names);
    EXPECT_TRUE(unknown->empty());
}

// --- real models ---

class PlaybackModels : public SceneFixture {
protected:
    EntityId quietLoad(const std::string& relative) {
        const std::string path = modelPath(relative);
        StdoutCapture quiet;
        // Chooses the loader by the last four characters, so the path must have at least that
        // many, and the match is exact on case.
        if (relative.substr(relative.size() - 4) == ".glb") {
            return manager->loadGlb(path.c_str(), 1);
        }
        // The directory is the path up to its last slash. The temporary string holding it lives
        // until the call returns, so its pointer stays valid for the loader.
        return manager->loadGltf(path.c_str(), path.substr(0, path.rfind('/')).c_str());
    }
};

TEST_F(PlaybackModels, NamesAndDurationsOfRealModels) {
    struct Model {
        const char* file;
        Lines names;
        std::vector<float> durations; // checked for GLB files, whose instances have ids
    };
    // The expected names keep the file's order. CesiumMan has one animation without a name, which
    // still gets an entry, an empty string; Box has no animations and gives an empty list.
    const std::vector<Model> models = {
            {"valid/Fox/Fox.glb", {"Survey", "Walk", "Run"}, {3.416667f, 0.7083333f, 1.158333f}},
            {"valid/CesiumMan/CesiumMan.glb", {""}, {2.0f}},
            {"valid/Box/Box.glb", {}, {}},
            {"valid/InterpolationTest/InterpolationTest.gltf",
                    {"Step Scale", "Linear Scale", "CubicSpline Scale", "Step Rotation",
                            "CubicSpline Rotation", "Linear Rotation", "Step Translation",
                            "CubicSpline Translation", "Linear Translation"},
                    {}},
    };
    for (const Model& model : models) {
        // A model that is not on disk is passed over, and the remaining ones are still checked.
        if (!fileExists(modelPath(model.file))) {
            continue;
        }
        const EntityId assetId = quietLoad(model.file);
        ASSERT_NE(assetId, 0) << model.file;
        EXPECT_EQ(*manager->getAnimationNames(assetId), model.names) << model.file;
        // Durations need an instance id, while loading returned the asset's, so the id is taken
        // from the root of the asset's instance.
        FilamentInstance* instance = access().assetsById().at(assetId)->getInstance();
        const EntityId instanceId = utils::Entity::smuggle(instance->getRoot());
        for (size_t k = 0; k < model.durations.size(); k++) {
            // A tolerance is needed because the table holds rounded decimals, such as 3.416667.
            EXPECT_NEAR(manager->getAnimationDuration(instanceId, static_cast<int32_t>(k)),
                    model.durations[k], 1e-5f)
                    << model.file << " " << k;
        }
    }
}

TEST_F(PlaybackModels, ModelWithoutAnimationsTakesNoIndex) {
    const std::string file = "valid/Box/Box.glb";
    VELKARI_REQUIRE_FILE(modelPath(file));
    const EntityId assetId = quietLoad(file);
    ASSERT_NE(assetId, 0);
    FilamentInstance* instance = access().assetsById().at(assetId)->getInstance();
    const EntityId instanceId = utils::Entity::smuggle(instance->getRoot());
    StdoutCapture capture;
    // Index 0 is the lowest valid index elsewhere, but with no animations there is no valid one.
    // The three calls must refuse it with the same line, which reports 0 animations.
    manager->playAnimation(instanceId, 0, false, false, false, 0.0f);
    manager->setAnimationFrame(instanceId, 0, 1);
    const float duration = manager->getAnimationDuration(instanceId, 0);
    const Lines lines = capture.stop();
    EXPECT_EQ(lines, (Lines{outOfRange(0, 0), outOfRange(0, 0), outOfRange(0, 0)}));
    EXPECT_EQ(duration, -1.0f);
    AnimationComponentManager& m = access().animationManager();
    // The loaded instance does have a component, so the refusal came from the empty animation
    // list, and no entry was left behind.
    EXPECT_TRUE(m.elementAt<0>(m.getInstance(instance->getRoot())).activeGltf.empty());
}

} // namespace
} // namespace velkari::testing
