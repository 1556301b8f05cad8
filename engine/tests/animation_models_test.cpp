// The animator on the public sample models: each model's nodes become entities here (parented as
// in the file), its clips come from the decoder, and every pose is checked against values this
// test computes from the file's own data: accessors read byte by byte, keyframes evaluated by
// the reference evaluator.
#include "gltf/animation/AnimationData.h"
#include "gltf/animation/AnimationDecoder.h"

#include "support/AnimationExpect.h"
#include "support/GltfModels.h"

#include <gltfio/Animator.h>
#include <gltfio/math.h>

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <headless/Inspect.h>
#include <utils/EntityManager.h>

#include <math/mat4.h>
#include <math/quat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace filament;
using namespace filament::gltfio;
using namespace filament::math;
using gltftest::LoadedModel;
using animtest::readAccessor;
using animtest::Rest;
using utils::Entity;

// One model brought into an engine: an entity per node, renderables with bones and morph
// targets where the file has them, and the animator.
class ModelScene {
public:
    // Builds in dependency order: entities with transforms, decoded clips, skins, renderables, and
    // last the animator that uses them all. The model is held by reference and has to outlive the
    // scene.
    explicit ModelScene(const LoadedModel& model) : mModel(model) {
        const doc::Document& d = model.document;
        mEngine = Engine::create();
        TransformManager& tm = mEngine->getTransformManager();
        // Entities are stored under the file's node index, so skins, parents and expected poses
        // can use the file's numbers directly.
        nodes.resize(d.nodes.size());
        std::vector<uint32_t> roots;
        for (uint32_t i = 0; i < d.nodes.size(); ++i) {
            if (d.nodes[i].parent == doc::kNone) roots.push_back(i);
        }
        rest = animtest::restPoses(d);
        // A child's create call looks up its parent's transform instance, so the parent's entity
        // and transform must exist by then. An empty Entity stands for "no parent" at a root.
        for (uint32_t i : doc::parentsFirst(d, roots)) {
            nodes[i] = utils::EntityManager::get().create();
            const doc::Node& n = d.nodes[i];
            const Entity parent = n.parent == doc::kNone ? Entity{} : nodes[size_t(n.parent)];
            tm.create(nodes[i], tm.getInstance(parent), doc::localTransform(n));
        }
        data::AccessorReader reader(d, model.buffers);
        // GoogleTest's fatal assertions cannot be used in a constructor, so a decoding failure is
        // recorded here and construction goes on.
        EXPECT_TRUE(decodeAnimations(d, reader, clips, error)) << error;

        skins.resize(d.skins.size());
        inverseBinds.resize(d.skins.size());
        for (size_t s = 0; s < d.skins.size(); ++s) {
            for (uint32_t j : d.skins[s].joints) skins[s].joints.push_back(nodes[j]);
            std::vector<float> m;
            // When the file has no inverse bind matrices, or they cannot be read, this skin's list
            // stays empty. The bone test then takes the identity for the joint.
            if (d.skins[s].inverseBindMatrices != doc::kNone &&
                    readAccessor(model, uint32_t(d.skins[s].inverseBindMatrices), m)) {
                for (size_t j = 0; j < d.skins[s].joints.size(); ++j) {
                    mat4f ibm;
                    // Each joint has 16 floats in column order. For joint 2 and c = 13, m[45] goes
                    // to column 3, row 1, which is the y translation.
                    for (int c = 0; c < 16; ++c) ibm[c / 4][c % 4] = m[j * 16 + size_t(c)];
                    inverseBinds[s].push_back(ibm);
                }
            }
        }
        for (uint32_t i = 0; i < d.nodes.size(); ++i) {
            const doc::Node& n = d.nodes[i];
            if (n.mesh == doc::kNone) continue;
            const size_t bones = n.skin == doc::kNone ? 0 : d.skins[size_t(n.skin)].joints.size();
            // The renderable has zero primitives because nothing is drawn; it exists to hold bones
            // and morph weights. The morph count is read from the first primitive, as glTF
            // requires the same number of targets on all primitives of a mesh.
            RenderableManager::Builder(0)
                    .skinning(bones)
                    .morphing(d.meshes[size_t(n.mesh)].primitives[0].targets.size())
                    .build(*mEngine, nodes[i]);
            // Several mesh nodes may share one skin. Each is listed as a target because its bones
            // depend on its own world transform.
            if (n.skin != doc::kNone) skins[size_t(n.skin)].targets.push_back(nodes[i]);
        }
        AnimatorInputs in;
        in.engine = mEngine;
        // The animator is given the addresses of clips, skins and inverseBinds, which are members
        // of this object. They must stay in place while the animator exists, so a ModelScene must
        // not be copied or moved.
        in.animations = &clips;
        in.nodes = nodes;
        in.skins = &skins;
        in.inverseBindMatrices = &inverseBinds;
        animator = createAnimator(std::move(in));
    }

