/*
 * Exercises the store that maps entities to component slots, with each component field in a column
 * of its own. Slot 0 is a placeholder that stands for "no component", so live slots start at 1 and
 * stay contiguous: adding appends, and removing moves the last slot into the gap. Slot numbers are
 * therefore good only until the next removal, and the tests look them up again by entity. The name
 * manager and a store with columns of several megabytes are checked for the same guarantees.
 */
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>
#include <utils/Panic.h>
#include <utils/SingleInstanceComponentManager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using utils::Entity;
using utils::EntityManager;

namespace {

// A store with a bool column, like the collision manager's.
struct Store : utils::SingleInstanceComponentManager<int, bool, std::string> {
    using SingleInstanceComponentManager::gc;
};

// Each test gets a fresh store and four live entities, none of which has a component yet.
class CoreComponentManager : public ::testing::Test {
protected:
    void SetUp() override { EntityManager::get().create(ENTITIES, e); }
    // The entity manager is a process-wide singleton, so the entities have to be handed back or
    // they would stay alive into later tests.
    void TearDown() override { EntityManager::get().destroy(ENTITIES, e); }
    static constexpr size_t ENTITIES = 4;
    Entity e[ENTITIES];
    Store store;
};

} // namespace

TEST_F(CoreComponentManager, StartsWithOnlyThePlaceholder) {
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.getComponentCount(), 0u);
    EXPECT_EQ(store.begin(), 1u);
    // An empty store has begin and end both at 1, so a loop over the slots skips the placeholder
    // without a special case.
    EXPECT_EQ(store.end(), 1u);
    EXPECT_FALSE(store.hasComponent(e[0]));
    EXPECT_EQ(store.getInstance(e[0]), 0u);
}

TEST_F(CoreComponentManager, AddAppendsAndReturnsTheExistingSlot) {
    EXPECT_EQ(store.addComponent(e[0]), 1u);
    EXPECT_EQ(store.addComponent(e[1]), 2u);
    store.elementAt<0>(1) = 7;
    store.elementAt<1>(1) = true;
    // Adding again gives back slot 1 and must not reset it; the 7 and the true written before are
    // checked next.
    EXPECT_EQ(store.addComponent(e[0]), 1u);
    EXPECT_EQ(store.getComponentCount(), 2u);
    EXPECT_EQ(store.elementAt<0>(1), 7);
    EXPECT_TRUE(store.elementAt<1>(1));
    EXPECT_EQ(store.end(), 3u);
    EXPECT_EQ(store.getEntity(2), e[1]);
    // The entity array starts at the first live slot, so its element 0 belongs to slot 1, while
    // getEntity() takes the slot number itself.
    EXPECT_EQ(store.getEntities()[0], e[0]);
}

TEST_F(CoreComponentManager, NewSlotsHoldDefaultValues) {
    auto const i = store.addComponent(e[0]);
    EXPECT_EQ(store.elementAt<0>(i), 0);
    EXPECT_FALSE(store.elementAt<1>(i));
    EXPECT_TRUE(store.elementAt<2>(i).empty());
}

TEST_F(CoreComponentManager, RemoveMovesTheLastSlotIntoTheGap) {
    for (size_t k = 0; k < 3; k++) {
        auto const i = store.addComponent(e[k]);
        store.elementAt<0>(i) = int(k + 10);
        store.elementAt<2>(i) = "name" + std::to_string(k);
    }
    // The result is the slot that was moved, 3. Afterwards e[2] is in slot 1 with its number 12
    // and its name, and e[1] has not moved from slot 2. Code that keeps data per slot can use the
    // result to follow the move.
    EXPECT_EQ(store.removeComponent(e[0]), 3u);
    EXPECT_EQ(store.getComponentCount(), 2u);
    EXPECT_FALSE(store.hasComponent(e[0]));
    EXPECT_EQ(store.getInstance(e[2]), 1u);
    EXPECT_EQ(store.getEntity(1), e[2]);
    EXPECT_EQ(store.elementAt<0>(1), 12);
    EXPECT_EQ(store.elementAt<2>(1), "name2");
    EXPECT_EQ(store.getInstance(e[1]), 2u);

    // Removing the last slot returns its own index.
    EXPECT_EQ(store.removeComponent(e[1]), 2u);
    EXPECT_EQ(store.getComponentCount(), 1u);
}

TEST_F(CoreComponentManager, RemovingAnAbsentComponentReturnsZero) {
    store.addComponent(e[0]);
    // 0 is free to mean "nothing removed" because the placeholder slot can never be a removed one.
    EXPECT_EQ(store.removeComponent(e[1]), 0u);
    // The null entity is accepted here, although addComponent() refuses it.
    EXPECT_EQ(store.removeComponent(Entity{}), 0u);
    EXPECT_EQ(store.getComponentCount(), 1u);
}

