// The animator as the loaders build it: models loaded through AssetLoader and ResourceLoader,
// the Animator from FilamentInstance::getAnimator(), poses checked against the files' own data.
#include "gltf/assets/FFilamentInstance.h"

#include "support/AnimationExpect.h"
#include "support/AssetHarness.h"
#include "support/GltfModels.h"

#include <gltfio/Animator.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>

#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <headless/Inspect.h>

#include <math/mat4.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace filament;
using namespace filament::gltfio;
using namespace filament::math;
using gltftest::LoadedModel;
using utils::Entity;

// The tolerance is computed from the wanted value. ASSERT stops at the first element that differs,
// but it returns only from this helper, so the calling test goes on with its next comparison.
void expectMatNear(const mat4f& got, const mat4f& want, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            ASSERT_NEAR(got[c][r], want[c][r], animtest::tolerance(want[c][r])) << what << " [" << c << "][" << r << "]";
}

const char* const kModels[] = {
    "valid/InterpolationTest/InterpolationTest.gltf",
    "valid/BoxAnimated/BoxAnimated.gltf",
    "valid/AnimatedMorphCube/AnimatedMorphCube.gltf",
    "valid/CesiumMan/CesiumMan.glb",
    "valid/SimpleSkin/SimpleSkin.gltf",
    "valid/Fox/Fox.glb",
};

// Each test starts from a parsed document and an asset with two instances of it. The document
// gives the expected values; the instances give the engine's results.
class LoadedAnimation : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!gltftest::hasModels()) GTEST_SKIP() << "sample models absent";
        path = gltftest::modelsDir() + "/" + GetParam();
        if (!gltftest::loadModel(path, model)) {
            // No bytes at all counts as a missing file and skips the test; bytes that fail to load
            // are a real failure. A skip or fatal failure in SetUp also keeps the test body from
            // running with a null asset.
            if (model.bytes.empty()) GTEST_SKIP() << path << " absent";
            FAIL() << path << ": " << model.error;
        }
        // Two instances are made so that a test can animate one and watch that the other stays
        // still.
        asset = harness.create(path, 2);
        ASSERT_NE(asset, nullptr);
        ASSERT_TRUE(harness.loadResources(asset, path));
        ASSERT_EQ(asset->getAssetInstanceCount(), 2u);
        rest = animtest::restPoses(model.document);
    }

    // The downcast gives access to mNodeEntities, which is indexed by the document's node index.
    // That index links an expected pose to its entity.
    FFilamentInstance* instance(size_t i) { return downcast(asset->getAssetInstances()[i]); }
    TransformManager& tm() { return harness.engine->getTransformManager(); }
    RenderableManager& rm() { return harness.engine->getRenderableManager(); }
    mat4f local(Entity e) { return tm().getTransform(tm().getInstance(e)); }
    mat4f world(Entity e) { return tm().getWorldTransform(tm().getInstance(e)); }

    // applyAnimation replaces only the components that a clip drives, so without this the pose of
    // an earlier clip or probe would remain in the others. Only transforms are put back; morph
    // weights are left as they are.
    void resetToRest(FFilamentInstance* in) {
        for (size_t n = 0; n < in->mNodeEntities.size(); ++n) {
            tm().setTransform(tm().getInstance(in->mNodeEntities[n]), doc::localTransform(model.document.nodes[n]));
        }
    }

    std::string path;
    LoadedModel model;
    velkari::test::AssetHarness harness;
    FilamentAsset* asset = nullptr;
    std::vector<animtest::Rest> rest;
};

TEST_P(LoadedAnimation, EveryInstanceHasTheFilesAnimations) {
    for (size_t i = 0; i < 2; ++i) {
        Animator* animator = instance(i)->getAnimator();
        ASSERT_NE(animator, nullptr);
        ASSERT_EQ(animator->getAnimationCount(), model.document.animations.size());
        for (size_t a = 0; a < animator->getAnimationCount(); ++a) {
            animtest::Tables tables;
            // The tables are read from the model separately from the animator, so names, count and
            // durations are compared with the file's data and not with the animator's own copy.
            ASSERT_TRUE(animtest::readTables(model, a, tables));
            EXPECT_STREQ(animator->getAnimationName(a), model.document.animations[a].name.c_str());
            EXPECT_FLOAT_EQ(animator->getAnimationDuration(a), tables.lastTime);
        }
    }
}

TEST_P(LoadedAnimation, PosesMatchTheFileAndStayInTheirInstance) {
    const doc::Document& d = model.document;
    FFilamentInstance* first = instance(0);
    FFilamentInstance* second = instance(1);
    Animator* animator = first->getAnimator();
    ASSERT_NE(animator, nullptr);
    for (size_t a = 0; a < d.animations.size(); ++a) {
        animtest::Tables tables;
        ASSERT_TRUE(animtest::readTables(model, a, tables));
        for (const float probe : animtest::probeTimes(tables)) {
            const std::string where = "animation " + std::to_string(a) + " at " + std::to_string(probe);
            // Both instances go back to rest before each probe: the first so that its expected
            // pose can be built on `rest`, the second so that any movement in it must come from
            // the call below.
            resetToRest(first);
            resetToRest(second);
            animator->applyAnimation(a, probe);
            // Wraps the time as the animator is expected to: with a last time of 2, probe 5
            // becomes 1. A last time of 0 is kept away from fmod, which would return NaN.
            const float time = tables.lastTime > 0.0f ? std::fmod(probe, tables.lastTime) : probe;
            const animtest::ExpectedPose pose = animtest::expectedPose(d, a, tables, rest, time);
            for (const auto& [node, r] : pose.transforms) {
                expectMatNear(local(first->mNodeEntities[node]), animtest::toMatrix(r), where + ", node " + std::to_string(node));
                // The other instance is not touched.
                expectMatNear(local(second->mNodeEntities[node]), doc::localTransform(d.nodes[node]),
                        where + ", other instance, node " + std::to_string(node));
            }
            for (const auto& [node, w] : pose.weights) {
                const std::vector<float> got = headless::getMorphWeights(rm(), rm().getInstance(first->mNodeEntities[node]));
                // The renderable may hold more weights than the file defines, so only the first
                // w.size() entries are compared.
                ASSERT_GE(got.size(), w.size()) << where;
                for (size_t i = 0; i < w.size(); ++i) ASSERT_NEAR(got[i], w[i], 1e-5) << where << ", weight " << i;
            }
        }
    }
}

