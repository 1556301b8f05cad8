/*
 * Builds small transform hierarchies on an engine with the NOOP backend and checks that world
 * transforms equal the product of the local ones from the root down. The fixture's chain of three
 * and its separate root are the starting point; the tests then move, reparent, destroy and replace
 * nodes, defer updates in a transaction, keep translations in double precision and set local
 * transforms in batches. Instances are mostly looked up by entity at the point of use, because
 * destroying a component can move another into its slot.
 */
#include "core/FTransformManager.h"

#include <filament/Engine.h>
#include <filament/TransformManager.h>

#include <utils/EntityManager.h>

#include <math/mat4.h>
#include <math/vec3.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using filament::Engine;
using filament::TransformManager;
using utils::Entity;
using utils::EntityManager;
using namespace filament::math;

namespace {

mat4f translate(float x, float y, float z) { return mat4f::translation(float3{ x, y, z }); }

// Compares element by element, indexed column first, so a failure names the element that differs.
// The tolerance is absolute: near 100, where floats are about 7.6e-6 apart, it allows a single
// step.
void expectMatrixNear(mat4f const& a, mat4f const& b) {
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            EXPECT_NEAR(a[c][r], b[c][r], 1e-5f) << "column " << c << " row " << r;
        }
    }
}

// root -> mid -> leaf, plus a separate root 'other'.
class CoreTransform : public ::testing::Test {
protected:
    // Parents are created before their children, since a child is attached through its parent's
    // instance. An empty instance as parent makes a root.
    void SetUp() override {
        engine = Engine::create(Engine::Backend::NOOP);
        ASSERT_NE(engine, nullptr);
        tm = &engine->getTransformManager();
        em.create(4, entities);
        tm->create(root, {}, translate(1, 0, 0));
        tm->create(mid, tm->getInstance(root), translate(0, 2, 0));
        tm->create(leaf, tm->getInstance(mid), translate(0, 0, 3));
        tm->create(other, {}, translate(100, 0, 0));
    }
    void TearDown() override {
        Engine::destroy(&engine);
        em.destroy(4, entities);
    }
    // The result refers to the manager's own storage, so it can change with later updates; copy it
    // to keep an earlier value.
    mat4f const& world(Entity e) const { return tm->getWorldTransform(tm->getInstance(e)); }

    EntityManager& em = EntityManager::get();
    Engine* engine = nullptr;
    TransformManager* tm = nullptr;
    Entity entities[4];
    Entity& root = entities[0];
    Entity& mid = entities[1];
    Entity& leaf = entities[2];
    Entity& other = entities[3];
};

} // namespace

TEST_F(CoreTransform, WorldTransformsComposeDownTheHierarchy) {
    expectMatrixNear(world(root), translate(1, 0, 0));
    expectMatrixNear(world(mid), translate(1, 2, 0));
    expectMatrixNear(world(leaf), translate(1, 2, 3));
    EXPECT_EQ(tm->getParent(tm->getInstance(leaf)), mid);
    EXPECT_EQ(tm->getParent(tm->getInstance(root)), Entity{});
}

TEST_F(CoreTransform, SetTransformOnAParentUpdatesAllDescendantsAtOnce) {
    mat4f const spin = mat4f::rotation(M_PI / 2, float3{ 0, 0, 1 });
    tm->setTransform(tm->getInstance(root), spin);
    // No transaction is involved: the new world transforms are there immediately.
    expectMatrixNear(world(root), spin);
    expectMatrixNear(world(mid), spin * translate(0, 2, 0));
    expectMatrixNear(world(leaf), spin * translate(0, 2, 3));
    // The point (0, 2, 3) turned by 90 degrees about z: x = -2, y = 0, z unchanged.
    EXPECT_NEAR(world(leaf)[3].x, -2.0f, 1e-5f);
    EXPECT_NEAR(world(leaf)[3].y, 0.0f, 1e-5f);
    EXPECT_NEAR(world(leaf)[3].z, 3.0f, 1e-5f);
    // Locals are untouched, and unrelated roots too.
    expectMatrixNear(tm->getTransform(tm->getInstance(leaf)), translate(0, 0, 3));
    expectMatrixNear(world(other), translate(100, 0, 0));
}

