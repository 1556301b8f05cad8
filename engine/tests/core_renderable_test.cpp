/*
 * Runs the renderable manager on an engine with the NOOP backend and reads its state back through
 * its getters and the headless inspection functions. The fixture builds one renderable with two
 * primitives, four bones and three morph targets, and leaves a second entity bare for the invalid,
 * unskinned and refused cases. The tests cover limits, clamping, rebuilding and removal. After a
 * rebuild the instance is looked up again by entity, since the handle stored by the fixture
 * belongs to the first build.
 */
#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/RenderableManager.h>

#include <headless/Inspect.h>

#include <utils/EntityManager.h>
#include <utils/Panic.h>

#include <math/mat4.h>
#include <math/quat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using filament::Box;
using filament::Engine;
using filament::MaterialInstance;
using filament::RenderableManager;
using utils::Entity;
using utils::EntityManager;
using namespace filament::math;

namespace {

// Only its address is used: the renderable manager never dereferences material instances.
MaterialInstance const* fakeMaterial(int k) {
    // Four bytes give four distinct addresses that last for the whole run, so k must be 0 to 3.
    static char storage[4];
    return reinterpret_cast<MaterialInstance const*>(&storage[k]);
}

class CoreRenderable : public ::testing::Test {
protected:
    // Runs before each test. The ASSERT macros stop the setup at the first failure, and gtest then
    // skips the test body, so the tests may use rm and ri unchecked.
    void SetUp() override {
        engine = Engine::create(Engine::Backend::NOOP);
        ASSERT_NE(engine, nullptr);
        rm = &engine->getRenderableManager();
        em.create(2, entities);
        ASSERT_EQ(RenderableManager::Builder(2)
                          .material(0, fakeMaterial(0))
                          .material(1, fakeMaterial(1))
                          .boundingBox(Box{}.set({ -1, -1, -1 }, { 1, 1, 1 }))
                          .skinning(4)
                          .morphing(3)
                          .castShadows(true)
                          .build(*engine, renderable),
                RenderableManager::Builder::Success);
        ri = rm->getInstance(renderable);
        ASSERT_TRUE(ri.isValid());
    }
    void TearDown() override {
        Engine::destroy(&engine);
        em.destroy(2, entities);
    }

    EntityManager& em = EntityManager::get();
    Engine* engine = nullptr;
    RenderableManager* rm = nullptr;
    Entity entities[2];
    // Names for the two elements of entities: em.create writes the ids into the array and both
    // names see them.
    Entity& renderable = entities[0];
    Entity& bare = entities[1];
    RenderableManager::Instance ri;
};

// The x translation marks the matrix, so a test can tell from bones[b][3].x which bone ended up in
// slot b.
mat4f bone(float k) { return mat4f::translation(float3{ k, 0, 0 }); }

} // namespace

TEST_F(CoreRenderable, BuilderSettingsAreKept) {
    EXPECT_TRUE(rm->hasComponent(renderable));
    EXPECT_EQ(rm->getPrimitiveCount(ri), 2u);
    EXPECT_EQ(rm->getMorphTargetCount(ri), 3u);
    EXPECT_TRUE(rm->isShadowCaster(ri));
    EXPECT_EQ(rm->getAxisAlignedBoundingBox(ri).halfExtent.y, 1.0f);
    EXPECT_EQ(headless::getBones(*rm, ri).size(), 4u);
}

// Index 2 is the first past the two primitives and size_t(-1) the largest possible one; both read
// as null. The write at index 5 is dropped and does not grow the primitive count.
TEST_F(CoreRenderable, MaterialInstancesPerPrimitiveAndNullPastTheCount) {
    EXPECT_EQ(rm->getMaterialInstanceAt(ri, 0), fakeMaterial(0));
    EXPECT_EQ(rm->getMaterialInstanceAt(ri, 1), fakeMaterial(1));
    EXPECT_EQ(rm->getMaterialInstanceAt(ri, 2), nullptr);
    EXPECT_EQ(rm->getMaterialInstanceAt(ri, size_t(-1)), nullptr);
    rm->setMaterialInstanceAt(ri, 1, fakeMaterial(2));
    rm->setMaterialInstanceAt(ri, 5, fakeMaterial(3));
    EXPECT_EQ(rm->getMaterialInstanceAt(ri, 1), fakeMaterial(2));
    EXPECT_EQ(rm->getPrimitiveCount(ri), 2u);
}

