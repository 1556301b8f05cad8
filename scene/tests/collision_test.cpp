// Collision boxes: the corner test on its own, then registration and testing through the scene
// manager.
#include "support/BoxGlb.h"
#include "support/SceneFixture.h"

#include "CollisionComponentManager.h"

#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <gltfio/FilamentInstance.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <vector>

using namespace filament;
using namespace filament::math;
using namespace velkari;
using namespace velkari::testing;

namespace {

// Holds (owner, tested) pairs in call order. recordCall receives nothing but the two ids, so the
// record has to live at namespace scope. It outlives each test, which is why both fixtures clear
// it in SetUp and loops clear it between cases.
std::vector<std::pair<EntityId, EntityId>> gCalls;
void recordCall(EntityId owner, EntityId tested) { gCalls.emplace_back(owner, tested); }

// Drives CollisionComponentManager directly on a bare engine, without a scene manager, so a test
// chooses each box, transform and callback itself.
class Collides : public ::testing::Test {
protected:
    void SetUp() override {
        engine = Engine::create();
        ASSERT_NE(engine, nullptr);
        // Built on the engine's transform manager, through which boxes follow their entities. It
        // therefore needs the engine first here and has to go before it in TearDown.
        boxes = std::make_unique<CollisionComponentManager>(engine->getTransformManager());
        gCalls.clear();
    }
    void TearDown() override {
        boxes.reset();
        // The list also holds entities that a test has destroyed itself, so these two calls can
        // meet an entity that is already gone.
        for (utils::Entity e : made) {
            engine->getTransformManager().destroy(e);
            utils::EntityManager::get().destroy(e);
        }
        Engine::destroy(&engine);
    }
    // Creates the entity with no parent, so its local transform is also its world transform.
    // Recording it in made is what gets it destroyed in TearDown.
    utils::Entity entity(const mat4f& local = mat4f{}) {
        const utils::Entity e = utils::EntityManager::get().create();
        engine->getTransformManager().create(e, {}, local);
        made.push_back(e);
        return e;
    }
    // Registers a box given in the entity's local space. The slot is used at once and not
    // returned; a test that needs it later asks the store again through getInstance. The entity
    // stays in made even when the caller drops the result.
    utils::Entity registered(Aabb local, bool blocks, CollisionCallback callback = recordCall,
            const mat4f& transform = mat4f{}) {
        const utils::Entity e = entity(transform);
        const auto slot = boxes->addComponent(e);
        boxes->localBounds(slot) = local;
        boxes->onCollision(slot) = callback;
        boxes->blocksMovement(slot) = blocks;
        return e;
    }
    Engine* engine = nullptr;
    std::unique_ptr<CollisionComponentManager> boxes;
    std::vector<utils::Entity> made;
};

Aabb box(float3 min, float3 max) {
    Aabb b;
    b.min = min;
    b.max = max;
    return b;
}

// One row of the contact table. normal is compared only when hit is true, so rows that miss leave
// it empty.
struct ContactCase {
    const char* name;
    Aabb other;   // registered, blocking, at the identity
    Aabb tested;  // in world space
    bool hit;
    float3 normal;
};

TEST_F(Collides, CornerContainmentAndTheNormalRule) {
    // The normal is that of the face nearest to the corner found. In "nearest face is max z" the
    // corner (1, 1, 0.9) lies 1 from min x and min y, 0.9 from min z, 3 from max x and max y, and
    // 0.1 from max z, which gives (0, 0, 1).
    const ContactCase cases[] = {
            // The shared face counts as inside; the corner lies on an edge of the other box, and
            // the tie goes to min y before max x.
            {"touching faces", box({0, 0, 0}, {1, 1, 1}), box({1, 0, 0}, {2, 1, 1}), true, {0, -1, 0}},
            {"crossing without a corner inside", box({-5, -5, -0.1f}, {5, 5, 0.1f}),
                    box({-0.1f, -0.1f, -10}, {0.1f, 0.1f, 10}), false, {}},
            {"hit on the minimum corner", box({0, 0, 0}, {1, 1, 1}), box({0, 0, 0}, {0.5f, 0.5f, 0.5f}),
                    true, {-1, 0, 0}},
            {"hit on the maximum corner", box({0, 0, 0}, {1, 1, 1}), box({1, 1, 1}, {2, 2, 2}), true,
                    {1, 0, 0}},
            // The small box's corner lies in the tested box: the tested box's own face normal.
            {"tested box swallows a small one", box({1, 1, 1}, {2, 2, 2}), box({-10, -10, -10}, {10, 10, 10}),
                    true, {1, 0, 0}},
            {"apart", box({0, 0, 0}, {1, 1, 1}), box({3, 3, 3}, {4, 4, 4}), false, {}},
            {"nearest face is max z", box({0, 0, 0}, {4, 4, 1}), box({1, 1, 0.9f}, {2, 2, 3}), true,
                    {0, 0, 1}},
            // Other corner 0 is found before tested corner 1, although both are inside: the tested
            // box's min y face, not the other box's min x face.
            {"corners alternate", box({4, 0, 0}, {6, 1, 1}), box({0, 0, 0}, {4, 4, 4}), true,
                    {0, -1, 0}},
    };
    for (const ContactCase& c : cases) {
        SCOPED_TRACE(c.name);
        gCalls.clear();
        const utils::Entity other = registered(c.other, true);
        // Has no box of its own. The box to test is passed to collides in world space, so this
        // entity's transform plays no part in the expected results.
        const utils::Entity tested = entity();
        const std::vector<float3> normals = boxes->collides(tested, c.tested);
        if (c.hit) {
            ASSERT_EQ(normals.size(), 1u);
            EXPECT_EQ(normals[0], c.normal);
            ASSERT_EQ(gCalls.size(), 1u);
            EXPECT_EQ(gCalls[0], std::make_pair(utils::Entity::smuggle(other), utils::Entity::smuggle(tested)));
        } else {
            EXPECT_TRUE(normals.empty());
            EXPECT_TRUE(gCalls.empty());
        }
        // Leaves the store empty for the next row. Several rows register the same unit box, and
        // one left over would add a second normal and a second call.
        boxes->removeComponent(other);
    }
}

// Three boxes at the same place cover callback without blocking, blocking without callback, and
// both. The tested corner (0.5, 0.5, 0.5) lies in all three, so differences in the result come
// from the settings and not from geometry.
TEST_F(Collides, BlockingAndCallbacksAreIndependent) {
    const Aabb unit = box({0, 0, 0}, {1, 1, 1});
    const utils::Entity passive = registered(unit, false);
    registered(unit, true, nullptr);
    const utils::Entity blocking = registered(unit, true);
    const utils::Entity tested = entity();

    const std::vector<float3> normals = boxes->collides(tested, box({0.5f, 0.5f, 0.5f}, {2, 2, 2}));
    // One normal per blocking box, in slot order; calls only where a callback is set.
    EXPECT_EQ(normals.size(), 2u);
    // Callbacks receive ids and not entities, so expected pairs are built with smuggle.
    const EntityId t = utils::Entity::smuggle(tested);
    EXPECT_EQ(gCalls, (std::vector<std::pair<EntityId, EntityId>>{
                              {utils::Entity::smuggle(passive), t}, {utils::Entity::smuggle(blocking), t}}));
}

// Set by the tests below for callbacks that change the store or the scene mid-test.
CollisionComponentManager* gStore = nullptr;
TransformManager* gTransforms = nullptr;
// The box a callback moves or registers. Each test that uses such a callback sets it, along with
// the pointer that callback needs, before calling collides.
utils::Entity gTarget;

// Records first, then shifts the target 100 along x. A unit box there spans 100 to 101, clear of
// the unit box being tested.
void moveTargetAway(EntityId owner, EntityId tested) {
    recordCall(owner, tested);
    gTransforms->setTransform(gTransforms->getInstance(gTarget), mat4f::translation(float3{100, 0, 0}));
}

// Adds a slot while collides is still walking the store.
void registerTarget(EntityId owner, EntityId tested) {
    recordCall(owner, tested);
    // Keeps a second call from registering the target again; in the test below the target's own
    // callback is recordCall, so this runs once.
    if (!gStore->hasComponent(gTarget)) {
        const auto slot = gStore->addComponent(gTarget);
        gStore->localBounds(slot) = box({0, 0, 0}, {1, 1, 1});
        gStore->onCollision(slot) = recordCall;
        gStore->blocksMovement(slot) = true;
    }
}

// Both boxes would touch the tested one if they were placed up front, giving two normals and two
// calls. Exactly one of each shows that a box's transform is read when its slot is reached, after
// the earlier callbacks have run.
TEST_F(Collides, EachCallbackRunsBeforeTheNextSlotIsLookedAt) {
    const Aabb unit = box({0, 0, 0}, {1, 1, 1});
    const utils::Entity first = registered(unit, true, moveTargetAway);
    // Registered second, so its slot comes after the one whose callback moves it.
    gTarget = registered(unit, true);
    gTransforms = &engine->getTransformManager();
    const utils::Entity tested = entity();

    const std::vector<float3> normals = boxes->collides(tested, unit);
    EXPECT_EQ(normals.size(), 1u);
    EXPECT_EQ(gCalls, (std::vector<std::pair<EntityId, EntityId>>{
                              {utils::Entity::smuggle(first), utils::Entity::smuggle(tested)}}));
}

// The first box does not block, so the single normal can come only from the box its callback adds.
// A walk that fixed the slot count at the start would give no normal and just one call.
TEST_F(Collides, ASlotAddedByACallbackIsTestedInTheSamePass) {
    const Aabb unit = box({0, 0, 0}, {1, 1, 1});
    const utils::Entity first = registered(unit, false, registerTarget);
    // Has a transform but no box yet; registerTarget adds the box during the pass.
    gTarget = entity();
    gStore = boxes.get();
    const utils::Entity tested = entity();

    const std::vector<float3> normals = boxes->collides(tested, unit);
    EXPECT_EQ(normals.size(), 1u);
    const EntityId t = utils::Entity::smuggle(tested);
    EXPECT_EQ(gCalls, (std::vector<std::pair<EntityId, EntityId>>{
                              {utils::Entity::smuggle(first), t}, {utils::Entity::smuggle(gTarget), t}}));
}

TEST_F(Collides, OwnBoxIsSkippedAndBoxesFollowTheirEntity) {
    const Aabb unit = box({0, 0, 0}, {1, 1, 1});
    const utils::Entity self = registered(unit, true);
    const utils::Entity moved = registered(unit, true, recordCall, mat4f::translation(float3{10, 0, 0}));

    // The entity's own box coincides exactly with the tested one, so without the skip this would
    // be a hit.
    EXPECT_TRUE(boxes->collides(self, unit).empty());
    // The second box is local 0 to 1 moved by 10, so it spans 10 to 11 in x and contains the
    // tested corner (10.5, 0.5, 0.5).
    EXPECT_EQ(boxes->collides(self, box({10.5f, 0.5f, 0.5f}, {11.5f, 1.5f, 1.5f})).size(), 1u);
    // gCalls was not cleared between the two checks, so one entry also proves that the first check
    // made no call.
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].first, utils::Entity::smuggle(moved));
}