// A separate suite lets the skin test run on its own shorter list of models, without repeating the
// tests of LoadedAnimation for them.
class LoadedSkin : public LoadedAnimation {};

TEST_P(LoadedSkin, BindPoseGivesIdentityBones) {
    FilamentInstance* in = instance(0);
    ASSERT_GT(in->getSkinCount(), 0u);
    const doc::Document& d = model.document;
    std::vector<uint32_t> roots;
    // Nodes without a parent are the starting points from which parentsFirst orders the whole
    // document.
    for (uint32_t i = 0; i < d.nodes.size(); ++i) if (d.nodes[i].parent == doc::kNone) roots.push_back(i);
    const std::vector<uint32_t> order = doc::parentsFirst(d, roots);

    for (uint32_t n = 0; n < d.nodes.size(); ++n) {
        // Only nodes with both a mesh and a skin have bones to check. Each one is posed afresh,
        // since the bind pose depends on that mesh's world transform.
        if (d.nodes[n].skin == doc::kNone || d.nodes[n].mesh == doc::kNone) continue;
        const size_t s = size_t(d.nodes[n].skin);
        const Entity mesh = instance(0)->mNodeEntities[n];
        const Entity* joints = in->getJointsAt(s);
        const size_t count = in->getJointCountAt(s);
        const mat4f* binds = in->getInverseBindMatricesAt(s);
        ASSERT_EQ(count, d.skins[s].joints.size());
        // world(joint) = world(mesh) · inverse(inverseBind), parents first.
        const mat4f meshWorld = world(mesh);
        // Walks the nodes and not the skin's joint list, which need not name a parent before its
        // child. The local transform set below is computed from the parent's world transform, so
        // the parent must already be in its final place.
        for (uint32_t node : order) {
            const auto it = std::find(d.skins[s].joints.begin(), d.skins[s].joints.end(), node);
            if (it == d.skins[s].joints.end()) continue;
            // The place in the skin's list is the joint index shared by `joints`, `binds` and the
            // resulting bones.
            const size_t j = size_t(it - d.skins[s].joints.begin());
            const Entity parent = tm().getParent(tm().getInstance(joints[j]));
            // setTransform takes a local matrix, so the wanted world matrix is multiplied by the
            // inverse of the parent's world. The bone is then inverse(mesh) · mesh · inverse(bind)
            // · bind, which is the identity.
            tm().setTransform(tm().getInstance(joints[j]),
                    inverse(world(parent)) * meshWorld * inverse(binds[j]));
        }
        in->getAnimator()->updateBoneMatrices();
        const std::vector<mat4f> bones = headless::getBones(rm(), rm().getInstance(mesh));
        ASSERT_EQ(bones.size(), count);
        for (size_t j = 0; j < count; ++j) expectMatNear(bones[j], mat4f{}, "bone " + std::to_string(j));

        // Animated, the bones are no longer the identity; reset brings the identity back.
        in->getAnimator()->applyAnimation(0, in->getAnimator()->getAnimationDuration(0) * 0.3f);
        // The joints have moved, but the renderable still holds the bones of the bind pose until
        // this call.
        in->getAnimator()->updateBoneMatrices();
        const std::vector<mat4f> posed = headless::getBones(rm(), rm().getInstance(mesh));
        // One bone clearly away from the identity is enough, as a clip need not move each joint.
        // Two diagonal elements are needed: a turn about x leaves b[0][0] at 1 and shows only in
        // b[1][1].
        EXPECT_TRUE(std::any_of(posed.begin(), posed.end(), [](const mat4f& b) {
            return std::abs(b[0][0] - 1.0f) + std::abs(b[1][1] - 1.0f) + length(b[3].xyz) > 1e-3f;
        }));
        in->getAnimator()->resetBoneMatrices();
        // Reset must write exact identities, so this compares with == and not with a tolerance,
        // although the joints are still in their animated pose.
        for (const mat4f& b : headless::getBones(rm(), rm().getInstance(mesh))) EXPECT_EQ(b, mat4f{});
    }
}

// The name generator is needed because gtest does not accept the slashes and dots of a path in a
// test name.
INSTANTIATE_TEST_SUITE_P(Corpus, LoadedAnimation, testing::ValuesIn(kModels),
        [](const testing::TestParamInfo<const char*>& info) { return gltftest::testName(info.param); });
INSTANTIATE_TEST_SUITE_P(Corpus, LoadedSkin, testing::Values(
        "valid/CesiumMan/CesiumMan.glb", "valid/SimpleSkin/SimpleSkin.gltf", "valid/Fox/Fox.glb"),
        [](const testing::TestParamInfo<const char*>& info) { return gltftest::testName(info.param); });

} // namespace