TEST_F(CoreComponentManager, SlotZeroAndTheNullEntityArePreconditionFailures) {
    testing::internal::CaptureStderr();
    EXPECT_THROW(store.elementAt<0>(0), utils::PreconditionPanic);
    // The store is empty, so slot 5 is past the end, just as slot 0 is before the first live slot.
    EXPECT_THROW(store.elementAt<0>(5), utils::PreconditionPanic);
    EXPECT_THROW(store.addComponent(Entity{}), utils::PreconditionPanic);
    testing::internal::GetCapturedStderr();
    // The refused add must not leave a half-made slot behind.
    EXPECT_TRUE(store.empty());
}

TEST_F(CoreComponentManager, GcRemovesComponentsOfDeadEntities) {
    store.addComponent(e[0]);
    store.addComponent(e[1]);
    Entity const dead = EntityManager::get().create();
    store.addComponent(dead);
    EntityManager::get().destroy(dead);
    // Only the destroyed entity's component may go; e[0] and e[1] are still alive, hence the count
    // of 2.
    store.gc(EntityManager::get());
    EXPECT_EQ(store.getComponentCount(), 2u);
    EXPECT_FALSE(store.hasComponent(dead));
}

TEST_F(CoreComponentManager, NamesAreCopiedAndLookedUpByEntity) {
    utils::NameComponentManager names(EntityManager::get());
    names.addComponent(e[0]);
    names.addComponent(e[1]);
    std::string text = "Cube";
    names.setName(names.getInstance(e[0]), text.c_str());
    // Overwrites the caller's buffer. A manager that had stored only the pointer would no longer
    // return "Cube".
    text = "changed";
    EXPECT_STREQ(names.getName(names.getInstance(e[0])), "Cube");
    EXPECT_EQ(names.getName(names.getInstance(e[1])), nullptr);
    // A component without a name and an entity without a component both give null, so a null name
    // alone does not tell them apart.
    EXPECT_EQ(names.getName(names.getInstance(e[2])), nullptr);
    EXPECT_FALSE(names.getInstance(e[2]).isValid());

    names.addComponent(e[0]); // no-op: the name stays
    EXPECT_STREQ(names.getName(names.getInstance(e[0])), "Cube");

    names.removeComponent(e[0]);
    // The second removal finds nothing and must leave e[1] and its component alone.
    names.removeComponent(e[0]);
    EXPECT_FALSE(names.hasComponent(e[0]));
    EXPECT_TRUE(names.hasComponent(e[1]));
    EXPECT_EQ(names.getComponentCount(), 1u);
}

// Columns of several MB live in a mapping of their own: growing into one, moving the store and
// removing from it must keep every value, plain and owning columns alike.
TEST(CoreComponentManagerColumns, LargeColumnsKeepTheirValuesThroughGrowthMovesAndRemovals) {
    // One Big takes 64 bytes, so 70000 of them need about 4.5 MB, and the column passes 2 MB after
    // 32768 slots. The string column next to it covers values that own memory and cannot simply be
    // copied as bytes.
    struct Big {
        float values[16];
    };
    using BigStore = utils::SingleInstanceComponentManager<Big, std::string>;
    // Past 2 MB of Big, and through several doublings on either side of it.
    constexpr size_t count = 70000;
    std::vector<Entity> entities(count);
    EntityManager::get().create(count, entities.data());
    // Looks the slot up by entity each time, since removals change slot numbers. The last float of
    // Big is compared, so a value copied only in part is noticed. A failed ASSERT leaves just this
    // lambda.
    auto check = [&](BigStore const& s, size_t i) {
        auto const slot = s.getInstance(entities[i]);
        ASSERT_NE(slot, 0u) << i;
        EXPECT_EQ(s.elementAt<0>(slot).values[15], float(i)) << i;
        EXPECT_EQ(s.elementAt<1>(slot), std::to_string(i)) << i;
    };
    BigStore store;
    for (size_t i = 0; i < count; i++) {
        auto const slot = store.addComponent(entities[i]);
        EXPECT_EQ(store.elementAt<0>(slot).values[0], 0.0f);
        store.elementAt<0>(slot).values[15] = float(i);
        store.elementAt<1>(slot) = std::to_string(i);
    }
    for (size_t i = 0; i < count; i += 997) check(store, i);

    BigStore moved(std::move(store));
    // Removes every third entity, beginning with the first: (70000 + 2) / 3 = 23334 removals,
    // which leaves 46666. Each removal may move another entity's slot, so all the survivors are
    // checked afterwards.
    for (size_t i = 0; i < count; i += 3) moved.removeComponent(entities[i]);
    EXPECT_EQ(moved.getComponentCount(), count - (count + 2) / 3);
    for (size_t i = 1; i < count; i += 3) check(moved, i);
    for (size_t i = 2; i < count; i += 3) check(moved, i);
    // A slot freed and taken again starts from default values.
    auto const again = moved.addComponent(entities[0]);
    // The slot just past the 46666 live ones belonged to another entity earlier, so its old values
    // must not show through.
    EXPECT_EQ(moved.elementAt<0>(again).values[15], 0.0f);
    EXPECT_TRUE(moved.elementAt<1>(again).empty());
    EntityManager::get().destroy(count, entities.data());
}
