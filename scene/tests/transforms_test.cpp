// Immediate transforms and parenting, on entities the test makes and on loaded instances.
#include "support/BoxGlb.h"
#include "support/SceneFixture.h"

#include <filament/TransformManager.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <gltfio/math.h>
#include <math/mat3.h>
#include <utils/EntityManager.h>

#include <cmath>

using namespace filament;
using namespace filament::math;
using namespace velkari;
using namespace velkari::testing;

namespace {

// Default tolerance for the comparisons below, enough for float rounding in composing and
// decomposing a matrix; the sample model test passes a wider one.
constexpr float kEps = 1e-5f;

// Filament matrices are column-major, so actual[3] is the translation column. Each element is
// checked on its own so that a failure names its column and row.
void expectNear(const mat4f& actual, const mat4f& expected, float eps = kEps) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(actual[c][r], expected[c][r], eps) << "column " << c << " row " << r;
        }
    }
}

void expectNear(float3 actual, float3 expected, float eps = kEps) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// Entities made through makeEntity are recorded in made and released in TearDown. Transforms are
// read back directly from the engine's TransformManager, so the checks don't depend on the manager
// under test.
class ImmediateTransforms : public SceneFixture {
protected:
    void TearDown() override {
        for (utils::Entity e : made) {
            // The component goes before its entity, and both go before the base TearDown because
            // this loop still uses the engine.
            engine->getTransformManager().destroy(e);
            utils::EntityManager::get().destroy(e);
        }
        SceneFixture::TearDown();
    }
    // An entity of the test's own with a local transform.
    EntityId makeEntity(const mat4f& local, utils::Entity parent = {}) {
        TransformManager& tm = engine->getTransformManager();
        const utils::Entity e = utils::EntityManager::get().create();
        // With the default parent, getInstance yields the null instance, which makes the new
        // transform a root.
        tm.create(e, tm.getInstance(parent), local);
        made.push_back(e);
        // The manager's API takes integer ids; smuggle turns the entity into one, and import in
        // local and world turns it back.
        return utils::Entity::smuggle(e);
    }
    mat4f local(EntityId id) {
        TransformManager& tm = engine->getTransformManager();
        return tm.getTransform(tm.getInstance(utils::Entity::import(id)));
    }
    // Unlike local, this includes the transforms of all ancestors.
    mat4f world(EntityId id) {
        TransformManager& tm = engine->getTransformManager();
        return tm.getWorldTransform(tm.getInstance(utils::Entity::import(id)));
    }
    std::vector<utils::Entity> made;
};

// Turns +x onto -z. A rotation that is lost or applied in the wrong order therefore shows up in
// the matrix elements.
const quatf kQuarterTurnY = quatf::fromAxisAngle(float3{0, 1, 0}, float(M_PI / 2));

TEST_F(ImmediateTransforms, EachSetReplacesOneComponentAndKeepsTheOthers) {
    const EntityId e = makeEntity(mat4f::translation(float3{1, 2, 3}) * mat4f(kQuarterTurnY));

    // Each expected matrix is translation * rotation * scale. The three calls build on each other:
    // scale 1 becomes 2, then the translation goes to zero, then the rotation becomes identity,
    // leaving only the scale of 2.
    manager->setScale(e, 2.0f);
    expectNear(local(e), mat4f::translation(float3{1, 2, 3}) * mat4f(kQuarterTurnY) *
                                 mat4f::scaling(float3{2.0f}));

    manager->setPosition(e, 0, 0, 0);
    expectNear(local(e), mat4f(kQuarterTurnY) * mat4f::scaling(float3{2.0f}));

    // The second parameter is never read.
    manager->setRotation(e, 5.0f, 0, 0, 0, 1);
    expectNear(local(e), mat4f::scaling(float3{2.0f}));
}

TEST_F(ImmediateTransforms, RotationIsUsedWithoutNormalising) {
    const EntityId e = makeEntity(mat4f{});
    // The quaternion is x, y, z, w = 0, 0, 1, 1, with length sqrt(2). Put unnormalised into the
    // usual unit-quaternion matrix formula, it gives a first column of (1 - 2, 2, 0) = (-1, 2, 0),
    // about 2.24 long, so 1.5 separates the two behaviours clearly.
    manager->setRotation(e, 0.0f, 0, 0, 1, 1);
    const mat4f m = local(e);
    // Normalised, (0, 0, 1, 1) is a quarter turn about z with columns of unit length.
    EXPECT_GT(length(m[0].xyz), 1.5f);
}