TEST_F(Collides, RotatedBoxIsPlacedAsItsAxisAlignedBounds) {
    // A 45 degree turn about z makes the bounds of a 2x2 square reach out to sqrt(2).
    registered(box({-1, -1, -1}, {1, 1, 1}), true, recordCall,
            mat4f::rotation(float(M_PI / 4), float3{0, 0, 1}));
    const utils::Entity tested = entity();
    // The corner (1.3, 1.3) is inside the bounds, which reach about 1.414, but outside the turned
    // square itself, whose edge there is x + y = 1.414. The hit therefore comes from the bounds
    // and not from the exact shape. At 1.5 the corner is past the bounds too.
    EXPECT_EQ(boxes->collides(tested, box({1.3f, 1.3f, 0}, {2, 2, 0.5f})).size(), 1u);
    EXPECT_TRUE(boxes->collides(tested, box({1.5f, 1.5f, 0}, {2, 2, 0.5f})).empty());
}

// The contact of one placed box with a tested box by corner containment alone, every corner pair
// tried: what collides must find for any pair, however quickly it rules pairs out.
struct Contact {
    // The default value is a miss, which cornerContact returns when no corner is inside.
    bool hit = false;
    float3 normal{};
};

// Each entry of d is the signed distance past one face, negative inside, so the largest belongs to
// the nearest face. Ties go to the first in the order min x, min y, min z, max x, max y, max z.
// For (1, 0, 0) in the unit box, d is {-1, 0, 0, 0, -1, -1}, and the first zero gives min y.
float3 faceNormalOf(const Aabb& c, float3 p) {
    const float d[6] = {c.min.x - p.x, c.min.y - p.y, c.min.z - p.z, p.x - c.max.x, p.y - c.max.y,
            p.z - c.max.z};
    const float3 normals[6] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float m = std::max({d[0], d[1], d[2], d[3], d[4], d[5]});
    // Comparing floats exactly works here because m is a copy of one of the entries. The last
    // normal needs no test, and it is also the result when m is NaN, which equals nothing.
    for (int k = 0; k < 5; ++k) {
        if (d[k] == m) {
            return normals[k];
        }
    }
    return normals[5];
}