    // The animator goes first, while the engine and the data it points to still exist. Components
    // are then removed through the engine before the entity ids are released, and the engine goes
    // last.
    ~ModelScene() {
        destroyAnimator(animator);
        for (Entity e : nodes) {
            mEngine->destroy(e);
            utils::EntityManager::get().destroy(e);
        }
        Engine::destroy(&mEngine);
    }

    TransformManager& tm() { return mEngine->getTransformManager(); }
    RenderableManager& rm() { return mEngine->getRenderableManager(); }

    // Puts back local transforms only. Morph weights and bone matrices keep whatever the last call
    // left in them.
    void resetToRest() {
        for (size_t i = 0; i < nodes.size(); ++i) {
            tm().setTransform(tm().getInstance(nodes[i]), doc::localTransform(mModel.document.nodes[i]));
        }
    }

    mat4f local(uint32_t node) { return tm().getTransform(tm().getInstance(nodes[node])); }

    // World matrix multiplied out by hand from the locals along the file's parent chain.
    mat4f worldByHand(uint32_t node) {
        // Climbs from the node to its root, putting each parent's local on the left, so a chain
        // root, a, node gives root · a · node. The locals are the current ones, animated or not,
        // and the transform manager's own world matrices are not used, which keeps the check
        // independent.
        mat4f m = local(node);
        for (int32_t p = mModel.document.nodes[node].parent; p != doc::kNone;
                p = mModel.document.nodes[size_t(p)].parent) {
            m = local(uint32_t(p)) * m;
        }
        return m;
    }

    const LoadedModel& mModel;
    Engine* mEngine = nullptr;
    std::vector<Entity> nodes;
    std::vector<Rest> rest;
    AnimationData clips;
    std::string error;
    std::vector<SkinBinding> skins;
    std::vector<std::vector<mat4f>> inverseBinds;
    Animator* animator = nullptr;
};

// ASSERT leaves just this helper, so a mismatch gives one failure per matrix and the calling test
// goes on to its next node or bone. The tolerance is derived from the expected entry.
void expectMatNear(const mat4f& got, const mat4f& want, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            ASSERT_NEAR(got[c][r], want[c][r], animtest::tolerance(want[c][r])) << what << " [" << c << "][" << r << "]";
}

// Paths are relative to the models directory. A skinned model added here needs at least one
// animation, because the bind pose test plays animation 0.
const char* const kAnimatedModels[] = {
    "valid/InterpolationTest/InterpolationTest.gltf",
    "valid/BoxAnimated/BoxAnimated.gltf",
    "valid/AnimatedMorphCube/AnimatedMorphCube.gltf",
    "valid/AnimatedMorphSphere/AnimatedMorphSphere.gltf",
    "valid/AnimatedTriangle/AnimatedTriangle.gltf",
    "valid/BoxSparse/box_sparse.glb",
    "valid/CesiumMan/CesiumMan.glb",
    "valid/CesiumMan/CesiumMan.gltf",
    "valid/Fox/Fox.glb",
    "valid/Fox/Fox.gltf",
    "valid/FoxQuantized/Fox-quantized.glb",
    "valid/MorphStressTest/MorphStressTest.gltf",
    "valid/SimpleMorph/SimpleMorph.gltf",
    "valid/SimpleSkin/SimpleSkin.gltf",
    "valid/SparseMorphCube/singleBlendshapeCube_sparse.glb",
};

// GoogleTest makes a new fixture for each test and model, so no pose, bone or weight carries over
// from one test to another.
class AnimatedModel : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!gltftest::hasModels()) GTEST_SKIP() << "sample models absent";
        const std::string path = gltftest::modelsDir() + "/" + GetParam();
        if (!gltftest::loadModel(path, model)) {
            // A read failure with no bytes is taken as a file that is not there and skips the
            // test; any other load error fails it. In both cases GoogleTest leaves out the test
            // body but still calls TearDown, where resetting an empty scene does nothing.
            if (model.stage == LoadedModel::Stage::Read && model.bytes.empty()) GTEST_SKIP() << path << " absent";
            FAIL() << path << ": " << model.error;
        }
        scene = std::make_unique<ModelScene>(model);
    }
    void TearDown() override { scene.reset(); }

    LoadedModel model;
    // The scene refers to the model above. Members are destroyed in reverse order, so the scene
    // must stay declared after it.
    std::unique_ptr<ModelScene> scene;
};

