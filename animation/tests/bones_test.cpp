// Bone matrices written at once, bone animations fed by the host, and the reset to the rest pose,
// on the sample model (skin 0 deforms "Cylinder"; joints "Root", then "Bone" one unit above it)
// and on public skinned models.

#include "support/GlbBuilder.h"
#include "support/MutexProbe.h"
#include "support/Pose.h"
#include "support/ShapesFixture.h"
#include "support/TestClock.h"

#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <gltfio/Animator.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <headless/Inspect.h>
#include <math/mat3.h>
#include <math/mat4.h>
#include <math/vec3.h>
#include <utils/NameComponentManager.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace velkari::testing {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using filament::gltfio::FilamentInstance;
using filament::math::float3;
using filament::math::mat4f;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// This is pi in radians; halved, it gives the quarter turn used below.
constexpr float kHalfTurn = 3.14159265f;

const std::string kNotAnimatable =
        "ERROR: specified entity is not animatable (has no animation component attached).";

// Logged when an id is not an instance. An asset id produces this line alone, and an unknown id
// produces it followed by the asset line.
std::string instanceMiss(EntityId id) {
    return "Failed to find FilamentInstance for entity " + std::to_string(id);
}
std::string assetMiss(EntityId id) {
    return "Failed to find FilamentAsset for entity " + std::to_string(id);
}

// Returns just the lines printed during the call. Tests compare the whole list, so an extra line
// fails them as surely as a missing one.
Lines captured(const std::function<void()>& call) {
    StdoutCapture capture;
    call();
    return capture.stop();
}