// The order matters, since the first corner found decides the normal: tested corner k against the
// placed box, then placed corner k against the tested box, then k + 1. Testing all corners of one
// box first would give other normals for some pairs.
Contact cornerContact(const Aabb& placed, const Aabb& tested) {
    const Aabb::Corners t = tested.getCorners();
    const Aabb::Corners o = placed.getCorners();
    for (size_t k = 0; k < 8; ++k) {
        // Zero means the corner lies on a face, which counts as inside. A NaN distance fails the
        // comparison and so counts as outside.
        if (placed.contains(t.vertices[k]) <= 0.0f) {
            return {true, faceNormalOf(placed, t.vertices[k])};
        }
        if (tested.contains(o.vertices[k]) <= 0.0f) {
            return {true, faceNormalOf(tested, o.vertices[k])};
        }
    }
    return {};
}

TEST_F(Collides, RandomPairsGiveTheCornerTestResult) {
    // Bounds on a quarter grid, so that faces often meet exactly; some boxes inside out on an
    // axis, and 200 pairs with a NaN bound in either box.
    std::mt19937 random(1234);
    // Quarter steps from -3 to 3 are exact in float, and so are the translations used below, so
    // faces that should meet do so without rounding.
    std::uniform_int_distribution<int> grid(-12, 12);
    std::uniform_int_distribution<int> percent(0, 99);
    // Twelve bounds: two boxes, each with a min and a max on three axes.
    std::uniform_int_distribution<int> boundIndex(0, 11);
    auto makeBox = [&]() {
        Aabb b;
        for (size_t i = 0; i < 3; ++i) {
            float lo = 0.25f * float(grid(random));
            float hi = 0.25f * float(grid(random));
            // Bounds drawn in the wrong order are swapped except for about 5 in 100 of them, which
            // stay inside out. percent is drawn only when lo exceeds hi.
            if (lo > hi && percent(random) >= 5) {
                std::swap(lo, hi);
            }
            b.min[i] = lo;
            b.max[i] = hi;
        }
        return b;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const utils::Entity tested = entity();
    // One box serves all pairs; its bounds and transform are overwritten in each round, so the
    // store holds a single slot throughout.
    const utils::Entity other = registered({}, true);
    TransformManager& tm = engine->getTransformManager();
    int hits = 0;
    int misses = 0;
    for (int pair = 0; pair < 10000; ++pair) {
        Aabb local = makeBox();
        // Hides the box helper for the rest of the loop body.
        Aabb box = makeBox();
        if (pair % 50 == 0) {
            // Values below 6 pick local, the others box. For example 8 picks box, 8 % 6 = 2 picks
            // min, and 8 % 3 = 2 picks z.
            const int bound = boundIndex(random);
            Aabb& b = bound < 6 ? local : box;
            (bound % 6 < 3 ? b.min : b.max)[size_t(bound % 3)] = nan;
        }
        // Moves the box along x and z only. Braces fix the order of the two draws, x before z,
        // which keeps the sequence repeatable for the fixed seed.
        const mat4f world = mat4f::translation(float3{0.5f * float(grid(random)), 0.0f, 0.25f * float(grid(random))});
        tm.setTransform(tm.getInstance(other), world);
        boxes->localBounds(boxes->getInstance(other)) = local;

        gCalls.clear();
        const std::vector<float3> normals = boxes->collides(tested, box);
        // The reference places the box with Aabb::transform and the same matrix, so what it checks
        // independently is the contact test, not the placement.
        const Contact expected = cornerContact(local.transform(world), box);
        SCOPED_TRACE(pair);
        ASSERT_EQ(gCalls.size(), expected.hit ? 1u : 0u);
        ASSERT_EQ(normals.size(), expected.hit ? 1u : 0u);
        if (expected.hit) {
            ASSERT_EQ(normals[0], expected.normal);
            ++hits;
        } else {
            ++misses;
        }
    }
    // Both outcomes must be well represented for the comparison to mean anything.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

// A registered box can lose its transform, its entity or both. Each case has to count as no
// contact, without hiding the live box in the slot after it.
TEST_F(Collides, ABoxWhoseEntityIsGoneTouchesNothing) {
    const Aabb unit = box({0, 0, 0}, {1, 1, 1});
    struct Case {
        const char* name;
        bool destroyTransform;
        bool destroyEntity;
    };
    const Case cases[] = {
            {"entity and transform destroyed", true, true},
            {"transform destroyed, entity alive", true, false},
            {"entity destroyed, transform kept", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gCalls.clear();
        const utils::Entity gone = registered(unit, true);
        // Spans 5 to 6, so its minimum corner lies in the tested box, which reaches 5.5. The
        // tested minimum corner 0.5 would lie in the gone unit box as well.
        const utils::Entity live = registered(box({5, 5, 5}, {6, 6, 6}), true);
        if (c.destroyTransform) {
            engine->getTransformManager().destroy(gone);
        }
        if (c.destroyEntity) {
            utils::EntityManager::get().destroy(gone);
        }
        const utils::Entity tested = entity();
        // The gone box would sit at the origin, under the tested box; the live one still counts.
        const std::vector<float3> normals = boxes->collides(tested, box({0.5f, 0.5f, 0.5f}, {5.5f, 5.5f, 5.5f}));
        EXPECT_EQ(normals.size(), 1u);
        EXPECT_EQ(gCalls, (std::vector<std::pair<EntityId, EntityId>>{
                                  {utils::Entity::smuggle(live), utils::Entity::smuggle(tested)}}));
        EXPECT_TRUE(boxes->hasComponent(gone)) << "the box stays registered";
        // Removal is by entity and is done here even for a destroyed one, so the next case starts
        // with an empty store.
        boxes->removeComponent(gone);
        boxes->removeComponent(live);
    }
}

// Goes through the scene manager with loaded models, where boxes come from an instance's bounds
// and ids have to be resolved first.
class CollisionBoxes : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        gCalls.clear();
    }
    // Loads one box model with the given corners and swallows the load's log. If ids is given, it
    // is resized to the number of instances before getInstances writes into it.
    EntityId loadBox(float3 min, float3 max, int instances, std::vector<EntityId>* ids = nullptr) {
        const std::string glb = boxGlb(min, max);
        StdoutCapture quiet;
        const EntityId asset = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), instances);
        if (ids) {
            ids->resize(instances);
            manager->getInstances(asset, ids->data());
        }
        return asset;
    }
};