TEST_F(CoreTransform, SetTransformOnAMiddleNodeLeavesItsParentAlone) {
    tm->setTransform(tm->getInstance(mid), translate(0, 5, 0));
    expectMatrixNear(world(root), translate(1, 0, 0));
    expectMatrixNear(world(leaf), translate(1, 5, 3));
}

TEST_F(CoreTransform, SetParentKeepsTheLocalTransformAndMovesTheSubtree) {
    // mid keeps its local (0, 2, 0), so its world x goes from root's 1 to other's 100, and the
    // leaf follows without being set itself.
    tm->setParent(tm->getInstance(mid), tm->getInstance(other));
    EXPECT_EQ(tm->getParent(tm->getInstance(mid)), other);
    expectMatrixNear(tm->getTransform(tm->getInstance(mid)), translate(0, 2, 0));
    expectMatrixNear(world(mid), translate(100, 2, 0));
    expectMatrixNear(world(leaf), translate(100, 2, 3));
    EXPECT_EQ(tm->getChildCount(tm->getInstance(root)), 0u);
    EXPECT_EQ(tm->getChildCount(tm->getInstance(other)), 1u);

    // Later changes of the new parent reach the moved subtree.
    tm->setTransform(tm->getInstance(other), translate(0, 0, 50));
    expectMatrixNear(world(leaf), translate(0, 2, 53));
}

// Detaching also keeps the local transform: without root's x of 1, mid lands at (0, 2, 0) and the
// leaf at (0, 2, 3).
TEST_F(CoreTransform, AnInvalidParentDetachesTheChild) {
    tm->setParent(tm->getInstance(mid), {});
    EXPECT_EQ(tm->getParent(tm->getInstance(mid)), Entity{});
    expectMatrixNear(world(mid), translate(0, 2, 0));
    expectMatrixNear(world(leaf), translate(0, 2, 3));
    EXPECT_EQ(tm->getChildCount(tm->getInstance(root)), 0u);
}

// Either call would close a cycle in the hierarchy, root below its own leaf and mid below itself,
// so both leave parents and world transforms as they were.
TEST_F(CoreTransform, ReparentingUnderADescendantIsIgnored) {
    tm->setParent(tm->getInstance(root), tm->getInstance(leaf));
    tm->setParent(tm->getInstance(mid), tm->getInstance(mid));
    EXPECT_EQ(tm->getParent(tm->getInstance(root)), Entity{});
    EXPECT_EQ(tm->getParent(tm->getInstance(mid)), root);
    expectMatrixNear(world(leaf), translate(1, 2, 3));
}

TEST_F(CoreTransform, NewChildrenGoToTheHeadOfTheList) {
    Entity extra[2];
    em.create(2, extra);
    auto const r = tm->getInstance(root);
    tm->create(extra[0], r);
    tm->create(extra[1], r);
    Entity children[4];
    // getChildren returns how many entities it wrote, bounded by the capacity passed in: 3 with
    // room for 4, and 1 when only one fits.
    ASSERT_EQ(tm->getChildren(r, children, 4), 3u);
    EXPECT_EQ(children[0], extra[1]);
    EXPECT_EQ(children[1], extra[0]);
    EXPECT_EQ(children[2], mid);
    EXPECT_EQ(tm->getChildren(r, children, 1), 1u);

    std::vector<TransformManager::Instance> const iterated(tm->getChildrenBegin(r), tm->getChildrenEnd(r));
    ASSERT_EQ(iterated.size(), 3u);
    EXPECT_EQ(iterated[0], tm->getInstance(extra[1]));
    EXPECT_EQ(iterated[1], tm->getInstance(extra[0]));
    EXPECT_EQ(iterated[2], tm->getInstance(mid));
    em.destroy(2, extra);
}