TEST_P(AnimatedModel, NamesAndDurationsComeFromTheFile) {
    const doc::Document& d = model.document;
    ASSERT_EQ(scene->animator->getAnimationCount(), d.animations.size());
    const simdjson::dom::element facts = gltftest::factsOf(GetParam());
    simdjson::dom::array factAnimations;
    // simdjson's get returns an error code that is zero on success, hence the negation. Without
    // recorded facts the test still compares against the file itself.
    const bool haveFacts = !facts["animations"].get(factAnimations);
    for (size_t a = 0; a < d.animations.size(); ++a) {
        EXPECT_STREQ(scene->animator->getAnimationName(a), d.animations[a].name.c_str());
        animtest::Tables tables;
        ASSERT_TRUE(animtest::readTables(model, a, tables));
        EXPECT_FLOAT_EQ(scene->animator->getAnimationDuration(a), tables.lastTime) << "animation " << a;
        if (haveFacts && a < factAnimations.size()) {
            // The corpus records each name and the time of the last keyframe as "duration".
            std::string_view name;
            double last = 0;
            const simdjson::dom::element fact = factAnimations.at(a);
            if (!fact["name"].get(name) && !fact["duration"].get(last)) {
                EXPECT_EQ(std::string(name), d.animations[a].name);
                // The tolerance is relative above one second and absolute below: a clip of 20 s
                // may differ by 2e-4, one of 0.5 s by 1e-5.
                EXPECT_NEAR(scene->animator->getAnimationDuration(a), last, 1e-5 * std::max(1.0, last))
                        << "animation " << a;
            }
        }
    }
}

TEST_P(AnimatedModel, PosesMatchTheFilesKeyframes) {
    const doc::Document& d = model.document;
    for (size_t a = 0; a < d.animations.size(); ++a) {
        animtest::Tables tables;
        ASSERT_TRUE(animtest::readTables(model, a, tables));
        const float duration = tables.lastTime;
        for (const float probe : animtest::probeTimes(tables)) {
            const std::string where = "animation " + std::to_string(a) + " at " + std::to_string(probe);
            // Starting from rest keeps a transform left by the previous probe or clip from passing
            // as a result of this one.
            scene->resetToRest();
            scene->animator->applyAnimation(a, probe);
            // The animator is expected to wrap: with a duration of 2, a probe at 2.5 reads 0.5,
            // and a probe at exactly 2 reads 0, the start of the clip. fmod keeps the sign, so a
            // negative probe stays before the first keyframe. A zero duration would make fmod
            // return NaN and is left out.
            const float time = duration > 0.0f ? std::fmod(probe, duration) : probe;
            const animtest::ExpectedPose pose = animtest::expectedPose(d, a, tables, scene->rest, time);
            for (const auto& [node, r] : pose.transforms) {
                expectMatNear(scene->local(node), animtest::toMatrix(r), where + ", node " + std::to_string(node));
            }
            for (const auto& [node, w] : pose.weights) {
                const std::vector<float> got = headless::getMorphWeights(scene->rm(),
                        scene->rm().getInstance(scene->nodes[node]));
                // The renderable may hold more weights than the clip drives, so only the first
                // w.size() are compared.
                ASSERT_GE(got.size(), w.size()) << where;
                for (size_t i = 0; i < w.size(); ++i) {
                    ASSERT_NEAR(got[i], w[i], 1e-5) << where << ", node " << node << ", weight " << i;
                }
            }
        }
    }
}