TEST_F(ImmediateTransforms, ScaleZeroLosesTheRotation) {
    const EntityId e = makeEntity(mat4f::translation(float3{1, 2, 3}) * mat4f(kQuarterTurnY));
    // Scale 0 makes the three basis columns zero, so the next call finds no direction to recover a
    // rotation from. The translation column isn't scaled and survives.
    manager->setScale(e, 0.0f);
    manager->setScale(e, 1.0f);
    expectNear(local(e), mat4f::translation(float3{1, 2, 3}));
}

TEST_F(ImmediateTransforms, MirroredTransformKeepsItsMirrorUntilScaled) {
    const mat4f mirrored = mat4f::translation(float3{4, 0, 0}) * mat4f::scaling(float3{-1, 1, 1});
    const EntityId e = makeEntity(mirrored);

    // Splitting diag(-1, 1, 1) gives scale (-1, -1, -1) and a half turn about x, diag(1, -1, -1).
    // Their product is the original mirror, so changing only the position keeps it.
    manager->setPosition(e, 4, 5, 6);
    expectNear(local(e), mat4f::translation(float3{4, 5, 6}) * mat4f::scaling(float3{-1, 1, 1}));

    manager->setRotation(e, 0.0f, 0, 0, 0, 1);
    // The decomposition negated all three scales; the identity rotation keeps them.
    expectNear(local(e), mat4f::translation(float3{4, 5, 6}) * mat4f::scaling(float3{-1.0f}));

    // The uniform positive scale replaces all three negative ones, which ends the mirroring.
    manager->setScale(e, 2.0f);
    const mat4f scaled = local(e);
    // This triple product is the determinant of the upper 3x3 part: negative for a mirrored basis,
    // positive for a plain rotation and scale.
    EXPECT_GT(dot(scaled[0].xyz, cross(scaled[1].xyz, scaled[2].xyz)), 0.0f);
    expectNear(scaled[3].xyz, float3{4, 5, 6});
}

TEST_F(ImmediateTransforms, IdZeroIsRefusedAndAnEntityWithoutTransformIsIgnored) {
    StdoutCapture out;
    manager->setScale(0, 2.0f);
    manager->setPosition(0, 1, 1, 1);
    manager->setRotation(0, 0, 0, 0, 0, 1);
    // This entity exists but has no transform component. Its call is made while output is still
    // captured, so the three expected lines also show that it is ignored silently.
    const utils::Entity bare = utils::EntityManager::get().create();
    manager->setPosition(utils::Entity::smuggle(bare), 1, 2, 3);
    EXPECT_EQ(out.stop(), (std::vector<std::string>{"Failed to find entity under ID 0",
                                  "Failed to find entity under ID 0", "Failed to find entity under ID 0"}));
    // Setting a position must not add the missing component.
    EXPECT_FALSE(engine->getTransformManager().hasComponent(bare));
    // Not made by makeEntity, so TearDown doesn't know about it.
    utils::EntityManager::get().destroy(bare);
}

TEST_F(ImmediateTransforms, ChildrenFollowTheirParentAtOnce) {
    const EntityId parent = makeEntity(mat4f{});
    const EntityId child = makeEntity(mat4f::translation(float3{0, 1, 0}),
            utils::Entity::import(parent));
    // The child's world position is read straight after this call, with no update step between:
    // (10, 0, 0) + (0, 1, 0) = (10, 1, 0).
    manager->setPosition(parent, 10, 0, 0);
    expectNear(world(child)[3].xyz, float3{10, 1, 0});
}