TEST_F(CoreRenderable, InvalidInstanceReadsDefaultsAndIgnoresWrites) {
    auto const none = rm->getInstance(bare);
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(rm->hasComponent(bare));
    EXPECT_EQ(rm->getPrimitiveCount(none), 0u);
    EXPECT_EQ(rm->getMaterialInstanceAt(none, 0), nullptr);
    EXPECT_EQ(rm->getMorphTargetCount(none), 0u);
    EXPECT_TRUE(rm->getAxisAlignedBoundingBox(none).isEmpty());

    float const weights[300] = { 1.0f };
    mat4f const bones[2] = { bone(1), bone(2) };
    // No precondition check for an invalid instance, even past the limit.
    EXPECT_NO_THROW(rm->setMorphWeights(none, weights, 300, 0));
    rm->setBones(none, bones, 2, 0);
    rm->setMaterialInstanceAt(none, 0, fakeMaterial(0));
    rm->setAxisAlignedBoundingBox(none, Box{}.set({ 0, 0, 0 }, { 5, 5, 5 }));
    EXPECT_TRUE(rm->getAxisAlignedBoundingBox(none).isEmpty());
    EXPECT_TRUE(headless::getBones(*rm, none).empty());
    EXPECT_TRUE(headless::getMorphWeights(*rm, none).empty());
}