::testing::AssertionResult nearMatrix(const mat4f& actual, const mat4f& expected,
        float tolerance = 1e-5f) {
    for (size_t c = 0; c < 4; c++) {
        for (size_t r = 0; r < 4; r++) {
            // The comparison is written as a negated <= so that NaN fails: NaN <= tolerance is
            // false, whereas a plain > test would let it through.
            if (!(std::fabs(actual[c][r] - expected[c][r]) <= tolerance)) {
                return ::testing::AssertionFailure() << "element " << c << "," << r
                                                     << "\n  actual   " << toString(actual)
                                                     << "\n  expected " << toString(expected);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Flattens column by column, 16 floats to a frame, which is the layout addBoneAnimation reads. A
// frame's translation lands at offsets 12, 13 and 14.
std::vector<float> floatsOf(const std::vector<mat4f>& frames) {
    std::vector<float> floats;
    for (const mat4f& m : frames) {
        for (size_t c = 0; c < 4; c++) {
            for (size_t r = 0; r < 4; r++) {
                floats.push_back(m[c][r]);
            }
        }
    }
    return floats;
}

// Adds shortcuts for reading joints and bones to the shared sample scene. The tests animate
// `played`, which has an animation component. `reference` has none, so it serves both as the pose
// to compare with and as the target that must be refused.
class Bones : public ShapesFixture {
protected:
    void SetUp() override {
        ShapesFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function. Without this
        // check the lines below would go on with a scene that was not set up.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        cylinder = manager->findEntityByName(played, "Cylinder");
        ASSERT_FALSE(cylinder.isNull());
        ASSERT_EQ(played->getSkinCount(), 1u);
        ASSERT_EQ(played->getJointCountAt(0), 2u);
        // Calls on the manager take integer ids, so the root entity is converted once here.
        referenceId = utils::Entity::smuggle(reference->getRoot());
    }

    filament::RenderableManager& rm() { return engine->getRenderableManager(); }
    filament::TransformManager& tm() { return engine->getTransformManager(); }

    utils::Entity joint(const FilamentInstance* instance, size_t j) {
        return instance->getJointsAt(0)[j];
    }
    mat4f localOf(utils::Entity e) { return tm().getTransform(tm().getInstance(e)); }
    mat4f worldOf(utils::Entity e) { return tm().getWorldTransform(tm().getInstance(e)); }
    void setLocal(utils::Entity e, const mat4f& m) { tm().setTransform(tm().getInstance(e), m); }
    // Reads back the matrices held for the mesh's renderable, in joint order, so index 1 is
    // "Bone".
    std::vector<mat4f> bonesOf(utils::Entity mesh) {
        return headless::getBones(rm(), rm().getInstance(mesh));
    }

    // The skinning matrix of joint j of skin 0 for `mesh`, with `transform` in the joint's frame.
    mat4f skinning(const FilamentInstance* instance, utils::Entity mesh, size_t j,
            const mat4f& transform = mat4f{}) {
        const mat4f bind = instance->getInverseBindMatricesAt(0)[j];
        // Read from right to left: the bind matrix takes a vertex into the joint's space,
        // `transform` acts there, the joint's world matrix poses it, and the inverse mesh matrix
        // brings it back into the mesh's space. Moving `transform` to another place would apply it
        // along different axes.
        return inverse(worldOf(mesh)) * worldOf(joint(instance, j)) * transform * bind;
    }

    // A live reference into the component, so it shows what a later call adds or removes. It must
    // not be used once the component itself is gone.
    std::vector<BoneAnimation>& boneAnimations() { return componentOf(played).activeBone; }

    utils::Entity cylinder;
    EntityId referenceId = 0;
};

// --- setBoneTransform ---

TEST_F(Bones, IdentityWritesTheJointsSkinningMatrix) {
    // Move the model and bend the bone so that neither the mesh nor the joint sits at rest.
    {
        StdoutCapture quiet;
        manager->setPosition(playedId, 0.5f, -2.0f, 3.0f);
    }
    // Multiplying on the right turns the bone about its own origin and leaves its offset from the
    // parent unchanged.
    setLocal(joint(played, 1), localOf(joint(played, 1)) * mat4f::rotation(0.7f, float3{0, 0, 1}));
    const std::vector<mat4f> before = bonesOf(cylinder);
    ASSERT_EQ(before.size(), 2u);

    // Starts as the opposite of the expected result, so the check below depends on the value the
    // call returned.
    bool written = false;
    EXPECT_TRUE(captured([&] {
        written = manager->setBoneTransform(playedId, "Cylinder", 0, "Bone", mat4f{});
    }).empty());
    EXPECT_TRUE(written);
    const std::vector<mat4f> after = bonesOf(cylinder);
    // Computed after the call from the joint's current world matrix, which matches only if the
    // call posed the bone from the bent joint and left that joint alone.
    const mat4f expected = skinning(played, cylinder, 1);
    EXPECT_TRUE(nearMatrix(after[1], expected));
    EXPECT_FALSE(nearMatrix(expected, before[1])); // the bend shows
    EXPECT_TRUE(sameMatrix(after[0], before[0])); // one matrix, at the bone's index
    // The joint's own transform is not changed, and the next pass writes the same bone.
    manager->updateAnimations();
    EXPECT_TRUE(nearMatrix(bonesOf(cylinder)[1], after[1]));
}

TEST_F(Bones, TranslationMovesAlongTheJointsOwnAxis) {
    // A quarter turn about z: the joint's own y axis points along the model's -x.
    setLocal(joint(played, 1), localOf(joint(played, 1)) * mat4f::rotation(kHalfTurn / 2, float3{0, 0, 1}));
    // The identity gives a baseline in the same pose, so the difference from it is the effect of
    // the translation alone.
    ASSERT_TRUE(manager->setBoneTransform(playedId, "Cylinder", 0, "Bone", mat4f{}));
    const mat4f plain = bonesOf(cylinder)[1];
    ASSERT_TRUE(manager->setBoneTransform(playedId, "Cylinder", 0, "Bone",
            mat4f::translation(float3{0, 1, 0})));
    const mat4f shifted = bonesOf(cylinder)[1];
    const float3 shift = shifted[3].xyz - plain[3].xyz;
    // The turn takes (0, 1, 0) to (-1, 0, 0). A shift along y here would mean that the translation
    // was applied in the model's axes.
    EXPECT_NEAR(shift.x, -1.0f, 1e-5f);
    EXPECT_NEAR(shift.y, 0.0f, 1e-5f);
    EXPECT_NEAR(shift.z, 0.0f, 1e-5f);
    for (size_t c = 0; c < 3; c++) {
        // Exact equality is right here: a translation multiplied in on the joint's side reaches
        // only the fourth column, and the bind's first three columns have a zero in their last
        // row.
        EXPECT_EQ(shifted[c], plain[c]) << "column " << c;
    }
}

// One call that must be refused, with the complete output expected from it. The name becomes part
// of the test's name, so it may hold only letters, digits and underscores.
struct TransformRefusal {
    const char* name;
    const char* mesh;
    int32_t skin;
    const char* bone;
    Lines lines;
};

// Makes a failing case print its name instead of the raw bytes of the struct.
void PrintTo(const TransformRefusal& p, std::ostream* out) { *out << p.name; }

class TransformRefusals : public Bones, public ::testing::WithParamInterface<TransformRefusal> {};

TEST_P(TransformRefusals, LogTheirLineAndWriteNothing) {
    const TransformRefusal& p = GetParam();
    const Pose before = poseOf(*engine, played);
    // Starts true, so the false expected below has to come from the call.
    bool written = true;
    EXPECT_EQ(captured([&] {
        // The translation is not the identity, so a write that slipped through would change the
        // pose compared below.
        written = manager->setBoneTransform(playedId, p.mesh, p.skin, p.bone,
                mat4f::translation(float3{1, 2, 3}));
    }),
            p.lines);
    EXPECT_FALSE(written);
    EXPECT_TRUE(samePose(poseOf(*engine, played), before));
}

// The sample has a single skin, so 0 is the only valid index, and both 1 and -1 end in the same
// line as a missing bone. The mesh is resolved first: "Root" with skin 7 and bone "Nope" reports
// just the renderable.
INSTANTIATE_TEST_SUITE_P(Cases, TransformRefusals, ::testing::Values(
        TransformRefusal{"NoSuchMesh", "Cylinders", 0, "Bone", {"Failed to find entity Cylinders."}},
        // A joint has no renderable; that is found before any skin is looked at.
        TransformRefusal{"MeshWithoutRenderable", "Root", 7, "Nope", {"Invalid renderable"}},
        TransformRefusal{"SkinOnePastTheLast", "Cylinder", 1, "Bone", {"Failed to find bone Bone"}},
        TransformRefusal{"NegativeSkin", "Cylinder", -1, "Bone", {"Failed to find bone Bone"}},
        TransformRefusal{"NoSuchBone", "Cylinder", 0, "Bones", {"Failed to find bone Bones"}},
        TransformRefusal{"BoneNamesDifferInCase", "Cylinder", 0, "bone", {"Failed to find bone bone"}}),
        [](const ::testing::TestParamInfo<TransformRefusal>& info) { return std::string(info.param.name); });

TEST_F(Bones, TransformThroughAnAssetIdUsesTheFirstInstance) {
    // Turning the root makes the expected matrix differ from the rest matrix, so a call that wrote
    // nothing would be noticed.
    setLocal(joint(played, 0), localOf(joint(played, 0)) * mat4f::rotation(0.3f, float3{1, 0, 0}));
    bool written = false;
    EXPECT_EQ(captured([&] {
        // The asset id is not an instance id, so one miss is logged before the call goes on with
        // the asset's first instance.
        written = manager->setBoneTransform(assetId, "Cylinder", 0, "Root", mat4f{});
    }),
            Lines{instanceMiss(assetId)});
    EXPECT_TRUE(written);
    EXPECT_TRUE(nearMatrix(bonesOf(cylinder)[0], skinning(played, cylinder, 0)));

    EXPECT_EQ(captured([&] {
        written = manager->setBoneTransform(99, "Cylinder", 0, "Root", mat4f{});
    }),
            (Lines{instanceMiss(99), assetMiss(99)}));
    // The flag was true after the first call, so this false belongs to the unknown id.
    EXPECT_FALSE(written);
}

TEST_F(Bones, TransformOnAMeshNoSkinDeformsChangesNothing) {
    const Pose before = poseOf(*engine, played);
    // "Cube" has a renderable and skin 0 has the bone, so nothing is refused. The return value
    // says the request was accepted, not that a matrix was written.
    EXPECT_TRUE(manager->setBoneTransform(playedId, "Cube", 0, "Bone",
            mat4f::translation(float3{1, 0, 0})));
    EXPECT_TRUE(samePose(poseOf(*engine, played), before));
}

TEST_F(Bones, TransformOnAPublicModelWithRotatedJoints) {
    const std::string path = modelPath("valid/Fox/Fox.glb");
    VELKARI_REQUIRE_FILE(path);
    const EntityId id = quietLoadGlb(path, 1);
    ASSERT_NE(id, 0);
    // Resolving an asset id logs a miss, which is swallowed here. The capture ends before the
    // assertions so that their messages reach the console.
    StdoutCapture quiet;
    FilamentInstance* fox = manager->resolveInstance(id);
    quiet.stopText();
    ASSERT_NE(fox, nullptr);
    const utils::Entity mesh = manager->findEntityByName(fox, "fox");
    ASSERT_FALSE(mesh.isNull());
    const size_t hip = 2;
    // Ties index 2 to the bone's name. The calls below find the bone by name while the matrices
    // are read by index, so the two must agree.
    ASSERT_STREQ(access().nameManager()->getName(
            access().nameManager()->getInstance(joint(fox, hip))), "b_Hip_01");

    const EntityId foxId = utils::Entity::smuggle(fox->getRoot());
    ASSERT_TRUE(manager->setBoneTransform(foxId, "fox", 0, "b_Hip_01", mat4f{}));
    const mat4f plain = bonesOf(mesh)[hip];
    // Checks the plain matrix first, because the shift below is measured from it.
    EXPECT_TRUE(nearMatrix(plain, skinning(fox, mesh, hip), 1e-4f));

    ASSERT_TRUE(manager->setBoneTransform(foxId, "fox", 0, "b_Hip_01",
            mat4f::translation(float3{0, 1, 0})));
    const float3 shift = bonesOf(mesh)[hip][3].xyz - plain[3].xyz;
    // The joint's y axis, seen from the mesh: not the model's y axis.
    const float3 axis = (inverse(worldOf(mesh)) * worldOf(joint(fox, hip)))[1].xyz;
    // The bind matrix cancels out of the difference, leaving the second column of the
    // mesh-relative joint matrix as the expected shift.
    EXPECT_NEAR(shift.x, axis.x, 1e-4f);
    EXPECT_NEAR(shift.y, axis.y, 1e-4f);
    EXPECT_NEAR(shift.z, axis.z, 1e-4f);
    // Guards the test itself: if the joint's y axis matched the model's, a translation applied in
    // the wrong space would pass as well.
    EXPECT_GT(std::fabs(shift.y - 1.0f), 0.1f);
}

// --- addBoneAnimation: what it stores ---

TEST_F(Bones, AnimationStoresTheHostsFrames) {
    // Column-major, so the 2 at offset 12 is the x translation.
    const std::vector<float> frame = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
    const char* meshes[] = {"Cylinder"};
    bool queued = false;
    EXPECT_TRUE(captured([&] {
        queued = manager->addBoneAnimation(playedId, frame.data(), 1, "Bone", meshes, 1, 40.0f, false);
    }).empty());
    EXPECT_TRUE(queued);
    ASSERT_EQ(boneAnimations().size(), 1u);
    const BoneAnimation& b = boneAnimations()[0];
    ASSERT_EQ(b.frameTransforms.size(), 1u);
    EXPECT_TRUE(sameMatrix(b.frameTransforms[0], mat4f::translation(float3{2, 0, 0})));
    // Skin 0 lists "Root" and then "Bone", so the name resolves to index 1.
    EXPECT_EQ(b.boneIndex, 1u);
    EXPECT_EQ(b.skinIndex, 0u);
    EXPECT_EQ(b.targetMeshes, std::vector<utils::Entity>{cylinder});
    EXPECT_EQ(b.frameCount, 1);
    EXPECT_EQ(b.frameLengthMs, 40.0f);
    // One frame of 40 ms gives 1 * 40 / 1000 = 0.04 s.
    EXPECT_EQ(b.durationSecs, 0.04f);
    // The test clock stands still until a test moves it, so the start time can be compared
    // exactly.
    EXPECT_EQ(b.startTime, TestClock::now());
    EXPECT_FALSE(b.loop);
    EXPECT_FALSE(b.reverse);
}

TEST_F(Bones, AnimationOfTenFramesOf100ms) {
    std::vector<mat4f> given;
    for (int k = 0; k < 10; k++) {
        // The translation stands on the left, so the rotation does not turn the offset. The last
        // frame, k = 9, sits at y = 0.9 and is turned by 0.45 radians.
        given.push_back(mat4f::translation(float3{0, 0.1f * float(k), 0}) *
                        mat4f::rotation(0.05f * float(k), float3{1, 0, 0}));
    }
    const std::vector<float> frames = floatsOf(given);
    ASSERT_TRUE(manager->addBoneAnimation(playedId, frames.data(), 10, "Root", nullptr, 0, 100.0f, false));
    ASSERT_EQ(boneAnimations().size(), 1u);
    const BoneAnimation& b = boneAnimations()[0];
    // Ten frames of 100 ms last 10 * 100 / 1000 = 1 s. The last frame counts with its full length,
    // not only the nine steps between frames.
    EXPECT_EQ(b.durationSecs, 1.0f);
    EXPECT_EQ(b.frameCount, 10);
    EXPECT_EQ(b.frameLengthMs, 100.0f);
    EXPECT_EQ(b.boneIndex, 0u);
    EXPECT_TRUE(b.targetMeshes.empty()); // no meshes named: accepted all the same
    // The frames come back equal to what was given, in order, even though they contain rotations.
    EXPECT_EQ(floatsOf(b.frameTransforms), frames);
}

TEST_F(Bones, AnimationWithoutFramesIsAcceptedAndRemovedByTheFirstPass) {
    const Pose before = poseOf(*engine, played);
    // With a total of 0 the frame pointer may be null.
    ASSERT_TRUE(manager->addBoneAnimation(playedId, nullptr, 0, "Bone", nullptr, 0, 100.0f, false));
    ASSERT_EQ(boneAnimations().size(), 1u);
    EXPECT_EQ(boneAnimations()[0].durationSecs, 0.0f);
    EXPECT_EQ(boneAnimations()[0].frameCount, 0);
    // The clock has not moved, yet the animation is over: an elapsed time of 0 s already reaches a
    // duration of 0 s.
    manager->updateAnimations();
    EXPECT_TRUE(boneAnimations().empty());
    EXPECT_TRUE(samePose(poseOf(*engine, played), before));
}

TEST_F(Bones, ModelSpaceFramesWithARotationFreeBindStayAsGiven) {
    // The sample model's inverse bind matrices are translations only.
    const mat4f bind = played->getInverseBindMatricesAt(0)[1];
    // Checks the premise of the test: rebuilding the matrix from its translation alone must give
    // the same matrix back. A bind with a rotation would change the frames, as the next test
    // shows.
    ASSERT_TRUE(sameMatrix(mat4f::translation(bind[3].xyz), bind)) << toString(bind);
    const std::vector<mat4f> given = {
            mat4f::translation(float3{1, 2, 3}) * mat4f::rotation(0.4f, float3{0, 1, 0}),
            mat4f::rotation(1.1f, float3{0, 0, 1})};
    const std::vector<float> frames = floatsOf(given);
    ASSERT_TRUE(manager->addBoneAnimation(playedId, frames.data(), 2, "Bone", nullptr, 0, 50.0f, true));
    ASSERT_EQ(boneAnimations().size(), 1u);
    ASSERT_EQ(boneAnimations()[0].frameTransforms.size(), 2u);
    for (size_t k = 0; k < 2; k++) {
        // With no bind rotation the change of axes is an identity, so a tight tolerance is enough
        // for both the moved and the turned frame.
        EXPECT_TRUE(nearMatrix(boneAnimations()[0].frameTransforms[k], given[k], 1e-6f)) << k;
    }
}

TEST_F(Bones, ModelSpaceFramesAreTurnedIntoTheBonesBindAxes) {
    const std::string path = modelPath("valid/Fox/Fox.glb");
    VELKARI_REQUIRE_FILE(path);
    const EntityId id = quietLoadGlb(path, 1);
    ASSERT_NE(id, 0);
    StdoutCapture quiet;
    FilamentInstance* fox = manager->resolveInstance(id);
    quiet.stopText();
    ASSERT_NE(fox, nullptr);
    const EntityId foxId = utils::Entity::smuggle(fox->getRoot());
    const size_t hip = 2;
    // The bind rotation R, read off the inverse bind matrix's columns (its scale is uniform).
    const mat4f bind = fox->getInverseBindMatricesAt(0)[hip];
    // Starts as the identity, so the fourth column stays (0, 0, 0, 1) and the result is a pure
    // rotation.
    mat4f rotation;
    for (size_t c = 0; c < 3; c++) {
        // Normalising removes the scale and leaves the direction of the axis.
        rotation[c] = filament::math::float4{normalize(bind[c].xyz), 0};
    }
    // If R were the identity, R F R^-1 would equal F and the test could not tell converted frames
    // from untouched ones.
    ASSERT_FALSE(nearMatrix(rotation, mat4f{}, 0.1f)) << "the hip's bind is expected to turn";

    const float3 t{1, 2, 3};
    const mat4f turn = mat4f::rotation(0.5f, float3{0, 0, 1});
    // One frame only moves and the other only turns, so the two effects of the conversion are
    // checked separately.
    const std::vector<float> frames = floatsOf({mat4f::translation(t), turn});
    const char* meshes[] = {"fox"};
    ASSERT_TRUE(manager->addBoneAnimation(foxId, frames.data(), 2, "b_Hip_01", meshes, 1, 100.0f, true));
    AnimationComponentManager& m = access().animationManager();
    // at() throws if nothing was queued, which is better than reading past the end of the vector.
    const BoneAnimation& b = m.elementAt<0>(m.getInstance(fox->getRoot())).activeBone.at(0);
    EXPECT_EQ(b.boneIndex, hip);
    // R T(t) R^-1 is a translation by R t; R F R^-1 turns by the same angle about R's image of z.
    EXPECT_TRUE(nearMatrix(b.frameTransforms[0], mat4f::translation((rotation * filament::math::float4{t, 1}).xyz), 1e-4f));
    // The columns of R are orthonormal, so its transpose serves as its inverse.
    EXPECT_TRUE(nearMatrix(b.frameTransforms[1], rotation * turn * transpose(rotation), 1e-4f));
}

// --- addBoneAnimation: refusals ---

struct AnimationRefusal {
    const char* name;
    const char* bone;
    // May be empty, which is accepted; the rows that leave it empty are refused for their frame
    // length or total.
    std::vector<const char*> meshes;
    int32_t frameTotal;
    // Given in milliseconds. NaN, infinity and a negative length are tried here.
    float frameMs;
    Lines lines;
};

void PrintTo(const AnimationRefusal& p, std::ostream* out) { *out << p.name; }

// Joins the scene fixture with the parameter, so a test body can use both.
class AnimationRefusals : public Bones, public ::testing::WithParamInterface<AnimationRefusal> {};

TEST_P(AnimationRefusals, LogTheirLineReturnFalseAndStoreNothing) {
    const AnimationRefusal& p = GetParam();
    // One animation already queued stays as it is.
    const std::vector<float> one = floatsOf({mat4f::translation(float3{0, 3, 0})});
    // This one targets "Root" while the refused calls name another bone, so the stored index
    // reveals which of them is in the queue.
    ASSERT_TRUE(manager->addBoneAnimation(playedId, one.data(), 1, "Root", nullptr, 0, 100.0f, false));
    // Holds four frames, 64 floats, which covers the largest total in the table.
    const std::vector<float> frames = floatsOf(std::vector<mat4f>(4, mat4f{}));
    bool queued = true;
    EXPECT_EQ(captured([&] {
        queued = manager->addBoneAnimation(playedId, frames.data(), p.frameTotal, p.bone,
                p.meshes.data(), static_cast<int32_t>(p.meshes.size()), p.frameMs, false);
    }),
            p.lines);
    EXPECT_FALSE(queued);
    ASSERT_EQ(boneAnimations().size(), 1u);
    EXPECT_EQ(boneAnimations()[0].boneIndex, 0u);
    // The queue's size alone would miss an entry that had been overwritten, so the stored frames
    // are compared too.
    EXPECT_EQ(floatsOf(boneAnimations()[0].frameTransforms), one);
}

// In SecondMeshMissing the search stops at the first name it cannot find: "Missing" is not
// reported, and the "Cylinder" found before it leaves nothing stored. In NegativeLengthAndTotal
// the product is positive, -4 * -100 = 400 ms, so a check of the duration alone would accept it.
INSTANTIATE_TEST_SUITE_P(Cases, AnimationRefusals, ::testing::Values(
        AnimationRefusal{"NoSuchBone", "Bones", {"Cylinder"}, 4, 100.0f, {"Failed to find bone Bones"}},
        AnimationRefusal{"SecondMeshMissing", "Bone", {"Cylinder", "Nope", "Missing"}, 4, 100.0f,
                {"Mesh target Nope for bone animation could not be found"}},
        AnimationRefusal{"NaNFrameLength", "Bone", {}, 4, kNaN,
                {"ERROR: frame length nan ms with 4 frames does not describe a bone animation."}},
        AnimationRefusal{"InfiniteFrameLength", "Bone", {}, 4, kInf,
                {"ERROR: frame length inf ms with 4 frames does not describe a bone animation."}},
        AnimationRefusal{"NegativeLengthAndTotal", "Bone", {}, -4, -100.0f,
                {"ERROR: frame length -100.000000 ms with -4 frames does not describe a bone "
                 "animation."}}),
        [](const ::testing::TestParamInfo<AnimationRefusal>& info) { return std::string(info.param.name); });

TEST_F(Bones, AnimationRefusesAnInstanceWithoutComponent) {
    const std::vector<float> frames = floatsOf({mat4f{}});
    bool queued = true;
    EXPECT_EQ(captured([&] {
        // The reference instance resolves without a miss, so the refusal for the absent component
        // is the only line.
        queued = manager->addBoneAnimation(referenceId, frames.data(), 1, "Bone", nullptr, 0, 100.0f, false);
    }),
            Lines{kNotAnimatable});
    EXPECT_FALSE(queued);

    // After this the asset id still resolves to an instance, but one without a component. The
    // output is therefore the miss for the instance id followed by the refusal.
    manager->remove(playedId);
    EXPECT_EQ(captured([&] {
        queued = manager->addBoneAnimation(assetId, frames.data(), 1, "Bone", nullptr, 0, 100.0f, false);
    }),
            (Lines{instanceMiss(assetId), kNotAnimatable}));
    EXPECT_FALSE(queued);

    EXPECT_EQ(captured([&] {
        // An unknown id stops at the lookup, so the line about the missing component does not
        // appear.
        queued = manager->addBoneAnimation(31337, frames.data(), 1, "Bone", nullptr, 0, 100.0f, false);
    }),
            (Lines{instanceMiss(31337), assetMiss(31337)}));
    EXPECT_FALSE(queued);
}

// --- addBoneAnimation played by the update ---

TEST_F(Bones, UpdatePlaysTheQueuedFramesOnTheRestTransform) {
    const utils::Entity bone = joint(played, 1);
    const mat4f rest = localOf(bone);
    // Fixes the rest transform at (0, 1, 0), on which the literal positions below depend.
    ASSERT_TRUE(sameMatrix(rest, mat4f::translation(float3{0, 1, 0}))) << toString(rest);
    const std::vector<float> frames =
            floatsOf({mat4f{}, mat4f::translation(float3{1, 0, 0}), mat4f::translation(float3{1, 0, 2})});
    const char* meshes[] = {"Cylinder"};
    ASSERT_TRUE(manager->addBoneAnimation(playedId, frames.data(), 3, "Bone", meshes, 1, 100.0f, false));
    const auto start = TestClock::now();

    struct Moment {
        double ms;
        float3 position;
    };
    // At 50 ms playback is halfway from frame 0 to frame 1, so x = 0.5. At 175 ms it is three
    // quarters of the way from frame 1 to frame 2, so z = 0.75 * 2 = 1.5. Frame 2 is reached at
    // 200 ms and holds at 260 ms. The y of 1 comes from the rest transform.
    for (const Moment& at : {Moment{50.0, {0.5f, 1, 0}}, Moment{175.0, {1, 1, 1.5f}},
                 Moment{260.0, {1, 1, 2}}}) { // the last frame holds
        // Times are measured from the start, so a step does not depend on the ones before it.
        TestClock::at(start, at.ms);
        manager->updateAnimations();
        EXPECT_TRUE(nearMatrix(localOf(bone), mat4f::translation(at.position))) << at.ms << " ms";
        // The bone matrices follow within the pass.
        EXPECT_TRUE(nearMatrix(bonesOf(cylinder)[1], skinning(played, cylinder, 1))) << at.ms << " ms";
        // Holding the last frame still counts as playing; the entry stays queued until the full
        // 300 ms have passed.
        EXPECT_EQ(boneAnimations().size(), 1u);
    }
    // Shows that the comparison in the loop was against a bone that had really moved.
    EXPECT_FALSE(nearMatrix(bonesOf(cylinder)[1], mat4f{}));

    // Finished at 0.3 s; the joint keeps the last transform written.
    const mat4f last = localOf(bone);
    // Exactly 3 * 100 ms: the end itself already counts as finished.
    TestClock::at(start, 300.0);
    manager->updateAnimations();
    EXPECT_TRUE(boneAnimations().empty());
    // An ended animation does not put the joint back to rest; that takes a call to resetBones.
    EXPECT_TRUE(sameMatrix(localOf(bone), last));
}

// --- resetBones ---

TEST_F(Bones, ResetRestoresTheRestPoseAndKeepsTheAnimations) {
    const std::vector<float> frames = floatsOf({mat4f::translation(float3{0, 0, 4})});
    // A frame of 1000 ms keeps the animation running through both updates, at 100 and 200 ms.
    ASSERT_TRUE(manager->addBoneAnimation(playedId, frames.data(), 1, "Bone", nullptr, 0, 1000.0f, false));
    TestClock::advance(100ms);
    manager->updateAnimations();
    // With the animation already on joint 1, this bends joint 0, and the next line writes a bone
    // matrix directly. The reset thus has three different changes to undo.
    setLocal(joint(played, 0), mat4f::rotation(0.9f, float3{1, 0, 0}));
    ASSERT_TRUE(manager->setBoneTransform(playedId, "Cylinder", 0, "Root", mat4f::translation(float3{5, 0, 0})));

    EXPECT_TRUE(captured([&] { manager->resetBones(playedId); }).empty());
    // The untouched reference instance shows the rest pose as loaded.
    for (size_t j = 0; j < 2; j++) {
        EXPECT_TRUE(sameMatrix(localOf(joint(played, j)), localOf(joint(reference, j)))) << j;
        // The restored transforms must also be the ones captured in the component, which is where
        // the rest pose is kept.
        EXPECT_TRUE(sameMatrix(localOf(joint(played, j)), componentOf(played).restLocalTransforms[j]));
    }
    // The identity leaves the vertices as they were modelled, so the direct write to "Root" is
    // gone too.
    for (const mat4f& m : bonesOf(cylinder)) {
        EXPECT_TRUE(sameMatrix(m, mat4f{})) << toString(m);
    }
    // The reset does not empty the queue, so its effect on an animated joint lasts only until the
    // next update.
    ASSERT_EQ(boneAnimations().size(), 1u);

    // The next pass poses the animated joint again.
    TestClock::advance(100ms);
    manager->updateAnimations();
    // The rest (0, 1, 0) and the frame's (0, 0, 4) combine to (0, 1, 4), counted from rest and not
    // from the pose before the reset.
    EXPECT_TRUE(nearMatrix(localOf(joint(played, 1)), mat4f::translation(float3{0, 1, 4})));
}

TEST_F(Bones, ResetRefusesAnInstanceWithoutComponent) {
    // Bends the joint away from rest first; otherwise a reset that wrongly went ahead would leave
    // no trace.
    setLocal(joint(reference, 1), mat4f::rotation(0.2f, float3{0, 1, 0}));
    const Pose before = poseOf(*engine, reference);
    EXPECT_EQ(captured([&] { manager->resetBones(referenceId); }), Lines{kNotAnimatable});
    EXPECT_TRUE(samePose(poseOf(*engine, reference), before));

    // An unknown id must not fall back on some other instance, so the animated one is compared as
    // well.
    const Pose playedBefore = poseOf(*engine, played);
    EXPECT_EQ(captured([&] { manager->resetBones(5150); }), (Lines{instanceMiss(5150), assetMiss(5150)}));
    EXPECT_TRUE(samePose(poseOf(*engine, played), playedBefore));
}

TEST_F(Bones, ResetOnAPublicModelAfterItsOwnAnimation) {
    const std::string path = modelPath("valid/CesiumMan/CesiumMan.glb");
    VELKARI_REQUIRE_FILE(path);
    const EntityId id = quietLoadGlb(path, 1);
    ASSERT_NE(id, 0);
    StdoutCapture quiet;
    FilamentInstance* man = manager->resolveInstance(id);
    quiet.stopText();
    ASSERT_NE(man, nullptr);
    const EntityId manId = utils::Entity::smuggle(man->getRoot());
    const size_t joints = man->getJointCountAt(0);
    ASSERT_EQ(joints, 19u);
    // Recorded before playback starts, as an account of the rest pose that does not rely on the
    // component.
    std::vector<mat4f> rest;
    for (size_t j = 0; j < joints; j++) {
        rest.push_back(localOf(joint(man, j)));
    }
    manager->playAnimation(manId, 0, true, false, false, 0.0f);
    // Goes well into the animation, so the pose differs from the one that was loaded.
    TestClock::advance(700ms);
    manager->updateAnimations();
    size_t moved = 0;
    for (size_t j = 0; j < joints; j++) {
        moved += sameMatrix(localOf(joint(man, j)), rest[j]) ? 0 : 1;
    }
    // If no joint had moved, the checks after the reset would pass without proving anything.
    ASSERT_GT(moved, 0u);

    manager->resetBones(manId);
    for (size_t j = 0; j < joints; j++) {
        EXPECT_TRUE(sameMatrix(localOf(joint(man, j)), rest[j])) << "joint " << j;
    }
    const utils::Entity* entities = man->getEntities();
    size_t skinned = 0;
    for (size_t i = 0; i < man->getEntityCount(); i++) {
        // Entities without bones contribute no matrices, so the loop can run over all of them
        // without first picking out the skinned mesh.
        for (const mat4f& m : bonesOf(entities[i])) {
            EXPECT_TRUE(sameMatrix(m, mat4f{}));
            skinned++;
        }
    }
    // The total proves that the loop met real bones: 19 matrices, one for each joint of the skin.
    EXPECT_EQ(skinned, joints);
}

// --- two skins, an unnamed joint ---

// A triangle on "Body", and two skins: skin 0 is an unnamed joint, Hips, Spine; skin 1 is Tail,
// Hips, Spine, Head, one joint longer than skin 0.
const char* kTwoSkins = R"({
  "asset": {"version": "2.0"},
  "scene": 0, "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "Body", "mesh": 0, "children": [1]},
            {"translation": [0, 1, 0], "children": [2]},
            {"name": "Hips", "translation": [0, 2, 0], "children": [3]},
            {"name": "Spine", "translation": [0, 3, 0], "children": [4, 5]},
            {"name": "Tail", "translation": [0, 4, 0]},
            {"name": "Head", "translation": [0, 5, 0]}],
  "skins": [{"joints": [1, 2, 3]}, {"joints": [4, 2, 3, 5]}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                 "min": [0, 0, 0], "max": [1, 1, 0]}],
  "bufferViews": [{"buffer": 0, "byteLength": 36}],
  "buffers": [{"byteLength": 36}]
})";