TEST_F(CoreTransform, EntitiesWithoutATransformGiveTheInvalidInstance) {
    Entity const bare = em.create();
    auto const i = tm->getInstance(bare);
    EXPECT_FALSE(i.isValid());
    EXPECT_FALSE(tm->hasComponent(bare));
    tm->setTransform(i, translate(7, 7, 7));
    tm->setParent(i, tm->getInstance(root));
    expectMatrixNear(tm->getTransform(i), mat4f{});
    expectMatrixNear(tm->getWorldTransform(i), mat4f{});
    EXPECT_EQ(tm->getParent(i), Entity{});
    EXPECT_EQ(tm->getChildCount(i), 0u);
    // Slot 0 really stayed the identity: nothing leaked into real components.
    expectMatrixNear(world(leaf), translate(1, 2, 3));
    em.destroy(bare);
}

TEST_F(CoreTransform, DestroyingAParentOrphansItsChildren) {
    tm->destroy(mid);
    EXPECT_FALSE(tm->hasComponent(mid));
    EXPECT_EQ(tm->getParent(tm->getInstance(leaf)), Entity{});
    EXPECT_EQ(tm->getChildCount(tm->getInstance(root)), 0u);
    // The orphan now follows only its own local transform.
    tm->setTransform(tm->getInstance(leaf), translate(0, 0, 4));
    expectMatrixNear(world(leaf), translate(0, 0, 4));
}

TEST_F(CoreTransform, DestroyKeepsLinksOfTheComponentMovedIntoTheGap) {
    // 'other' is the last slot; destroying root moves it into root's slot, and mid's and leaf's
    // links must follow whatever moved.
    Entity const child = em.create();
    tm->create(child, tm->getInstance(other), translate(0, 1, 0));
    // mid loses its parent here, so its later local (0, 9, 0) is also its world transform and the
    // leaf ends at (0, 9, 3), with no x of 1 from root.
    tm->destroy(root);
    tm->setTransform(tm->getInstance(other), translate(200, 0, 0));
    expectMatrixNear(world(child), translate(200, 1, 0));
    EXPECT_EQ(tm->getParent(tm->getInstance(child)), other);
    tm->setTransform(tm->getInstance(mid), translate(0, 9, 0));
    expectMatrixNear(world(leaf), translate(0, 9, 3));
    tm->destroy(child);
    em.destroy(child);
}

TEST_F(CoreTransform, CreateOnAnEntityThatHasATransformReplacesIt) {
    tm->create(mid, tm->getInstance(other), translate(0, 0, 1));
    EXPECT_EQ(tm->getParent(tm->getInstance(mid)), other);
    EXPECT_EQ(tm->getChildCount(tm->getInstance(root)), 0u);
    // Its old children were orphaned with the old component.
    EXPECT_EQ(tm->getParent(tm->getInstance(leaf)), Entity{});
    expectMatrixNear(world(mid), translate(100, 0, 1));
}

TEST_F(CoreTransform, TransactionDefersWorldTransformsUntilCommit) {
    tm->openLocalTransformTransaction();
    tm->setTransform(tm->getInstance(root), translate(5, 0, 0));
    // Still the old x of 1: the new root transform reaches the leaf only at the commit, which
    // makes it 5.
    expectMatrixNear(world(leaf), translate(1, 2, 3));
    tm->commitLocalTransformTransaction();
    expectMatrixNear(world(leaf), translate(5, 2, 3));
    tm->commitLocalTransformTransaction(); // no-op
    expectMatrixNear(world(leaf), translate(5, 2, 3));
}

