// The Animator writing through the engine: node transforms, morph weights, cross-fades and bone
// matrices, on entities made here.
#include "gltf/animation/AnimationData.h"
#include "gltf/animation/AnimatorShared.h"

#include <gltfio/Animator.h>
#include <gltfio/math.h>

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <headless/Inspect.h>
#include <utils/EntityManager.h>
#include <utils/Panic.h>

#include <math/mat4.h>
#include <math/quat.h>

#include <gtest/gtest.h>

#include <string>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace filament;
using namespace filament::gltfio;
using namespace filament::math;
using utils::Entity;

// Runs animators against a real engine and compares what they leave in the transform and
// renderable managers with matrices worked out independently. A test fills the fixture's clips or
// skins, makes entities, builds an animator over them, applies a clip or a fade, and reads the
// result back through the managers. Posing writes node transforms and morph weights; bone matrices
// are a separate later step that reads the world transforms the posing left. The cross-fade and
// skinning fixtures extend the base one with a blend parameter and a small joint chain.
void expectMatNear(const mat4f& a, const mat4f& b, float eps = 1e-5f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], eps) << "column " << c << " row " << r;
}

// Scale is applied first, then rotation, then translation, so the last column of the result is `t`
// unchanged.
mat4f trs(float3 t, quatf r, float3 s) {
    return mat4f::translation(t) * mat4f(r) * mat4f::scaling(s);
}

// `values` is flat, with `components` floats for each key: two translation keys take six values.
// Quaternion keys are stored x, y, z, w.
AnimationSampler linear(std::vector<float> times, std::vector<float> values, uint32_t components) {
    AnimationSampler s;
    s.times = std::move(times);
    s.values = std::move(values);
    s.components = components;
    return s;
}

// Pairs createAnimator with destroyAnimator, so an animator goes through its own destroy function
// when a test leaves its scope.
struct AnimatorDeleter {
    void operator()(Animator* a) const noexcept { destroyAnimator(a); }
};
using AnimatorPtr = std::unique_ptr<Animator, AnimatorDeleter>;

// Animators receive the addresses of `data`, `skins` and `inverseBinds`, so these must outlive
// them. They do, because an animator held by a test body is gone before TearDown runs and before
// the fixture's members are destroyed.
class AnimatorTest : public testing::Test {
protected:
    void SetUp() override {
        engine = Engine::create();
        ASSERT_NE(engine, nullptr);
    }
    // Components are removed while the entity is still alive, then the entity itself, and the
    // engine goes last because it owns the managers holding those components.
    void TearDown() override {
        for (Entity e : entities) {
            engine->destroy(e);
            utils::EntityManager::get().destroy(e);
        }
        Engine::destroy(&engine);
    }

    // Without a parent the node becomes a root. The entity is recorded so that TearDown releases
    // it.
    Entity node(const mat4f& local, Entity parent = {}) {
        Entity e = utils::EntityManager::get().create();
        entities.push_back(e);
        TransformManager& tm = engine->getTransformManager();
        tm.create(e, tm.getInstance(parent), local);
        return e;
    }

    // The renderable has zero primitives: nothing is drawn, and only its bones and morph weights
    // are read back.
    void addRenderable(Entity e, size_t bones, size_t morphTargets) {
        RenderableManager::Builder(0).skinning(bones).morphing(morphTargets).build(*engine, e);
    }

    // A channel's node index is a position in `nodes`, and a null entity there stands for a node
    // this instance lacks. The list is moved into the animator, while clips and skins are passed
    // by address, so later edits to the fixture's skins are visible to it.
    AnimatorPtr animator(std::vector<Entity> nodes, AnimatorShared* shared = nullptr) {
        AnimatorInputs in;
        in.shared = shared;
        in.engine = engine;
        in.animations = &data;
        in.nodes = std::move(nodes);
        in.skins = &skins;
        in.inverseBindMatrices = &inverseBinds;
        return AnimatorPtr(createAnimator(std::move(in)));
    }

    mat4f local(Entity e) {
        TransformManager& tm = engine->getTransformManager();
        return tm.getTransform(tm.getInstance(e));
    }
    mat4f world(Entity e) {
        TransformManager& tm = engine->getTransformManager();
        return tm.getWorldTransform(tm.getInstance(e));
    }
    std::vector<mat4f> bones(Entity e) {
        RenderableManager& rm = engine->getRenderableManager();
        return headless::getBones(rm, rm.getInstance(e));
    }
    std::vector<float> weights(Entity e) {
        RenderableManager& rm = engine->getRenderableManager();
        return headless::getMorphWeights(rm, rm.getInstance(e));
    }

    Engine* engine = nullptr;
    // An entity created without node() has to be pushed here by hand, or TearDown will not release
    // it.
    std::vector<Entity> entities;
    AnimationData data;
    std::vector<SkinBinding> skins;
    // Indexed by skin, then by joint in the order of that skin's joint list.
    std::vector<std::vector<mat4f>> inverseBinds;
};