// The bone calls below log this before their other output when an instance has more than one skin.
// It is a warning only, and the call goes on.
const std::string kSkinWarning =
        "WARNING - skin count > 1 not currently implemented. This will probably not work";

// Builds its own small scene in memory instead of using the sample model, because the tests need
// two skins of different length that share joints.
class TwoSkins : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // Three corners of three floats make 36 bytes, the length stated for the buffer in the
        // JSON.
        const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        // The size is passed explicitly because the data is full of zero bytes, at which a plain C
        // string would end.
        glb = makeGlb(kTwoSkins, std::string(reinterpret_cast<const char*>(triangle), sizeof(triangle)));
        StdoutCapture quiet;
        assetId = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 1);
        ASSERT_NE(assetId, 0);
        instance = manager->resolveInstance(assetId);
        quiet.stopText();
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->getSkinCount(), 2u);
        // Taken from the instance's root, so later calls resolve at once. The asset id would put
        // an extra miss line in front of the expected output.
        id = utils::Entity::smuggle(instance->getRoot());
    }

    filament::TransformManager& tm() { return engine->getTransformManager(); }
    mat4f localOf(utils::Entity e) { return tm().getTransform(tm().getInstance(e)); }
    void setLocal(utils::Entity e, const mat4f& m) { tm().setTransform(tm().getInstance(e), m); }

    std::string glb;
    EntityId assetId = 0;
    EntityId id = 0;
    FilamentInstance* instance = nullptr;
};

