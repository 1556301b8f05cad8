// The transform queue: queued moves and rotations applied in one pass with the collision response.
#include "support/BoxGlb.h"
#include "support/SceneFixture.h"

#include <filament/TransformManager.h>
#include <gltfio/math.h>
#include <math/mat3.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace filament;
using namespace filament::math;
using namespace velkari;
using namespace velkari::testing;

namespace {

// Drives the transform queue through a real scene manager and reads the outcome back from
// Filament's transform manager. A typical test loads unit boxes, places them directly, queues
// moves or rotations, then calls pass(), which applies what is queued and returns the lines logged
// meanwhile. Contacts arrive through recordCall, which gets nothing but two ids, so they are
// collected in this global. It outlives a single test and has to be emptied before the next
// expectation about it.
std::vector<std::pair<EntityId, EntityId>> gCalls;
// Stores the pair as (collision component's owner, moved entity); the expectations below depend on
// that order.
void recordCall(EntityId owner, EntityId tested) { gCalls.emplace_back(owner, tested); }

void expectNear(float3 actual, float3 expected, float eps = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

class TransformQueue : public SceneFixture {
protected:
    // The base call comes first because it builds the engine, scene and manager that the helpers
    // use.
    void SetUp() override {
        SceneFixture::SetUp();
        gCalls.clear();
    }
    // One instance of a unit box from -0.5 to 0.5; returns the instance id.
    EntityId loadUnitBox() {
        // Centred on the origin, so scaling a placed box leaves its centre at the translation it
        // was given.
        const std::string glb = boxGlb(float3{-0.5f}, float3{0.5f});
        StdoutCapture quiet;
        const EntityId asset = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 1);
        EntityId instance = 0;
        // One instance was asked for, so a single id is written. It differs from the asset's id,
        // and the collision tests need the instance's.
        manager->getInstances(asset, &instance);
        return instance;
    }
    TransformManager& tm() { return engine->getTransformManager(); }
    // Gives the transform relative to the parent: column 3 is the translation, columns 0 to 2 are
    // the rotated and scaled axes. The component handle is looked up afresh on each call, since
    // creating or destroying entities can invalidate an older one.
    mat4f local(EntityId id) { return tm().getTransform(tm().getInstance(utils::Entity::import(id))); }
    // Sets the transform at once, bypassing the queue, so it makes no collision test and logs no
    // contact.
    void place(EntityId id, const mat4f& m) {
        tm().setTransform(tm().getInstance(utils::Entity::import(id)), m);
    }
    // Capture ends before the lines are returned, so a failing expectation in the caller still
    // prints normally.
    std::vector<std::string> pass() {
        StdoutCapture out;
        manager->updateTransforms();
        return out.stop();
    }
};

// Worked case: a blocker centred at x = 7.4 spans 2.4 to 12.4. The moved box's minimum corner is
// at x = 2.5, 0.1 inside the -x face, so the result is 3 - 5 = -2 in x while y stays 4. Centred at
// -2.4, the blocker ends at 2.6, the +x face is the near one, and x becomes 3 + 5 = 8.
struct DeflectionCase {
    const char* name;
    float3 blockerCenter; // of a blocker scaled by 10
    float3 expected;      // translation after the move
};

TEST_F(TransformQueue, OneContactDeflectsAlongItsNormal) {
    // A move d = (3, 4, 0) of length 5 puts the mover's minimum corner just inside the blocker,
    // nearest one of its x faces: the result is the old translation + d + n * |d|.
    const DeflectionCase cases[] = {
            {"normal -x", {7.4f, 4, 0}, {-2, 4, 0}},
            {"normal +x", {-2.4f, 4, 0}, {8, 4, 0}},
    };
    for (const DeflectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EntityId mover = loadUnitBox();
        const EntityId blocker = loadUnitBox();
        place(blocker, mat4f::translation(c.blockerCenter) * mat4f::scaling(10.0f));
        manager->addCollisionComponent(blocker, recordCall, true);

        manager->queuePositionUpdate(mover, 3, 4, 0, true);
        EXPECT_TRUE(pass().empty());
        expectNear(local(mover)[3].xyz, c.expected);
        EXPECT_EQ(gCalls, (std::vector<std::pair<EntityId, EntityId>>{{blocker, mover}}));
        // Both the record and the two boxes must go before the next case, or the old blocker would
        // add a second contact and a second recorded call.
        gCalls.clear();
        manager->remove(mover);
        manager->remove(blocker);
    }
}

TEST_F(TransformQueue, AbsoluteMoveIsMeasuredFromTheOldTranslation) {
    // From (1, 1, 0) to (4, 5, 0): d = (3, 4, 0), |d| = 5, and the contact's normal is -x.
    const EntityId mover = loadUnitBox();
    const EntityId blocker = loadUnitBox();
    place(mover, mat4f::translation(float3{1, 1, 0}));
    // The blocker starts at x = 3.4 and the moved corner lands at 3.5, so x becomes 4 - 5 = -1.
    // Measuring the move from the origin would give a length of about 6.4 and a different result.
    place(blocker, mat4f::translation(float3{8.4f, 5, 0}) * mat4f::scaling(10.0f));
    manager->addCollisionComponent(blocker, recordCall, true);

    manager->queuePositionUpdate(mover, 4, 5, 0, false);
    pass();
    EXPECT_EQ(gCalls.size(), 1u);
    expectNear(local(mover)[3].xyz, float3{-1, 5, 0});
}

TEST_F(TransformQueue, TwoContactsCancelTheMoveButKeepTheRotation) {
    const EntityId mover = loadUnitBox();
    // At x = 3 the mover spans 2.5 to 3.5, exactly touching the blocker that ends at 2.5 and the
    // one that starts at 3.5. Touching faces therefore count as contacts.
    for (float x : {2.0f, 4.0f}) {
        const EntityId blocker = loadUnitBox();
        place(blocker, mat4f::translation(float3{x, 0, 0}));
        manager->addCollisionComponent(blocker, recordCall, true);
    }
    const quatf turn = quatf::fromAxisAngle(float3{0, 0, 1}, float(M_PI / 2));
    manager->queuePositionUpdate(mover, 3, 0, 0, false);
    // A quarter turn about z maps the box onto itself, so the rotation does not change which
    // blockers it meets.
    manager->queueRotationUpdate(mover, 0, turn.x, turn.y, turn.z, turn.w, false);
    pass();
    EXPECT_EQ(gCalls.size(), 2u);
    const mat4f m = local(mover);
    expectNear(m[3].xyz, float3{0, 0, 0});
    // The x axis now points along y: the rotation was applied although the translation went back
    // to zero.
    expectNear(m[0].xyz, float3{0, 1, 0});
}

TEST_F(TransformQueue, NonBlockingContactsOnlyCallBack) {
    const EntityId mover = loadUnitBox();
    const EntityId sensor = loadUnitBox();
    place(sensor, mat4f::translation(float3{1.2f, 0, 0}));
    // With false as the last argument the contact is reported but does not deflect. The boxes do
    // overlap, 0.5 to 1.5 against 0.7 to 1.7, yet the full move stands.
    manager->addCollisionComponent(sensor, recordCall, false);
    manager->queuePositionUpdate(mover, 1, 0, 0, true);
    pass();
    expectNear(local(mover)[3].xyz, float3{1, 0, 0});
    EXPECT_EQ(gCalls, (std::vector<std::pair<EntityId, EntityId>>{{sensor, mover}}));
}

TEST_F(TransformQueue, EachHalfKeepsTheLatestCall) {
    const EntityId e = loadUnitBox();
    manager->queuePositionUpdate(e, 1, 0, 0, true);
    // A second relative move replaces the first instead of adding to it, so the box ends at x = 1,
    // not 2.
    manager->queuePositionUpdate(e, 1, 0, 0, true);
    pass();
    expectNear(local(e)[3].xyz, float3{1, 0, 0});
    EXPECT_TRUE(access().pendingTransforms().empty());
    // Nothing queued: the next pass does nothing and says nothing.
    EXPECT_TRUE(pass().empty());
    expectNear(local(e)[3].xyz, float3{1, 0, 0});
}

TEST_F(TransformQueue, RelativeMoveIsRotatedByTheNewRotation) {
    const EntityId e = loadUnitBox();
    const quatf turn = quatf::fromAxisAngle(float3{0, 0, 1}, float(M_PI / 2));
    manager->queueRotationUpdate(e, 0, turn.x, turn.y, turn.z, turn.w, true);
    manager->queuePositionUpdate(e, 1, 0, 0, true);
    pass();
    const mat4f m = local(e);
    // The quarter turn about z takes the queued step (1, 0, 0) to (0, 1, 0); with the old rotation
    // it would have ended at (1, 0, 0).
    expectNear(m[3].xyz, float3{0, 1, 0});
    expectNear(m[0].xyz, float3{0, 1, 0});
}

TEST_F(TransformQueue, RotationOnlyStillTestsAndKeepsThePosition) {
    const EntityId e = loadUnitBox();
    const EntityId sensor = loadUnitBox();
    place(e, mat4f::translation(float3{0.3f, 0, 0}));
    // This one blocks, unlike a mere sensor, so the unchanged position below comes from the zero
    // length of the move.
    manager->addCollisionComponent(sensor, recordCall, true);
    const quatf turn = quatf::fromAxisAngle(float3{0, 1, 0}, 0.3f);
    manager->queueRotationUpdate(e, 0, turn.x, turn.y, turn.z, turn.w, false);
    pass();
    EXPECT_EQ(gCalls.size(), 1u);
    // A zero move deflects by nothing.
    expectNear(local(e)[3].xyz, float3{0.3f, 0, 0});
}

TEST_F(TransformQueue, RelativeRotationComposesTheCurrentOneFirst) {
    const EntityId e = loadUnitBox();
    const quatf current = quatf::fromAxisAngle(float3{1, 0, 0}, float(M_PI / 2));
    const quatf queued = quatf::fromAxisAngle(float3{0, 1, 0}, float(M_PI / 2));
    place(e, mat4f::translation(float3{1, 2, 3}) * mat4f(current));
    // Scaled by 2, the queued rotation is still taken as a pure rotation.
    manager->queueRotationUpdate(e, 0, 2 * queued.x, 2 * queued.y, 2 * queued.z, 2 * queued.w, true);
    pass();
    const mat4f m = local(e);
    // The two turns do not commute, so the order shows: current * queued sends the x axis to (0,
    // 1, 0), while queued * current would send it to (0, 0, -1).
    const mat4f expected = mat4f::translation(float3{1, 2, 3}) * mat4f(current * queued);
    for (int c = 0; c < 4; ++c) {
        expectNear(m[c].xyz, expected[c].xyz);
    }
}

TEST_F(TransformQueue, ZeroRelativeRotationGivesTheIdentity) {
    const EntityId e = loadUnitBox();
    place(e, mat4f::translation(float3{1, 2, 3}) *
                     mat4f(quatf::fromAxisAngle(float3{0, 0, 1}, 0.7f)) * mat4f::scaling(2.0f));
    // An all-zero quaternion has no direction to normalise. The result drops the 0.7 turn as well,
    // but keeps the translation and the scale of 2.
    manager->queueRotationUpdate(e, 0, 0, 0, 0, 0, true);
    pass();
    const mat4f m = local(e);
    expectNear(m[0].xyz, float3{2, 0, 0});
    expectNear(m[1].xyz, float3{0, 2, 0});
    expectNear(m[2].xyz, float3{0, 0, 2});
    expectNear(m[3].xyz, float3{1, 2, 3});
}

TEST_F(TransformQueue, NonFiniteRelativeRotationKeepsTheCurrentOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const quatf turn = quatf::fromAxisAngle(float3{0, 0, 1}, 0.7f);
    const mat4f placed = mat4f::translation(float3{1, 2, 3}) * mat4f(turn) * mat4f::scaling(2.0f);
    // The quatf constructor takes w first while the queue call takes x, y, z, w, so the first
    // entry has its NaN in x and the second in w.
    const quatf queued[] = {quatf(1, nan, 0, 0), quatf(nan, 0, 0, 0), quatf(1, 0, 0, inf),
            quatf(-inf, 0, 0, 0), quatf(0, 0, 0, nan)};
    for (const quatf& q : queued) {
        SCOPED_TRACE(::testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
        const EntityId e = loadUnitBox();
        place(e, placed);
        manager->queueRotationUpdate(e, 0, q.x, q.y, q.z, q.w, true);
        // A relative move goes along the kept rotation.
        manager->queuePositionUpdate(e, 1, 0, 0, true);
        pass();
        const mat4f m = local(e);
        for (int c = 0; c < 3; ++c) {
            expectNear(m[c].xyz, placed[c].xyz);
        }
        // The step follows the rotation but not the scale of 2: it adds about (0.765, 0.644, 0), a
        // vector of length 1.
        expectNear(m[3].xyz, float3{1, 2, 3} + mat3f(turn) * float3{1, 0, 0});
        // Clears the scene so that the next quaternion starts with a fresh box.
        manager->destroyAll();
    }
}

TEST_F(TransformQueue, AbsoluteRotationIsUsedUnnormalised) {
    const EntityId e = loadUnitBox();
    // The quaternion (0, 0, 1, 1) has a squared length of 2. Normalised, it would leave the x axis
    // at length 1, so a length above 1.5 shows that the raw values were used, unlike for relative
    // rotations.
    manager->queueRotationUpdate(e, 0, 0, 0, 1, 1, false);
    pass();
    EXPECT_GT(length(local(e)[0].xyz), 1.5f);
}

TEST_F(TransformQueue, PositionOnlyKeepsTheCurrentRotationNormalised) {
    const EntityId e = loadUnitBox();
    const quatf turn = quatf::fromAxisAngle(float3{1, 0, 0}, 0.5f);
    place(e, mat4f(turn));
    manager->queuePositionUpdate(e, 0, 0, 2, false);
    pass();
    const mat4f m = local(e);
    expectNear(m[3].xyz, float3{0, 0, 2});
    // Compares the y axis because a turn about x leaves the x axis alone and would not reveal a
    // lost rotation.
    expectNear(m[1].xyz, mat4f(turn)[1].xyz);
}

TEST_F(TransformQueue, IdsThatAreNoInstanceMoveWithoutATest) {
    const EntityId instance = loadUnitBox();
    const std::string glb = boxGlb(float3{-0.5f}, float3{0.5f});
    EntityId asset;
    {
        StdoutCapture quiet;
        asset = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 1);
    }
    // Registered right where the asset's root is moved: no test may run for a plain id.
    manager->addCollisionComponent(instance, recordCall, true);
    const utils::Entity plain = utils::EntityManager::get().create();
    // A bare entity has no transform until one is created here, and the queued move needs one to
    // act on.
    tm().create(plain);

    manager->queuePositionUpdate(asset, 0.2f, 0, 0, false);
    manager->queuePositionUpdate(utils::Entity::smuggle(plain), 0, 5, 0, true);
    // An id that was never created: the pass must warn and carry on with the others.
    manager->queuePositionUpdate(424242, 1, 0, 0, true);
    const std::vector<std::string> lines = pass();
    // One warning for each of the three ids. The first two still move, so the warning does not
    // mean that the update was dropped.
    EXPECT_EQ(lines, std::vector<std::string>(3, "WARNING: SceneAsset not found for entity."));
    EXPECT_TRUE(gCalls.empty());
    expectNear(local(asset)[3].xyz, float3{0.2f, 0, 0});
    expectNear(local(utils::Entity::smuggle(plain))[3].xyz, float3{0, 5, 0});

    // The transform component is released before the entity that carries it.
    tm().destroy(plain);
    utils::EntityManager::get().destroy(plain);
}

TEST_F(TransformQueue, RemovedInstanceStaysQueuedAndIsTreatedAsAPlainId) {
    const EntityId e = loadUnitBox();
    manager->queuePositionUpdate(e, 1, 0, 0, true);
    manager->remove(e);
    // Removing an instance leaves its queued update in place; the next pass logs the warning and
    // empties the queue.
    EXPECT_EQ(access().pendingTransforms().size(), 1u);
    EXPECT_EQ(pass(), (std::vector<std::string>{"WARNING: SceneAsset not found for entity."}));
    EXPECT_TRUE(access().pendingTransforms().empty());
}

} // namespace