// Floats near 1e8 are 8 apart, so the 0.25 would vanish in a float matrix. Both offsets are exact
// in double, and the child's world x is 1e8 + 0.25 + 0.5 = 1e8 + 0.75.
TEST_F(CoreTransform, AccurateTranslationsKeepDoublePrecision) {
    engine->enableAccurateTranslations();
    mat4 const far = mat4::translation(double3{ 1.0e8 + 0.25, 0, 0 });
    tm->setTransform(tm->getInstance(other), far);
    EXPECT_DOUBLE_EQ(tm->getTransformAccurate(tm->getInstance(other))[3].x, 1.0e8 + 0.25);
    Entity const child = em.create();
    tm->create(child, tm->getInstance(other), mat4::translation(double3{ 0.5, 0, 0 }));
    EXPECT_DOUBLE_EQ(tm->getWorldTransformAccurate(tm->getInstance(child))[3].x, 1.0e8 + 0.75);
    em.destroy(child);
}

// What accurate translations kept must not outlive them: once they are off, a float transform set
// either way (one call, or the animator's batch) leaves nothing behind in the accurate getters.
TEST_F(CoreTransform, LostTranslationsGoOnceAccurateTranslationsAreOff) {
    filament::FTransformManager& ftm = filament::downcast(*tm);
    engine->enableAccurateTranslations();
    Entity const child = em.create();
    tm->create(child, tm->getInstance(other), mat4::translation(double3{ 0.5, 0, 0 }));
    mat4 const far = mat4::translation(double3{ 1.0e8 + 0.25, 0, 0 });
    tm->setTransform(tm->getInstance(root), far);
    tm->setTransform(tm->getInstance(other), far);
    // Makes sure there is something to lose: the accurate value must differ from the float one
    // before the feature is switched off, or the checks at the end would prove nothing.
    ASSERT_NE(tm->getWorldTransformAccurate(tm->getInstance(leaf))[3].x, double(world(leaf)[3].x));
    tm->setAccurateTranslationsEnabled(false);

    tm->setTransform(tm->getInstance(root), translate(3, 0, 0));
    // root went through setTransform; other takes the batch route, where the local matrix is
    // written in place and updateWorldTransforms then brings the world transforms up to date.
    TransformManager::Instance const batch[] = { tm->getInstance(other) };
    *ftm.localTransformToWrite(batch[0]) = translate(4, 0, 0);
    ftm.updateWorldTransforms(batch, 1);
    // mid, leaf and child were not set again themselves, so they show that old remainders are
    // cleared from descendants as well.
    for (Entity e : { root, mid, leaf, other, child }) {
        TransformManager::Instance const i = tm->getInstance(e);
        EXPECT_EQ(tm->getTransformAccurate(i), mat4{ tm->getTransform(i) });
        EXPECT_EQ(tm->getWorldTransformAccurate(i), mat4{ tm->getWorldTransform(i) });
    }
    em.destroy(child);
}

// A recursive update would use a stack frame per level, 20000 here. Each link adds 1 to y, so the
// last world y is 20000, a value a float holds exactly.
TEST_F(CoreTransform, DeepChainsUpdateWithoutRecursion) {
    std::vector<Entity> chain(20000);
    em.create(chain.size(), chain.data());
    TransformManager::Instance parent = tm->getInstance(other);
    for (Entity e : chain) {
        tm->create(e, parent, translate(0, 1, 0));
        parent = tm->getInstance(e);
    }
    // Changing the top makes one call update the entire chain; the world x falls from 100 to 0 at
    // each level.
    tm->setTransform(tm->getInstance(other), translate(0, 0, 0));
    expectMatrixNear(world(chain.back()), translate(0, float(chain.size()), 0));
    em.destroy(chain.size(), chain.data());
}