TEST_F(TwoSkins, BoneCallsWarnAndGoOnPastTheUnnamedJoint) {
    bool done = false;
    // The mesh names no skin, so no matrix is written, but the call is still accepted after its
    // warning.
    EXPECT_EQ(captured([&] { done = manager->setBoneTransform(id, "Body", 0, "Spine", mat4f{}); }),
            Lines{kSkinWarning});
    EXPECT_TRUE(done);
    // Skin 1 is a valid index here, so the refusal is due to the name alone and follows the
    // warning.
    EXPECT_EQ(captured([&] { done = manager->setBoneTransform(id, "Body", 1, "Nope", mat4f{}); }),
            (Lines{kSkinWarning, "Failed to find bone Nope"}));
    EXPECT_FALSE(done);

    // Two frames of 16 floats. Their values do not matter, since no update is run.
    const std::vector<float> frames(16 * 2, 0.0f);
    EXPECT_EQ(captured([&] {
        done = manager->addBoneAnimation(id, frames.data(), 2, "Spine", nullptr, 0, 10.0f, false);
    }),
            Lines{kSkinWarning});
    EXPECT_TRUE(done);
    AnimationComponentManager& m = access().animationManager();
    const std::vector<BoneAnimation>& queued = m.elementAt<0>(m.getInstance(instance->getRoot())).activeBone;
    ASSERT_EQ(queued.size(), 1u);
    // The joints of skin 0 are the unnamed one, Hips and Spine, so Spine keeps index 2. Skipping
    // the unnamed joint must not shift the indices of those after it.
    EXPECT_EQ(queued[0].boneIndex, 2u); // the unnamed joint in front is passed over
    // Only skin 0 is searched.
    EXPECT_EQ(captured([&] {
        // "Tail" exists, but only as a joint of skin 1, so it is reported as not found.
        done = manager->addBoneAnimation(id, frames.data(), 2, "Tail", nullptr, 0, 10.0f, false);
    }),
            (Lines{kSkinWarning, "Failed to find bone Tail"}));
    EXPECT_FALSE(done);
}