TEST_P(AnimatedModel, BonesAreJointWorldTimesInverseBindInTheMeshFrame) {
    if (scene->skins.empty()) GTEST_SKIP() << "no skin";
    for (size_t a = 0; a <= model.document.animations.size(); ++a) {
        // The rest pose first, then each animation halfway through.
        scene->resetToRest();
        if (a > 0) scene->animator->applyAnimation(a - 1, scene->animator->getAnimationDuration(a - 1) * 0.5f);
        // Bones are computed from the current joint transforms, so this has to follow the pose
        // change; otherwise they would still describe the previous pose.
        scene->animator->updateBoneMatrices();
        const doc::Document& d = model.document;
        for (uint32_t n = 0; n < d.nodes.size(); ++n) {
            if (d.nodes[n].skin == doc::kNone || d.nodes[n].mesh == doc::kNone) continue;
            const size_t s = size_t(d.nodes[n].skin);
            const std::vector<mat4f> bones = headless::getBones(scene->rm(), scene->rm().getInstance(scene->nodes[n]));
            ASSERT_EQ(bones.size(), d.skins[s].joints.size());
            // Skinned vertices still pass through the mesh node's own world transform when drawn.
            // Taking its inverse into the bones cancels that, so the joints alone place the
            // vertices.
            const mat4f toMesh = inverse(scene->worldByHand(n));
            for (size_t j = 0; j < bones.size(); ++j) {
                // A joint without a stored inverse bind matrix uses the identity, which is the
                // glTF default.
                const mat4f ibm = j < scene->inverseBinds[s].size() ? scene->inverseBinds[s][j] : mat4f{};
                const mat4f want = toMesh * scene->worldByHand(d.skins[s].joints[j]) * ibm;
                // The number in the message is one higher than the clip's index, because 0 stands
                // for the rest pose.
                expectMatNear(bones[j], want, "animation " + std::to_string(a) + ", bone " + std::to_string(j));
            }
        }
    }
}

TEST_P(AnimatedModel, BindPoseGivesIdentityBonesAndResetRestoresThem) {
    if (scene->skins.empty()) GTEST_SKIP() << "no skin";
    const doc::Document& d = model.document;
    for (uint32_t n = 0; n < d.nodes.size(); ++n) {
        if (d.nodes[n].skin == doc::kNone || d.nodes[n].mesh == doc::kNone) continue;
        const size_t s = size_t(d.nodes[n].skin);
        // Pose every joint where it was bound, relative to this mesh: world(joint) =
        // world(mesh) · inverse(inverseBind), parents before children.
        std::vector<uint32_t> roots;
        for (uint32_t i = 0; i < d.nodes.size(); ++i) if (d.nodes[i].parent == doc::kNone) roots.push_back(i);
        const std::vector<uint32_t> order = doc::parentsFirst(d, roots);
        // Taken before any joint moves and used as the fixed frame for all of them. This holds as
        // long as the mesh node is not itself below one of its joints.
        const mat4f meshWorld = scene->worldByHand(n);
        for (uint32_t node : order) {
            // Inverse binds are ordered like the skin's joint list, not like the nodes, so the
            // node number is turned into its position in that list.
            const auto it = std::find(d.skins[s].joints.begin(), d.skins[s].joints.end(), node);
            if (it == d.skins[s].joints.end()) continue;
            const size_t j = size_t(it - d.skins[s].joints.begin());
            const int32_t parent = d.nodes[node].parent;
            // Read again for each joint because the parent may be a joint that was moved a moment
            // ago. This is why the walk must go from parents to children.
            const mat4f parentWorld = parent == doc::kNone ? mat4f{} : scene->worldByHand(uint32_t(parent));
            // Solves parentWorld · local = meshWorld · inverse(inverseBind) for the local. The
            // bone is then inverse(meshWorld) · meshWorld · inverse(inverseBind) · inverseBind,
            // which is the identity.
            scene->tm().setTransform(scene->tm().getInstance(scene->nodes[node]),
                    inverse(parentWorld) * meshWorld * inverse(scene->inverseBinds[s][j]));
        }
        scene->animator->updateBoneMatrices();
        const auto ri = scene->rm().getInstance(scene->nodes[n]);
        for (const mat4f& bone : headless::getBones(scene->rm(), ri)) expectMatNear(bone, mat4f{}, "bind pose");

        scene->resetToRest();
        // Playing a clip and updating first gives resetBoneMatrices a real pose to undo. Its
        // result is compared exactly, since the identity is expected as such and not as a rounded
        // product.
        scene->animator->applyAnimation(0, 0.3f);
        scene->animator->updateBoneMatrices();
        scene->animator->resetBoneMatrices();
        for (const mat4f& bone : headless::getBones(scene->rm(), ri)) EXPECT_EQ(bone, mat4f{});
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, AnimatedModel, testing::ValuesIn(kAnimatedModels),
        [](const testing::TestParamInfo<const char*>& info) { return gltftest::testName(info.param); });

} // namespace