// The limit is on count plus offset, not on count alone: 6 at 250 ends at 256 and passes, 10 at
// 250 ends at 260 and throws, and so does 1 at 256.
TEST_F(CoreRenderable, MorphWeightsAtTheLimit) {
    struct Case {
        size_t count;
        size_t offset;
        bool throws;
    } const cases[] = {
        { 256, 0, false },
        { 1, 255, false },
        { 6, 250, false },
        { 257, 0, true },
        { 10, 250, true },
        { 1, 256, true },
    };
    std::vector<float> weights(300, 0.5f);
    for (auto const& c : cases) {
        SCOPED_TRACE("count=" + std::to_string(c.count) + " offset=" + std::to_string(c.offset));
        // Both captures end before the checks, so failure messages of this test are not swallowed.
        // gtest allows one capture per stream at a time, which is why each pass opens and closes
        // its own.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool threw = false;
        std::string reason;
        try {
            rm->setMorphWeights(ri, weights.data(), c.count, c.offset);
        } catch (utils::PreconditionPanic const& e) {
            threw = true;
            reason = e.getReason();
        }
        std::string const err = testing::internal::GetCapturedStderr();
        std::string const out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(threw, c.throws);
        EXPECT_EQ(out, "");
        if (c.throws) {
            std::string const expected = "Only 256 morph targets are supported (count=" + std::to_string(c.count)
                                         + ", offset=" + std::to_string(c.offset) + ")";
            EXPECT_EQ(reason, expected);
            EXPECT_NE(err.find("utils::PreconditionPanic"), std::string::npos) << err;
            EXPECT_NE(err.find("reason: " + expected), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

TEST_F(CoreRenderable, MorphWeightsLandAtTheirOffset) {
    float const weights[3] = { 0.25f, 0.5f, 0.75f };
    // Two weights from offset 1 fill slots 1 and 2; slots 0 and 3 show that the neighbours keep
    // their 0. The store has room for MAX_MORPH_TARGETS weights even though this renderable has
    // three targets.
    rm->setMorphWeights(ri, weights, 2, 1);
    auto stored = headless::getMorphWeights(*rm, ri);
    ASSERT_EQ(stored.size(), RenderableManager::MAX_MORPH_TARGETS);
    EXPECT_EQ(stored[0], 0.0f);
    EXPECT_EQ(stored[1], 0.25f);
    EXPECT_EQ(stored[2], 0.5f);
    EXPECT_EQ(stored[3], 0.0f);

    // Past the renderable's own target count is allowed up to the limit.
    rm->setMorphWeights(ri, weights + 2, 1, 200);
    stored = headless::getMorphWeights(*rm, ri);
    EXPECT_EQ(stored[200], 0.75f);
    EXPECT_EQ(stored[1], 0.25f);
}

// Bones past the last slot are dropped, not wrapped or refused: 4 bones at offset 2 put
// translations 1 and 2 in slots 2 and 3 and lose the other two. An offset of 4 or more writes
// nothing.
TEST_F(CoreRenderable, SetBonesWritesOnlyTheBonesThatExist) {
    struct Case {
        const char* what;
        size_t count;
        size_t offset;
        std::vector<float> expected; // x translation of each of the 4 bones
    } const cases[] = {
        { "all", 4, 0, { 1, 2, 3, 4 } },
        { "fewer", 2, 0, { 1, 2, 0, 0 } },
        { "from an offset", 2, 1, { 0, 1, 2, 0 } },
        { "clamped at the end", 4, 2, { 0, 0, 1, 2 } },
        { "offset at the end", 3, 4, { 0, 0, 0, 0 } },
        { "offset past the end", 1, 100, { 0, 0, 0, 0 } },
    };
    mat4f const given[4] = { bone(1), bone(2), bone(3), bone(4) };
    mat4f const identity[4] = {};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to identity first, or bones of the previous case would show in the slots this one
        // leaves alone.
        rm->setBones(ri, identity, 4, 0);
        rm->setBones(ri, given, c.count, c.offset);
        auto const bones = headless::getBones(*rm, ri);
        ASSERT_EQ(bones.size(), 4u);
        for (size_t b = 0; b < 4; b++) {
            EXPECT_EQ(bones[b][3].x, c.expected[b]) << "bone " << b;
        }
    }
}

// A quarter turn about z takes the x axis to y, so column 0 becomes about (0, 1, 0); the tolerance
// covers the rounding of pi and of the trigonometry. The translation goes to column 3 and is
// compared exactly.
TEST_F(CoreRenderable, SetBonesFromQuaternionAndTranslation) {
    RenderableManager::Bone b;
    b.unitQuaternion = quatf::fromAxisAngle(float3{ 0, 0, 1 }, float(M_PI / 2));
    b.translation = { 1, 2, 3 };
    rm->setBones(ri, &b, 1, 3);
    mat4f const m = headless::getBones(*rm, ri)[3];
    EXPECT_NEAR(m[0].y, 1.0f, 1e-6f); // x axis turned onto y
    EXPECT_NEAR(m[0].x, 0.0f, 1e-6f);
    EXPECT_EQ(m[3].xyz, (float3{ 1, 2, 3 }));
}

TEST_F(CoreRenderable, RenderableWithoutSkinningIgnoresBones) {
    ASSERT_EQ(RenderableManager::Builder(1).build(*engine, bare), RenderableManager::Builder::Success);
    mat4f const given[1] = { bone(1) };
    rm->setBones(rm->getInstance(bare), given, 1, 0);
    EXPECT_TRUE(headless::getBones(*rm, rm->getInstance(bare)).empty());
}

// A second build on the same entity replaces the component instead of adding one: five primitives,
// none of the old materials and a component count still at 1. The null entity is answered with
// Error.
TEST_F(CoreRenderable, BuildReplacesAndDestroyRemoves) {
    ASSERT_EQ(RenderableManager::Builder(5).build(*engine, renderable), RenderableManager::Builder::Success);
    EXPECT_EQ(rm->getPrimitiveCount(rm->getInstance(renderable)), 5u);
    EXPECT_EQ(rm->getMaterialInstanceAt(rm->getInstance(renderable), 0), nullptr);
    EXPECT_EQ(rm->getComponentCount(), 1u);
    EXPECT_EQ(RenderableManager::Builder(1).build(*engine, Entity{}), RenderableManager::Builder::Error);
    rm->destroy(renderable);
    EXPECT_FALSE(rm->hasComponent(renderable));
    EXPECT_EQ(rm->getComponentCount(), 0u);
}

TEST_F(CoreRenderable, EachRenderableKeepsItsOwnBonesWhenOthersComeAndGo) {
    // Skinned renderables of different sizes, one removed from between the others and one
    // rebuilt with another size, then a new one: none may see another's bones.
    Entity skinned[4];
    em.create(4, skinned);
    size_t const counts[4] = { 3, 2, 5, 2 };
    // Bone j of renderable k gets x translation 10 * k + j, such as 21 for bone 1 of renderable 2,
    // so a stray bone names its owner. The ASSERT leaves only the lambda, not the test.
    auto build = [&](size_t k, size_t count) {
        ASSERT_EQ(RenderableManager::Builder(1).skinning(count).build(*engine, skinned[k]),
                RenderableManager::Builder::Success);
        std::vector<mat4f> bones;
        for (size_t j = 0; j < count; j++) bones.push_back(bone(float(10 * k + j)));
        rm->setBones(rm->getInstance(skinned[k]), bones.data(), count, 0);
    };
    auto expectOwn = [&](size_t k, size_t count) {
        auto const bones = headless::getBones(*rm, rm->getInstance(skinned[k]));
        ASSERT_EQ(bones.size(), count) << "renderable " << k;
        for (size_t j = 0; j < count; j++) {
            EXPECT_EQ(bones[j][3].x, float(10 * k + j)) << "renderable " << k << ", bone " << j;
        }
    };
    // Renderables 0 to 2 start with 3, 2 and 5 bones; then 1 goes, 0 grows to 4 and 3 arrives with
    // as many bones as 1 had.
    for (size_t k = 0; k < 3; k++) build(k, counts[k]);
    rm->destroy(skinned[1]);
    build(0, 4);
    build(3, counts[3]);
    EXPECT_FALSE(rm->hasComponent(skinned[1]));
    expectOwn(0, 4);
    expectOwn(2, counts[2]);
    expectOwn(3, counts[3]);
    // The skinned renderable of the fixture, made first, is untouched by all of it.
    EXPECT_EQ(headless::getBones(*rm, ri), std::vector<mat4f>(4));
    em.destroy(4, skinned);
}

TEST_F(CoreRenderable, TooManyBonesOrTargetsAreRefusedWithoutThrowing) {
    struct Case {
        size_t bones;
        size_t targets;
        bool built;
    } const cases[] = {
        { 256, 256, true },
        { 257, 0, false },
        { 0, 257, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.bones) + " bones, " + std::to_string(c.targets) + " targets");
        // The first case leaves a component on bare; without this the refused builds could still
        // find it and hasComponent would be true.
        rm->destroy(bare);
        testing::internal::CaptureStderr();
        auto const result = RenderableManager::Builder(1).skinning(c.bones).morphing(c.targets).build(*engine, bare);
        std::string const err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result == RenderableManager::Builder::Success, c.built);
        EXPECT_EQ(rm->hasComponent(bare), c.built);
        // A refused build must say something on standard error and a successful one nothing.
        EXPECT_EQ(err.empty(), c.built) << err;
    }
}

TEST_F(CoreRenderable, BoundingBoxCanBeReplaced) {
    // The box is given by its two corners, so the centre is their mean: (0 + 2) / 2 = 1 in x.
    rm->setAxisAlignedBoundingBox(ri, Box{}.set({ 0, 0, 0 }, { 2, 4, 6 }));
    EXPECT_EQ(rm->getAxisAlignedBoundingBox(ri).center, (float3{ 1, 2, 3 }));
}