TEST_F(CollisionBoxes, RegistrationThroughAnAssetIdUsesTheFirstInstance) {
    std::vector<EntityId> ids;
    const EntityId asset = loadBox({0, 0, 0}, {1, 2, 3}, 2, &ids);
    ASSERT_NE(asset, 0);
    CollisionComponentManager& store = access().collisionManager();

    // Started after the load, so it holds just the lines of the registration.
    StdoutCapture out;
    manager->addCollisionComponent(asset, recordCall, true);
    EXPECT_EQ(out.stop(), (std::vector<std::string>{
                                  "Failed to find FilamentInstance for entity " + std::to_string(asset)}));
    ASSERT_EQ(store.getComponentCount(), 1u);
    const auto slot = store.getInstance(utils::Entity::import(ids[0]));
    // Slot 0 stands for no component, so this has to hold before the fields are read.
    ASSERT_NE(slot, 0u);
    EXPECT_EQ(store.localBounds(slot).min, (float3{0, 0, 0}));
    EXPECT_EQ(store.localBounds(slot).max, (float3{1, 2, 3}));

    // Registering again replaces the values in the one slot.
    manager->addCollisionComponent(ids[0], nullptr, false);
    EXPECT_EQ(store.getComponentCount(), 1u);
    EXPECT_EQ(store.onCollision(slot), nullptr);
    EXPECT_FALSE(store.blocksMovement(slot));
}