TEST_F(TwoSkins, ResetGivesSkinZerosRestPoseToEverySkinByPosition) {
    const utils::Entity* skin0 = instance->getJointsAt(0);
    const utils::Entity* skin1 = instance->getJointsAt(1);
    // Taken from skin 0 before anything is bent, because its rest pose is the one applied to both
    // skins.
    std::vector<mat4f> rest;
    for (size_t j = 0; j < 3; j++) {
        rest.push_back(localOf(skin0[j]));
    }
    const mat4f bent = mat4f::rotation(0.5f, float3{1, 0, 0});
    for (size_t j = 0; j < 4; j++) {
        // This bends Hips and Spine for skin 0 as well, since both skins list them at positions 1
        // and 2.
        setLocal(skin1[j], bent);
    }
    // The unnamed joint belongs to skin 0 alone, so the loop above did not reach it.
    setLocal(skin0[0], bent);

    // The empty output shows that the reset does not log the warning about several skins.
    EXPECT_TRUE(captured([&] { manager->resetBones(id); }).empty());
    for (size_t j = 0; j < 3; j++) {
        EXPECT_TRUE(sameMatrix(localOf(skin0[j]), rest[j])) << "skin 0, joint " << j;
        // Positions 1 and 2 are the same nodes in both skins, so the two writes agree. Only
        // position 0 pairs different nodes.
        EXPECT_TRUE(sameMatrix(localOf(skin1[j]), rest[j])) << "skin 1, joint " << j;
    }
    // Tail took the unnamed joint's rest transform; Head, past skin 0's length, keeps its own.
    EXPECT_EQ(localOf(skin1[0])[3].y, 1.0f);
    // Skin 1 has four joints but there are only three rest transforms, so the reset must stop at
    // the shorter length instead of reading past the end.
    EXPECT_TRUE(sameMatrix(localOf(skin1[3]), bent));
}