// The axis is off the main ones, so with a non-uniform scale the order of rotation and scale
// changes the matrix.
const quatf kTilt = quatf::fromAxisAngle(normalize(float3{ 1, 1, 0 }), 0.7f);
const quatf kQuarterZ = quatf::fromAxisAngle(float3{ 0, 0, 1 }, float(M_PI / 2));

// One clip per path on node 0, each from a known start pose.
TEST_F(AnimatorTest, EachChannelReplacesOnlyItsComponent) {
    // The unequal scale makes the split of the current matrix matter: the two components a channel
    // does not drive must come back out of it intact.
    const float3 t0{ 1, 2, 3 }, s0{ 2, 2, 0.5f };
    struct Case {
        const char* name;
        ChannelPath path;
        AnimationSampler sampler;
        mat4f expected;     // at time 0.5
    };
    // At time 0.5 each sampler is halfway: (0, 0, 0) to (4, -2, 6) gives (2, -1, 3), and (1, 1, 1)
    // to (3, 5, 1) gives (2, 3, 1). The identity rotation reads 0, 0, 0, 1 in the sampler but { 1,
    // 0, 0, 0 } in trs(), since the quatf constructor takes w first.
    const Case cases[] = {
        { "translation", ChannelPath::Translation, linear({ 0, 1 }, { 0, 0, 0, 4, -2, 6 }, 3),
          trs({ 2, -1, 3 }, kTilt, s0) },
        { "rotation", ChannelPath::Rotation, linear({ 0, 1 }, { 0, 0, 0, 1, 0, 0, 0, 1 }, 4),
          trs(t0, { 1, 0, 0, 0 }, s0) },
        { "scale", ChannelPath::Scale, linear({ 0, 1 }, { 1, 1, 1, 3, 5, 1 }, 3),
          trs(t0, kTilt, { 2, 3, 1 }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entity e = node(trs(t0, kTilt, s0));
        // A clip is a name, a duration, its samplers and its channels; a channel is a node index,
        // a path and a sampler index.
        data.clips = { AnimationClip{ "", 1.0f, { c.sampler }, { { 0, c.path, 0 } } } };
        // The animator dies at the end of this statement; the pose stays, as it lives in the
        // transform manager.
        animator({ e })->applyAnimation(0, 0.5f);
        expectMatNear(local(e), c.expected);
    }
}

TEST_F(AnimatorTest, WorldTransformsOfChildrenFollow) {
    const Entity parent = node(mat4f{});
    const Entity child = node(mat4f::translation(float3{ 0, 1, 0 }), parent);
    data.clips = { AnimationClip{ "spin", 1.0f,
            { linear({ 0, 1 }, { 0, 0, 0, 1, kQuarterZ.x, kQuarterZ.y, kQuarterZ.z, kQuarterZ.w }, 4) },
            { { 0, ChannelPath::Rotation, 0 } } } };
    // Stops just short of the end because a time equal to the duration wraps to 0, which would
    // give the unrotated pose.
    animator({ parent, child })->applyAnimation(0, 1.0f - 1e-6f);
    // A quarter turn about z carries (0, 1, 0) to (-1, 0, 0).
    const float4 p = world(child)[3];
    EXPECT_NEAR(p.x, -1.0f, 1e-4f);
    EXPECT_NEAR(p.y, 0.0f, 1e-4f);
}

TEST_F(AnimatorTest, SeveralChannelsOnOneNodeAndTheLaterOfTwoOnOnePath) {
    const Entity e = node(trs({ 1, 2, 3 }, kTilt, { 2, 2, 2 }));
    // At 0.5 the first translation channel gives (2, 0, 0) and the last gives (0, 4, 0). Channels
    // on one path replace each other in list order and are not added.
    data.clips = { AnimationClip{ "", 1.0f,
            { linear({ 0, 1 }, { 0, 0, 0, 4, 0, 0 }, 3), linear({ 0, 1 }, { 0, 0, 0, 1, 0, 0, 0, 1 }, 4),
              linear({ 0, 1 }, { 0, 0, 0, 0, 8, 0 }, 3) },
            { { 0, ChannelPath::Translation, 0 }, { 0, ChannelPath::Rotation, 1 },
              { 0, ChannelPath::Translation, 2 } } } };
    animator({ e })->applyAnimation(0, 0.5f);
    // The second translation channel wins; the scale is kept.
    expectMatNear(local(e), trs({ 0, 4, 0 }, { 1, 0, 0, 0 }, { 2, 2, 2 }));
}

TEST_F(AnimatorTest, NodesArePosedAfterOtherTransformsComeAndGo) {
    // Destroying a transform moves the last one into its slot: the animated node's, here.
    const Entity filler = node(mat4f{});
    // Created after `filler`, so its transform is the last one and is the one moved when the
    // filler's is destroyed.
    const Entity e = node(mat4f{});
    data.clips = { AnimationClip{ "", 1.0f, { linear({ 0, 1 }, { 0, 0, 0, 4, 0, 0 }, 3) },
            { { 0, ChannelPath::Translation, 0 } } } };
    AnimatorPtr a = animator({ e });
    a->applyAnimation(0, 0.25f);
    expectMatNear(local(e), mat4f::translation(float3{ 1, 0, 0 }));

    // A slot remembered from the first apply is stale after this; the next apply must find the
    // node's new slot to reach x = 4 * 0.5 = 2.
    engine->getTransformManager().destroy(filler);
    a->applyAnimation(0, 0.5f);
    expectMatNear(local(e), mat4f::translation(float3{ 2, 0, 0 }));

    // A node that gains its transform only later is found then.
    const Entity late = utils::EntityManager::get().create();
    entities.push_back(late);
    AnimatorPtr b = animator({ late });
    // Here the node has no transform, so nothing is written. That miss must not be remembered, or
    // the apply after create() would skip the node too.
    b->applyAnimation(0, 0.5f);
    engine->getTransformManager().create(late);
    b->applyAnimation(0, 0.75f);
    expectMatNear(local(late), mat4f::translation(float3{ 3, 0, 0 }));
}

TEST_F(AnimatorTest, TimeWrapsByTheDuration) {
    const Entity e = node(mat4f{});
    // Duration 2: the longest sampler ends at 2.
    data.clips = { AnimationClip{ "move", 2.0f,
            { linear({ 0, 2 }, { 0, 0, 0, 2, 0, 0 }, 3), linear({ 0, 1.5f }, { 1, 1, 1, 1, 1, 1 }, 3) },
            { { 0, ChannelPath::Translation, 0 }, { 0, ChannelPath::Scale, 1 } } } };
    AnimatorPtr a = animator({ e });
    struct Probe { float time; float x; };
    // The x track runs from 0 to 2 in two seconds, so x equals the wrapped time: 2.0 becomes 0,
    // 2.5 becomes 0.5 and 5.0 becomes 1.0 after two turns. Wrapping at the shorter sampler's end,
    // 1.5, would turn 2.0 into 0.5 instead.
    for (const Probe p : { Probe{ 0.0f, 0.0f }, Probe{ 2.0f, 0.0f }, Probe{ 2.5f, 0.5f },
                           Probe{ 5.0f, 1.0f }, Probe{ 1.999f, 1.999f } }) {
        a->applyAnimation(0, p.time);
        EXPECT_NEAR(local(e)[3].x, p.x, 1e-4f) << "time " << p.time;
    }
}

TEST_F(AnimatorTest, CountDurationAndNames) {
    data.clips = { AnimationClip{ "walk", 1.25f, {}, {} }, AnimationClip{ "", 3.0f, {}, {} } };
    AnimatorPtr a = animator({});
    EXPECT_EQ(a->getAnimationCount(), 2u);
    EXPECT_FLOAT_EQ(a->getAnimationDuration(0), 1.25f);
    EXPECT_FLOAT_EQ(a->getAnimationDuration(1), 3.0f);
    EXPECT_STREQ(a->getAnimationName(0), "walk");
    EXPECT_STREQ(a->getAnimationName(1), "");
    // Index 2 is past the two clips: the name is then an empty string, not null, and the duration
    // is 0.
    EXPECT_STREQ(a->getAnimationName(2), "");
    EXPECT_EQ(a->getAnimationDuration(2), 0.0f);
}

TEST_F(AnimatorTest, AnimatorWithoutClipsOrSkinsDoesNothing) {
    // Only the engine is set; clips, skins, binds and shared plans keep their defaults. The calls
    // below must return without touching what is not there.
    AnimatorInputs in;
    in.engine = engine;
    AnimatorPtr a(createAnimator(std::move(in)));
    EXPECT_EQ(a->getAnimationCount(), 0u);
    a->applyAnimation(0, 1.0f);
    a->applyCrossFade(0, 1.0f, 0.5f);
    a->updateBoneMatrices();
    a->resetBoneMatrices();
}

TEST_F(AnimatorTest, AnimatorWithoutAnEngineDoesNothing) {
    const Entity e = node(mat4f{});
    data.clips = { AnimationClip{ "", 1.0f, { linear({ 0, 1 }, { 0, 0, 0, 4, 0, 0 }, 3) },
            { { 0, ChannelPath::Translation, 0 } } } };
    // The clip count comes from the data alone, so it is still 1, whereas the posing calls have no
    // managers to write to and leave the node at its identity.
    AnimatorInputs in;
    in.animations = &data;
    in.nodes = { e };
    AnimatorPtr a(createAnimator(std::move(in)));
    EXPECT_EQ(a->getAnimationCount(), 1u);
    a->applyAnimation(0, 0.5f);
    a->applyCrossFade(0, 0.25f, 0.5f);
    a->updateBoneMatrices();
    expectMatNear(local(e), mat4f{});
}

TEST_F(AnimatorTest, MorphWeightsGoToTheNodesRenderable) {
    const Entity e = node(mat4f{});
    addRenderable(e, 0, 3);
    // Key 0 holds the weights (0, 1, 0) and key 1 holds (1, 0, 0.5), so a quarter of the way gives
    // 0.25, 0.75 and 0.125.
    data.clips = { AnimationClip{ "", 1.0f, { linear({ 0, 1 }, { 0, 1, 0, 1, 0, 0.5f }, 3) },
            { { 0, ChannelPath::Weights, 0 } } } };
    animator({ e })->applyAnimation(0, 0.25f);
    const std::vector<float> w = weights(e);
    // Three targets were asked for but at least four weights are read back; the extra one must
    // stay 0.
    ASSERT_GE(w.size(), 4u);
    EXPECT_FLOAT_EQ(w[0], 0.25f);
    EXPECT_FLOAT_EQ(w[1], 0.75f);
    EXPECT_FLOAT_EQ(w[2], 0.125f);
    EXPECT_FLOAT_EQ(w[3], 0.0f);
}

TEST_F(AnimatorTest, MoreThan256WeightsAreCutTo256) {
    const Entity e = node(mat4f{});
    addRenderable(e, 0, 256);
    // A single key in a clip of duration 0 also exercises the time wrap where there is no length
    // to divide by.
    data.clips = { AnimationClip{ "", 0.0f, { linear({ 0 }, std::vector<float>(300, 0.5f), 300) },
            { { 0, ChannelPath::Weights, 0 } } } };
    AnimatorPtr a = animator({ e });
    EXPECT_NO_THROW(a->applyAnimation(0, 0.0f));
    const std::vector<float> w = weights(e);
    // All 256 slots are filled and the last one carries the sampler's value, so the list is cut at
    // the end and not dropped as a whole.
    ASSERT_EQ(w.size(), 256u);
    EXPECT_FLOAT_EQ(w[255], 0.5f);
}

TEST_F(AnimatorTest, BadIndicesAndMissingTargetsAreSkipped) {
    const Entity e = node(mat4f::translation(float3{ 1, 1, 1 }));
    const Entity bare = utils::EntityManager::get().create();     // no components at all
    entities.push_back(bare);
    data.clips = { AnimationClip{ "", 1.0f, { linear({ 0, 1 }, { 5, 5, 5, 5, 5, 5 }, 3) },
            { { 7, ChannelPath::Translation, 0 },       // node past the instance's nodes
              { 1, ChannelPath::Translation, 0 },       // node the instance lacks
              { 2, ChannelPath::Translation, 0 },       // entity without a transform
              { 2, ChannelPath::Weights, 0 },           // ... and without a renderable
              { 0, ChannelPath::Translation, 9 } } } }; // sampler past the clip's samplers
    // Position 0 is a valid node, 1 is null and 2 is an entity with no components, matching the
    // channels above.
    AnimatorPtr a = animator({ e, Entity{}, bare });
    a->applyAnimation(0, 0.5f);
    a->applyAnimation(1, 0.5f);
    // The largest size_t: a bounds check that added 1 to the index would wrap to 0 and let it
    // through.
    a->applyAnimation(size_t(-1), 0.5f);
    a->applyCrossFade(3, 0.5f, 0.5f);
    a->applyCrossFade(0, 0.5f, 0.5f);
    // Node 0 is posable, but its only channel names a sampler that does not exist, so it must keep
    // its starting translation.
    expectMatNear(local(e), mat4f::translation(float3{ 1, 1, 1 }));
}

// The animators of one asset's instances plan its clips once: what one instance lacks is
// skipped by that instance alone.
TEST_F(AnimatorTest, AnimatorsSharingPlansPoseEachInstanceOnItsOwn) {
    data.clips = { AnimationClip{ "", 1.0f,
            { linear({ 0, 1 }, { 0, 0, 0, 4, 0, 0 }, 3), linear({ 0, 1 }, { 0, 1 }, 1) },
            { { 0, ChannelPath::Translation, 0 }, { 1, ChannelPath::Translation, 0 },
              { 1, ChannelPath::Weights, 1 } } } };
    // Declared before the animators, so it is destroyed after them; they hold its address.
    AnimatorShared shared;
    const Entity a0 = node(mat4f{});
    const Entity b0 = node(mat4f{});
    const Entity b1 = node(mat4f{});
    addRenderable(b1, 0, 1);
    // The order matters: if the gap at node 1 were written into the shared plan, the second
    // animator would wrongly leave `b1` alone.
    AnimatorPtr first = animator({ a0, Entity{} }, &shared);    // plans the clip, lacking node 1
    AnimatorPtr second = animator({ b0, b1 }, &shared);
    // Node index 0 means `a0` here and `b0` in the next call, with separate times too: 4 * 0.75 =
    // 3 against 4 * 0.25 = 1.
    first->applyAnimation(0, 0.75f);
    second->applyAnimation(0, 0.25f);
    expectMatNear(local(a0), mat4f::translation(float3{ 3, 0, 0 }));
    expectMatNear(local(b0), mat4f::translation(float3{ 1, 0, 0 }));
    expectMatNear(local(b1), mat4f::translation(float3{ 1, 0, 0 }));
    EXPECT_FLOAT_EQ(weights(b1).at(0), 0.25f);
}

// Each shared animator looks ahead at the one made after it, so going in any order must leave
// the others linked to animators that are still there (the sanitizer build reads any that are not).
TEST_F(AnimatorTest, SharedAnimatorsGoInAnyOrder) {
    data.clips = { AnimationClip{ "", 1.0f, { linear({ 0, 1 }, { 0, 0, 0, 4, 0, 0 }, 3) },
            { { 0, ChannelPath::Translation, 0 } } } };
    AnimatorShared shared;
    std::vector<Entity> nodes;
    std::vector<AnimatorPtr> animators;
    for (int k = 0; k < 4; k++) {
        nodes.push_back(node(mat4f{}));
        animators.push_back(animator({ nodes.back() }, &shared));
    }
    // reset() leaves a null entry in the vector, so the numbers used below still name the same
    // animators.
    animators[1].reset();   // between two
    animators[3].reset();   // the newest
    // Becomes entry 4. It is made after the newest one went, so it has to link up with an older
    // survivor, and it poses the node whose first animator is gone.
    animators.push_back(animator({ nodes[3] }, &shared));
    animators[0].reset();   // the oldest
    animators[2]->applyAnimation(0, 0.25f);
    animators[4]->applyAnimation(0, 0.5f);
    // A bone update asks for the next one's skins.
    animators[2]->updateBoneMatrices();
    animators[4]->updateBoneMatrices();
    expectMatNear(local(nodes[2]), mat4f::translation(float3{ 1, 0, 0 }));
    expectMatNear(local(nodes[3]), mat4f::translation(float3{ 2, 0, 0 }));
}

// Reference slerp through axis and angle: a · (a⁻¹ · b)^u.
quatf referenceSlerp(quatf a, quatf b, float u) {
    // q and -q are the same rotation; flipping one when the dot product is negative selects the
    // shorter arc.
    if (dot(a, b) < 0) b = -b;
    const quatf rel = inverse(a) * b;
    const float s = length(rel.xyz);
    // With almost no rotation between the two there is no axis to normalize, and dividing by `s`
    // would blow up.
    if (s < 1e-7f) return a;
    // `s` is the sine of half the angle and `rel.w` its cosine, hence the factor 2.
    const float angle = 2.0f * std::atan2(s, rel.w);
    return a * quatf::fromAxisAngle(rel.xyz / s, angle * u);
}

// The parameter is the fade's alpha, the share kept of the previous pose: 1 leaves clip A, 0 gives
// clip B.
class CrossFade : public AnimatorTest, public testing::WithParamInterface<float> {};

TEST_P(CrossFade, BlendsTheAppliedPoseWithThePreviousAnimation) {
    const float alpha = GetParam();
    const quatf qa = kQuarterZ;
    const quatf qb = quatf::fromAxisAngle(float3{ 1, 0, 0 }, -0.9f);
    const mat4f restOnlyB = trs({ 0, 0, 5 }, { 1, 0, 0, 0 }, { 1, 1, 1 });
    const mat4f restOnlyA = trs({ 0, 3, 0 }, { 1, 0, 0, 0 }, { 1, 1, 1 });

    // Clip A does not drive this node's scale, so the fade mixes the starting 2 with B's 4, which
    // is 3 at alpha 0.5.
    const Entity shared = node(trs({ 9, 9, 9 }, kTilt, { 2, 2, 2 }));
    addRenderable(shared, 0, 2);
    const Entity onlyB = node(restOnlyB);
    const Entity onlyA = node(restOnlyA);

    auto constant = [](std::vector<float> v) {
        // The size is read before the vector is moved; inside the call, the move could be
        // evaluated first and leave nothing to count.
        const uint32_t n = uint32_t(v.size());
        return linear({ 0 }, std::move(v), n);
    };
    // A: translation, rotation and weights of `shared`, translation of `onlyA`.
    data.clips.push_back(AnimationClip{ "A", 1.0f,
            { constant({ 1, 0, 0 }), constant({ qa.x, qa.y, qa.z, qa.w }), constant({ 1, 0 }),
              constant({ 0, 4, 0 }) },
            { { 0, ChannelPath::Translation, 0 }, { 0, ChannelPath::Rotation, 1 },
              { 0, ChannelPath::Weights, 2 }, { 2, ChannelPath::Translation, 3 } } });
    // B: the same three on `shared`, its scale too, and the translation of `onlyB`.
    data.clips.push_back(AnimationClip{ "B", 1.0f,
            { constant({ -3, 2, 0 }), constant({ qb.x, qb.y, qb.z, qb.w }), constant({ 0, 0.5f }),
              constant({ 4, 4, 4 }), constant({ 0, 0, 1 }) },
            { { 0, ChannelPath::Translation, 0 }, { 0, ChannelPath::Rotation, 1 },
              { 0, ChannelPath::Weights, 2 }, { 0, ChannelPath::Scale, 3 },
              { 1, ChannelPath::Translation, 4 } } });

    // The order gives the channel indices their meaning: 1 is `onlyB` and 2 is `onlyA`.
    AnimatorPtr a = animator({ shared, onlyB, onlyA });
    // Clip A has to be applied first, since the fade blends from the pose already in place.
    a->applyAnimation(0, 0.0f);
    a->applyCrossFade(1, 0.0f, alpha);

    const float beta = 1.0f - alpha;
    // At alpha 0.5 this is (0.5, 0, 0) + (-1.5, 1, 0) = (-1, 1, 0).
    const float3 t = alpha * float3{ 1, 0, 0 } + beta * float3{ -3, 2, 0 };
    const float3 s = alpha * float3{ 2, 2, 2 } + beta * float3{ 4, 4, 4 };
    // The arc starts at B's rotation and moves towards A's by alpha. The wider tolerance leaves
    // room for the trigonometry of the two routes.
    expectMatNear(local(shared), trs(t, referenceSlerp(qb, qa, alpha), s), 1e-4f);

    const std::vector<float> w = weights(shared);
    ASSERT_GE(w.size(), 2u);
    // A's weights are (1, 0) and B's are (0, 0.5), so each result comes from one clip only: 0.5
    // and 0.25 at alpha 0.5.
    EXPECT_NEAR(w[0], alpha * 1.0f, 1e-6f);
    EXPECT_NEAR(w[1], beta * 0.5f, 1e-6f);

    // What only B drives blends from the pose before the fade; what only A drives stays A's.
    expectMatNear(local(onlyB), trs(alpha * float3{ 0, 0, 5 } + beta * float3{ 0, 0, 1 },
            { 1, 0, 0, 0 }, { 1, 1, 1 }));
    expectMatNear(local(onlyA), trs({ 0, 4, 0 }, { 1, 0, 0, 0 }, { 1, 1, 1 }));
}

// The two ends must give exactly one side's pose within tolerance; the middle value checks the
// actual blend.
INSTANTIATE_TEST_SUITE_P(Alpha, CrossFade, testing::Values(0.0f, 0.5f, 1.0f));

TEST_F(AnimatorTest, RepeatedCrossFadesGiveTheSameResult) {
    const Entity e = node(mat4f{});
    data.clips = { AnimationClip{ "", 1.0f, { linear({ 0, 1 }, { 0, 0, 0, 2, 0, 0 }, 3) },
                           { { 0, ChannelPath::Translation, 0 } } },
                   AnimationClip{ "", 1.0f, { linear({ 0, 1 }, { 0, 4, 0, 0, 4, 0 }, 3) },
                           { { 0, ChannelPath::Translation, 0 } } } };
    AnimatorPtr a = animator({ e });
    for (int i = 0; i < 3; ++i) {
        a->applyAnimation(0, 0.5f);
        a->applyCrossFade(1, 0.5f, 0.25f);
        // Clip A gives (1, 0, 0) at 0.5 and B stays at (0, 4, 0), so the result is (0.25 * 1, 0.75
        // * 4, 0). A fade that started from the pose saved in an earlier round would drift from
        // this.
        expectMatNear(local(e), mat4f::translation(float3{ 0.25f, 3.0f, 0 }));
    }
}

// A two-joint chain deforming a mesh that sits under its own parent.
class Skinning : public AnimatorTest {
protected:
    void SetUp() override {
        // The base set-up has to run first: node() and addRenderable() need the engine.
        AnimatorTest::SetUp();
        joint0Local = trs({ 0, 1, 0 }, kTilt, { 1, 1, 1 });
        joint1Local = trs({ 0, 2, 0 }, kQuarterZ, { 1, 2, 1 });
        // Moves and doubles the mesh, so leaving out the inverse of its world matrix gives visibly
        // wrong bones.
        meshParentLocal = trs({ 5, 0, 0 }, { 1, 0, 0, 0 }, { 2, 2, 2 });
        joint0 = node(joint0Local);
        joint1 = node(joint1Local, joint0);
        const Entity meshParent = node(meshParentLocal);
        mesh = node(mat4f{}, meshParent);
        addRenderable(mesh, 2, 0);
        // Has room for two bones, but the skin does not list it as a target.
        other = node(mat4f{});
        addRenderable(other, 2, 0);
        // A skin is a name, its joints and the entities it deforms; bone j follows joint j.
        skins = { SkinBinding{ "arm", { joint0, joint1 }, { mesh } } };
        // Bound in a pose that differs from the current one.
        inverseBinds = { { inverse(mat4f::translation(float3{ 0, 1, 0 })),
                           inverse(mat4f::translation(float3{ 0, 3, 0 })) } };
    }

    // inverse(world(mesh)) · world(joint) · inverseBind, worlds multiplied out by hand.
    std::vector<mat4f> reference() const {
        // The mesh's own transform is the identity, so its parent's local matrix is its world
        // matrix.
        const mat4f meshWorld = meshParentLocal;
        const mat4f world0 = joint0Local;
        const mat4f world1 = joint0Local * joint1Local;
        return { inverse(meshWorld) * world0 * inverseBinds[0][0],
                 inverse(meshWorld) * world1 * inverseBinds[0][1] };
    }

    // Copies of what the engine was given. reference() reads these and not the engine, so a test
    // that moves a joint must change the copy as well.
    mat4f joint0Local, joint1Local, meshParentLocal;
    Entity joint0, joint1, mesh, other;
};

TEST_F(Skinning, BoneMatricesMatchTheReference) {
    AnimatorPtr a = animator({ joint0, joint1 });
    a->updateBoneMatrices();
    const std::vector<mat4f> got = bones(mesh);
    const std::vector<mat4f> want = reference();
    ASSERT_EQ(got.size(), 2u);
    expectMatNear(got[0], want[0]);
    expectMatNear(got[1], want[1]);
    // A renderable the skin does not deform keeps its identity bones.
    for (const mat4f& b : bones(other)) expectMatNear(b, mat4f{});
}

TEST_F(Skinning, BonesFollowAnimatedJoints) {
    data.clips = { AnimationClip{ "", 1.0f, { linear({ 0, 1 }, { 0, 1, 0, 0, 7, 0 }, 3) },
            { { 0, ChannelPath::Translation, 0 } } } };
    AnimatorPtr a = animator({ joint0, joint1 });
    // Bones are computed from the joints' current world transforms, so the pose has to be applied
    // before updateBoneMatrices().
    a->applyAnimation(0, 0.5f);
    a->updateBoneMatrices();
    // Halfway between y = 1 and y = 7 is 4. Only the translation column is replaced, as the
    // channel leaves the joint's tilt alone.
    joint0Local[3] = float4{ 0, 4, 0, 1 };
    // Joint 1 has no channel of its own; its bone changes only through its parent, which tests the
    // whole chain.
    expectMatNear(bones(mesh)[1], reference()[1], 1e-4f);
}

TEST_F(Skinning, BindPoseGivesIdentityBones) {
    // Joints posed where they were bound, mesh at the origin.
    TransformManager& tm = engine->getTransformManager();
    // Undoing the inverse bind puts joint 0 at (0, 1, 0). Joint 1, at (0, 2, 0) below it, then
    // lands at (0, 3, 0), which is where it was bound.
    tm.setTransform(tm.getInstance(joint0), inverse(inverseBinds[0][0]));
    tm.setTransform(tm.getInstance(joint1), mat4f::translation(float3{ 0, 2, 0 }));
    // Detached from its parent, the mesh keeps its identity local matrix, so its world matrix is
    // the identity too.
    tm.setParent(tm.getInstance(mesh), {});
    AnimatorPtr a = animator({ joint0, joint1 });
    a->updateBoneMatrices();
    for (const mat4f& b : bones(mesh)) expectMatNear(b, mat4f{});
}

TEST_F(Skinning, MissingInverseBindMatricesAreTheIdentity) {
    // Not even an entry for skin 0 remains, so the lookup by skin must be bounded as well as the
    // one by joint.
    inverseBinds.clear();
    AnimatorPtr a = animator({ joint0, joint1 });
    a->updateBoneMatrices();
    expectMatNear(bones(mesh)[1], inverse(meshParentLocal) * joint0Local * joint1Local);
}

TEST_F(Skinning, TargetsAttachedLaterAreUpdated) {
    AnimatorPtr a = animator({ joint0, joint1 });
    // Added after the animator was built: targets must be read from the skin at each update, not
    // copied at creation.
    skins[0].targets.push_back(other);
    a->updateBoneMatrices();
    // `other` sits at the origin, so its bones are the joints' world matrices times the binds.
    expectMatNear(bones(other)[0], joint0Local * inverseBinds[0][0]);
}

TEST_F(Skinning, ResetGivesIdentityBones) {
    AnimatorPtr a = animator({ joint0, joint1 });
    a->updateBoneMatrices();
    // Makes sure the bones are not already the identity, or the reset below would prove nothing.
    ASSERT_NE(bones(mesh)[1], mat4f{});
    a->resetBoneMatrices();
    // Zero tolerance: the reset has to store the identity itself, not a product that comes close
    // to it.
    for (const mat4f& b : bones(mesh)) expectMatNear(b, mat4f{}, 0.0f);
}

TEST_F(Skinning, JointsTheInstanceLacksCountAsTheOrigin) {
    // The missing joint's world matrix counts as the identity, so only the inverse mesh world and
    // the joint's inverse bind remain in the expected product.
    skins[0].joints[1] = Entity{};
    AnimatorPtr a = animator({ joint0 });
    a->updateBoneMatrices();
    expectMatNear(bones(mesh)[1], inverse(meshParentLocal) * inverseBinds[0][1]);
}

// The animator keeps where a target's bones live between updates; a target whose renderable is
// made again, moves to another slot or has room for fewer bones must still get exactly what
// setBones would have left.
TEST_F(Skinning, BonesReachATargetWhoseRenderableChanged) {
    RenderableManager& rm = engine->getRenderableManager();
    struct Case {
        const char* name;
        std::function<void()> change;
        Entity target;
        size_t room;    // bones the target has once changed
    };
    const Case cases[] = {
        { "made again with more bones",
          [&] { rm.destroy(mesh); addRenderable(mesh, 3, 0); }, mesh, 3 },
        { "made again with room for one",
          [&] { rm.destroy(mesh); addRenderable(mesh, 1, 0); }, mesh, 1 },
        // `other` was made after `mesh`: destroying mesh's renderable moves it into mesh's slot.
        { "moved to another slot", [&] { rm.destroy(mesh); }, other, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both renderables are made again for each case, `mesh` before `other`, because the last
        // case depends on which slot each one takes.
        rm.destroy(mesh);
        rm.destroy(other);
        addRenderable(mesh, 2, 0);
        addRenderable(other, 2, 0);
        skins[0].targets = { c.target };
        AnimatorPtr a = animator({ joint0, joint1 });
        // This first update lets the animator learn where the target's bones are; the change that
        // follows makes that knowledge stale.
        a->updateBoneMatrices();
        c.change();
        TransformManager& tm = engine->getTransformManager();
        joint1Local = trs({ 0, 2, 0 }, kTilt, { 1, 1, 1 });
        tm.setTransform(tm.getInstance(joint1), joint1Local);
        a->updateBoneMatrices();

        // Read from the engine because the targets differ: `mesh` sits under a scaled parent and
        // `other` at the origin. Destroying a renderable leaves the entity's transform in place.
        const mat4f toTarget = inverse(world(c.target));
        const mat4f want[] = { toTarget * joint0Local * inverseBinds[0][0],
                               toTarget * joint0Local * joint1Local * inverseBinds[0][1] };
        const std::vector<mat4f> got = bones(c.target);
        ASSERT_EQ(got.size(), c.room);
        // With room for three bones, the third is checked as untouched; with room for one, only
        // joint 0 is compared and joint 1's matrix must have been dropped.
        for (size_t j = 0; j < got.size(); ++j) {
            // A bone past the skin's joints keeps what the renderable was made with.
            expectMatNear(got[j], j < 2 ? want[j] : mat4f{});
        }
    }
}

TEST_F(Skinning, ATargetGivenARenderableAfterAnUpdateGetsItsBones) {
    RenderableManager& rm = engine->getRenderableManager();
    rm.destroy(mesh);
    AnimatorPtr a = animator({ joint0, joint1 });
    a->updateBoneMatrices();    // nothing to write into yet
    addRenderable(mesh, 2, 0);
    // The earlier update found no renderable; that result must not be kept, or the bones would
    // stay at the identity.
    a->updateBoneMatrices();
    const std::vector<mat4f> got = bones(mesh);
    ASSERT_EQ(got.size(), 2u);
    expectMatNear(got[0], reference()[0]);
    expectMatNear(got[1], reference()[1]);
}

TEST_F(Skinning, ATargetInSkinningBufferModeIsRefusedAsSetBonesRefusesIt) {
    RenderableManager& rm = engine->getRenderableManager();
    rm.destroy(mesh);
    RenderableManager::Builder(0).skinning(2).enableSkinningBuffers().build(*engine, mesh);
    AnimatorPtr a = animator({ joint0, joint1 });
    for (int round = 0; round < 2; ++round) {   // refused every time, not only the first
        // The panic also prints to stderr, which is captured to keep the log quiet. Each capture
        // needs its matching GetCapturedStderr() before the next round, so that call sits after
        // the catch, where it runs whether or not the update throws.
        testing::internal::CaptureStderr();
        std::string reason;
        try {
            a->updateBoneMatrices();
        } catch (utils::PreconditionPanic const& e) {
            // Copied out here because the exception object is gone once the handler ends.
            reason = e.getReason();
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(reason, "Disable skinning buffer mode to use this API");
    }
}

} // namespace