TEST_F(ImmediateTransforms, SetParentKeepsTheLocalTransformAndZeroDetaches) {
    const EntityId parent = makeEntity(mat4f::translation(float3{5, 0, 0}));
    const EntityId child = makeEntity(mat4f::translation(float3{0, 2, 0}));

    StdoutCapture out;
    manager->setParent(child, parent);
    // Taken before detaching, because the next call changes the child's world transform back to
    // its local one.
    const mat4f attached = world(child);
    manager->setParent(child, 0);
    const std::vector<std::string> lines = out.stop();

    expectNear(attached[3].xyz, float3{5, 2, 0});
    expectNear(world(child)[3].xyz, float3{0, 2, 0});
    expectNear(local(child), mat4f::translation(float3{0, 2, 0}));
    EXPECT_TRUE(engine->getTransformManager()
                        .getParent(engine->getTransformManager().getInstance(
                                utils::Entity::import(child)))
                        .isNull());
    EXPECT_EQ(lines, (std::vector<std::string>{"Parenting child " + std::to_string(child) + " to " +
                                                       std::to_string(parent),
                             "Parenting child " + std::to_string(child) + " to 0"}));
}

// The cube reaches from -1 to 1 on each axis. Fitting moves the box centre to the origin and
// scales uniformly by 1 / the largest half extent, so only the longest side has to fill the cube.
class UnitCube : public SceneFixture {};

TEST_F(UnitCube, FitsTheInstanceBoxIntoTheCube) {
    // Centre (1, 0.5, 3) and half extents (2, 0.5, 1) give the factor 0.5. The minimum corner goes
    // to ((-1 - 1) * 0.5, (0 - 0.5) * 0.5, (2 - 3) * 0.5) = (-1, -0.25, -0.5).
    const std::string glb = boxGlb(float3{-1, 0, 2}, float3{3, 1, 4});
    EntityId assetId;
    {
        // Its own block ends this capture before the next one starts, keeping loading output out
        // of the lines compared later.
        StdoutCapture quiet;
        assetId = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 2);
    }
    ASSERT_NE(assetId, 0);
    // getInstances gets a bare pointer and no size, so the array must have room for the instance
    // count passed to the load, here 2.
    std::vector<EntityId> instances(2);
    manager->getInstances(assetId, instances.data());
    TransformManager& tm = engine->getTransformManager();
    auto rootTransform = [&](EntityId id) {
        return tm.getTransform(tm.getInstance(utils::Entity::import(id)));
    };
    const mat4f before = rootTransform(instances[1]);

    StdoutCapture out;
    // An asset id fails the instance lookup, which prints the line expected below, and is then
    // looked up as an asset.
    manager->transformToUnitCube(assetId);
    const std::vector<std::string> lines = out.stop();
    EXPECT_EQ(lines, (std::vector<std::string>{
                             "Failed to find FilamentInstance for entity " + std::to_string(assetId)}));

    const mat4f fit = rootTransform(instances[0]);
    expectNear((fit * float4{-1, 0, 2, 1}).xyz, float3{-1, -0.25f, -0.5f});
    expectNear((fit * float4{3, 1, 4, 1}).xyz, float3{1, 0.25f, 0.5f});
    // Only the first instance is fitted.
    expectNear(rootTransform(instances[1]), before);

    // The box is taken in the root's own frame: fitting again gives the same matrix.
    manager->transformToUnitCube(instances[0]);
    expectNear(rootTransform(instances[0]), fit);
}

TEST_F(UnitCube, FitsASampleModel) {
    // TwoCubes spans (-3, -1, -1) to (3, 1, 1.000001): x is the longest side, the factor 1/3.
    const std::string path = modelPath("valid/TwoCubes/TwoCubes.glb");
    VELKARI_REQUIRE_FILE(path);
    const EntityId assetId = quietLoadGlb(path, 1);
    ASSERT_NE(assetId, 0);
    EntityId instance = 0;
    manager->getInstances(assetId, &instance);
    manager->transformToUnitCube(instance);
    TransformManager& tm = engine->getTransformManager();
    const mat4f fit = tm.getTransform(tm.getInstance(utils::Entity::import(instance)));
    // The tolerance is wider here because the model's bounds are slightly uneven in z.
    expectNear((fit * float4{-3, -1, -1, 1}).xyz, float3{-1, -1.0f / 3, -1.0f / 3}, 1e-4f);
    expectNear((fit * float4{3, 1, 1.000001f, 1}).xyz, float3{1, 1.0f / 3, 1.0f / 3}, 1e-4f);
}