// The loaded corner (0.5, 0.5, 0.5) of the second box lies in the first. The call is made with the
// asset id, yet the callback gets the instance's root a[0] as the tested id.
TEST_F(CollisionBoxes, TestCollisionsCallsBackWithTheOwnerThenTheTestedRoot) {
    std::vector<EntityId> a;
    std::vector<EntityId> b;
    const EntityId assetA = loadBox({0, 0, 0}, {1, 1, 1}, 1, &a);
    loadBox({0.5f, 0.5f, 0.5f}, {2, 2, 2}, 1, &b);
    manager->addCollisionComponent(b[0], recordCall, true);

    {
        StdoutCapture quiet;
        manager->testCollisions(assetA);
    }
    EXPECT_EQ(gCalls, (std::vector<std::pair<EntityId, EntityId>>{{b[0], a[0]}}));

    // Moved apart, nothing is touched.
    gCalls.clear();
    // The tested instance now spans 10 to 11 in x, while the other box ends at 2.
    manager->setPosition(a[0], 10, 0, 0);
    manager->testCollisions(a[0]);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(CollisionBoxes, BoxesLeftByRemovedInstancesStayRegisteredAndTouchNothing) {
    struct Case {
        const char* name;
        bool all;  // destroyAll, else remove of the asset's id
    };
    for (const Case& c : {Case{"remove of the asset", false}, Case{"destroyAll", true}}) {
        SCOPED_TRACE(c.name);
        gCalls.clear();
        std::vector<EntityId> a;
        std::vector<EntityId> b;
        const EntityId assetA = loadBox({0, 0, 0}, {1, 1, 1}, 1, &a);
        manager->addCollisionComponent(a[0], recordCall, true);
        {
            StdoutCapture quiet;
            c.all ? manager->destroyAll() : manager->remove(assetA);
        }
        // Neither way of removing the instance drops its box; this count is the precondition for
        // the checks that follow.
        ASSERT_EQ(access().collisionManager().getComponentCount(), 1u);

        // The gone instance's box would stand at the origin, where the new instance is tested and
        // then moved: no callback, and the move is neither deflected nor cancelled.
        const EntityId assetB = loadBox({0.5f, 0.5f, 0.5f}, {2, 2, 2}, 1, &b);
        manager->testCollisions(b[0]);
        manager->queuePositionUpdate(b[0], 0.25f, 0.0f, 0.0f, false);
        manager->updateTransforms();
        EXPECT_TRUE(gCalls.empty());
        const TransformManager& tm = engine->getTransformManager();
        const mat4f& local = tm.getTransform(tm.getInstance(utils::Entity::import(b[0])));
        // An exact comparison works because 0.25 has an exact float value.
        EXPECT_EQ(local[3].xyz, (float3{0.25f, 0, 0}));

        StdoutCapture quiet;
        manager->remove(assetB);
        // Takes out the leftover box by its old id, so the second case again counts exactly one.
        access().collisionManager().removeComponent(utils::Entity::import(a[0]));
    }
}

TEST_F(CollisionBoxes, InstancesOfASampleModelTouchFaceToFace) {
    // TwoCubes spans x from -3 to 3: moved by 6 the second instance only touches the first.
    const std::string path = modelPath("valid/TwoCubes/TwoCubes.glb");
    VELKARI_REQUIRE_FILE(path);
    const EntityId asset = quietLoadGlb(path, 2);
    ASSERT_NE(asset, 0);
    EntityId ids[2] = {};
    manager->getInstances(asset, ids);
    manager->addCollisionComponent(ids[1], recordCall, true);

    // At 6 the second instance spans 3 to 9 and shares the plane x = 3 with the first, which
    // counts as contact. At 6.5 it starts at 3.5 and leaves a gap.
    const std::pair<float, bool> cases[] = {{0.0f, true}, {6.0f, true}, {6.5f, false}};
    for (const auto& [x, touching] : cases) {
        SCOPED_TRACE(x);
        gCalls.clear();
        manager->setPosition(ids[1], x, 0, 0);
        manager->testCollisions(ids[0]);
        using Calls = std::vector<std::pair<EntityId, EntityId>>;
        const Calls expected = touching ? Calls{{ids[1], ids[0]}} : Calls{};
        EXPECT_EQ(gCalls, expected);
    }
}

// An id is looked up as an instance and then as an asset, and each miss logs a line, so two calls
// give four lines.
TEST_F(CollisionBoxes, UnknownIdsRegisterAndTestNothing) {
    StdoutCapture out;
    manager->addCollisionComponent(777, recordCall, true);
    manager->testCollisions(777);
    EXPECT_EQ(out.stop(), (std::vector<std::string>{"Failed to find FilamentInstance for entity 777",
                                  "Failed to find FilamentAsset for entity 777",
                                  "Failed to find FilamentInstance for entity 777",
                                  "Failed to find FilamentAsset for entity 777"}));
    EXPECT_EQ(access().collisionManager().getComponentCount(), 0u);
    EXPECT_TRUE(gCalls.empty());
}

} // namespace