// The animator's batch: local transforms set without their world transforms, then one pass. The
// result must be what one setTransform per node gives, bit for bit, whatever the order of the
// nodes, for children that are not in the batch too, and inside a transaction.
TEST_F(CoreTransform, ABatchOfLocalTransformsEndsAsOneSetTransformEach) {
    filament::FTransformManager& ftm = filament::downcast(*tm);
    // A mirror of root -> mid -> leaf, with one more child below the leaf in both.
    Entity copies[3];
    em.create(3, copies);
    Entity extra[2];
    em.create(2, extra);
    tm->create(copies[0], {}, translate(1, 0, 0));
    tm->create(copies[1], tm->getInstance(copies[0]), translate(0, 2, 0));
    tm->create(copies[2], tm->getInstance(copies[1]), translate(0, 0, 3));
    tm->create(extra[0], tm->getInstance(leaf), translate(0, 0, 1));
    tm->create(extra[1], tm->getInstance(copies[2]), translate(0, 0, 1));
    // The two arrays run in parallel: index n is the same node in the batched tree and in the
    // mirror, which is driven by setTransform. Index 3 is the extra child, which is in no batch.
    const Entity batched[] = { root, mid, leaf, extra[0] };
    const Entity single[] = { copies[0], copies[1], copies[2], extra[1] };

    const mat4f poses[] = { mat4f::rotation(0.3f, float3{ 0, 0, 1 }) * translate(0.1f, 0.2f, 0.3f),
            mat4f::rotation(1.1f, float3{ 1, 0, 0 }) * mat4f::scaling(float3{ 1.5f, 1.5f, 1.5f }),
            translate(0.7f, -2, 5) * mat4f::rotation(2.0f, float3{ 0, 1, 0 }) };
    struct Case {
        const char* name;
        std::vector<size_t> nodes;      // 0 root, 1 mid, 2 leaf
    };
    // Nodes may come in any order, with gaps and repeats. With { 0, 2 }, mid is not listed, yet it
    // has to follow root before the leaf can be right.
    const Case cases[] = {
        { "leaf alone", { 2 } },
        { "child before parent", { 2, 1, 0 } },
        { "parent before child", { 0, 2 } },
        { "the same node twice", { 1, 1 } },
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TransformManager::Instance> changed;
        for (size_t n : c.nodes) {
            // The round shifts the choice, so a node does not get the same pose in successive
            // cases: the leaf takes pose 2 in round 0 and pose (2 + 1) % 3 = 0 in round 1.
            const mat4f& pose = poses[(n + size_t(round)) % 3];
            ftm.setLocalTransformOnly(tm->getInstance(batched[n]), pose);
            changed.push_back(tm->getInstance(batched[n]));
            tm->setTransform(tm->getInstance(single[n]), pose);
        }
        changed.push_back(TransformManager::Instance{});    // ignored
        ftm.updateWorldTransforms(changed.data(), changed.size());
        for (size_t n = 0; n < 4; n++) {
            const mat4f& a = world(batched[n]);
            const mat4f& b = world(single[n]);
            // Comparing the bytes also tells 0 from -0, which == would accept as equal.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof(mat4f)), 0) << "node " << n;
        }
        round++;
    }

    // Inside a transaction the world transforms wait for the commit, as with setTransform.
    tm->openLocalTransformTransaction();
    // A copy, not a reference, so that the old value survives the commit for the comparisons
    // below.
    const mat4f before = world(leaf);
    ftm.setLocalTransformOnly(tm->getInstance(root), translate(9, 0, 0));
    const TransformManager::Instance r = tm->getInstance(root);
    ftm.updateWorldTransforms(&r, 1);
    // The mirror gets its change inside the same transaction, so one commit brings both trees up
    // to date and they can be compared right after it.
    tm->setTransform(tm->getInstance(copies[0]), translate(9, 0, 0));
    EXPECT_EQ(std::memcmp(&before, &world(leaf), sizeof(mat4f)), 0);
    tm->commitLocalTransformTransaction();
    EXPECT_NE(std::memcmp(&before, &world(leaf), sizeof(mat4f)), 0);
    EXPECT_EQ(std::memcmp(&world(leaf), &world(copies[2]), sizeof(mat4f)), 0);

    em.destroy(3, copies);
    em.destroy(2, extra);
}