// The text in what labels failures through SCOPED_TRACE.
struct DegenerateBox {
    const char* what;
    std::string glb;
};

TEST_F(UnitCube, ABoxWithoutExtentLeavesTheTransformAlone) {
    // None of these yields a usable factor. For the third, the x extent of 6e38 overflows a float
    // to infinity; for the last, the half extent is about 5e-45, whose reciprocal is infinite as
    // well.
    const DegenerateBox cases[] = {
            {"a point", boxGlb(float3{1, 2, 3}, float3{1, 2, 3})},
            {"no mesh at all", makeGlb(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
                                       R"("nodes":[{"name":"Empty"}]})")},
            // Half extents past the float range give the factor 0.
            {"beyond float range", boxGlb(float3{-3e38f, 0, 0}, float3{3e38f, 1, 1})},
            // A factor past the float range.
            {"too small to scale up", boxGlb(float3{0, 0, 0}, float3{1e-44f, 0, 0})},
    };
    TransformManager& tm = engine->getTransformManager();
    for (const DegenerateBox& c : cases) {
        SCOPED_TRACE(c.what);
        manager->destroyAll();
        EntityId assetId;
        {
            StdoutCapture quiet;
            assetId = manager->loadGlbFromBuffer(bytesOf(c.glb), c.glb.size(), 1);
        }
        ASSERT_NE(assetId, 0);
        EntityId instance = 0;
        manager->getInstances(assetId, &instance);
        // Fetched anew for each case, since adding or removing components can invalidate a
        // TransformManager instance.
        const TransformManager::Instance root = tm.getInstance(utils::Entity::import(instance));
        // A transform other than identity, so that a reset to identity would be noticed as well as
        // a bad factor.
        const mat4f placed = mat4f::translation(float3{4, 5, 6}) * mat4f::scaling(float3{2});
        tm.setTransform(root, placed);

        StdoutCapture out;
        manager->transformToUnitCube(instance);
        manager->transformToUnitCube(assetId);
        const std::vector<std::string> lines = out.stop();
        // The instance id gives one line. The asset id gives two: the failed instance lookup, then
        // the refusal reached through the asset.
        EXPECT_EQ(lines, (std::vector<std::string>{
                "Cannot fit entity " + std::to_string(instance) +
                        " into the unit cube: its bounding box has no extent",
                "Failed to find FilamentInstance for entity " + std::to_string(assetId),
                "Cannot fit entity " + std::to_string(assetId) +
                        " into the unit cube: its bounding box has no extent"}));
        // Exact equality, without a tolerance, because the matrix must not have been rewritten at
        // all.
        EXPECT_EQ(tm.getTransform(root), placed);
    }
}

TEST_F(UnitCube, AFlatBoxStillFits) {
    // No extent along y: the largest half extent still sets the factor.
    const std::string glb = boxGlb(float3{-1, 2, 2}, float3{3, 2, 4});
    EntityId assetId;
    {
        StdoutCapture quiet;
        assetId = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 1);
    }
    ASSERT_NE(assetId, 0);
    EntityId instance = 0;
    manager->getInstances(assetId, &instance);
    StdoutCapture out;
    manager->transformToUnitCube(instance);
    // A single flat axis must not trigger the message about a box without extent.
    EXPECT_TRUE(out.stop().empty());
    TransformManager& tm = engine->getTransformManager();
    const mat4f fit = tm.getTransform(tm.getInstance(utils::Entity::import(instance)));
    expectNear((fit * float4{-1, 2, 2, 1}).xyz, float3{-1, 0, -0.5f});
    expectNear((fit * float4{3, 2, 4, 1}).xyz, float3{1, 0, 0.5f});
}

TEST_F(UnitCube, UnknownIdChangesNothing) {
    StdoutCapture out;
    // No asset has been loaded in this test, so both lookups fail in turn, instance first and
    // asset second, each with its own line.
    manager->transformToUnitCube(12345);
    EXPECT_EQ(out.stop(), (std::vector<std::string>{"Failed to find FilamentInstance for entity 12345",
                                  "Failed to find FilamentAsset for entity 12345"}));
}

} // namespace