// --- locks ---

TEST_F(Bones, EveryBoneCallTakesTheMutex) {
    // Declared outside the lambdas because they capture it by reference, so it must outlive every
    // call made through them.
    const std::vector<float> frames = floatsOf({mat4f{}});
    // One capture spans all the calls, since the refusal prints a line, and it ends before the
    // final check.
    StdoutCapture quiet;
    EXPECT_TRUE(waitsForMutex(access().mutex(), [&] {
        manager->setBoneTransform(playedId, "Cylinder", 0, "Bone", mat4f{});
    }, 100ms));
    EXPECT_TRUE(waitsForMutex(access().mutex(), [&] {
        manager->addBoneAnimation(playedId, frames.data(), 1, "Bone", nullptr, 0, 100.0f, false);
    }, 100ms));
    EXPECT_TRUE(waitsForMutex(access().mutex(), [&] { manager->resetBones(playedId); }, 100ms));
    // The refusals hold it too.
    EXPECT_TRUE(waitsForMutex(access().mutex(), [&] {
        manager->setBoneTransform(playedId, "Nope", 0, "Bone", mat4f{});
    }, 100ms));
    quiet.stopText();
    // The accepted animation was stored once, and neither the reset nor the refusal after it took
    // it away.
    EXPECT_EQ(boneAnimations().size(), 1u);
}

} // namespace
} // namespace velkari::testing
