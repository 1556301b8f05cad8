/*
 * Checks entity ids and the one manager that hands them out: the null entity, conversion to and
 * from integers, ordering and hashing, then creation, destruction, index reuse, listeners and
 * concurrent use. The manager is shared by the whole process and outlives each test, so the tests
 * destroy what they create and compare entity counts with a value read earlier in the same test
 * instead of a fixed number.
 */
#include <utils/Entity.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

using utils::Entity;
using utils::EntityManager;

TEST(CoreEntity, NullByDefault) {
    Entity e;
    EXPECT_TRUE(e.isNull());
    EXPECT_FALSE(bool(e));
    EXPECT_EQ(e.getId(), 0u);
    EXPECT_FALSE(EntityManager::get().isAlive(e));
}

TEST(CoreEntity, SmuggleAndImportRoundTrip) {
    auto& em = EntityManager::get();
    Entity const e = em.create();
    int32_t const id = Entity::smuggle(e);
    EXPECT_GT(id, 0);
    EXPECT_EQ(Entity::import(id), e);
    EXPECT_EQ(Entity::import(0), Entity{});
    em.destroy(e);
}

// Larger ids sort first: with ids 1 and 2, b < a holds and an ordered set begins with b.
TEST(CoreEntity, LessThanIsReversed) {
    Entity const a = Entity::import(1);
    Entity const b = Entity::import(2);
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < b);
    std::set<Entity> sorted{ a, b };
    EXPECT_EQ(*sorted.begin(), b);
}

TEST(CoreEntity, HashIsTheId) {
    Entity const e = Entity::import(12345);
    EXPECT_EQ(std::hash<Entity>{}(e), 12345u);
}

TEST(CoreEntityManager, IsProcessWide) {
    EXPECT_EQ(&EntityManager::get(), &EntityManager::get());
}

TEST(CoreEntityManager, CreateDestroyAndCount) {
    auto& em = EntityManager::get();
    size_t const before = em.getEntityCount();
    Entity entities[4];
    em.create(4, entities);
    std::unordered_set<Entity> unique(entities, entities + 4);
    EXPECT_EQ(unique.size(), 4u);
    for (Entity e : entities) {
        EXPECT_FALSE(e.isNull());
        EXPECT_TRUE(em.isAlive(e));
    }
    EXPECT_EQ(em.getEntityCount(), before + 4);
    em.destroy(4, entities);
    for (Entity e : entities) {
        EXPECT_FALSE(em.isAlive(e));
    }
    EXPECT_EQ(em.getEntityCount(), before);
}

TEST(CoreEntityManager, DestroyingADeadEntityDoesNothing) {
    auto& em = EntityManager::get();
    Entity const keep = em.create();
    Entity const e = em.create();
    em.destroy(e);
    // Read after the first destruction, so a second decrement for the same entity would show.
    size_t const count = em.getEntityCount();
    em.destroy(e);
    em.destroy(Entity{});
    EXPECT_EQ(em.getEntityCount(), count);
    EXPECT_TRUE(em.isAlive(keep));
    em.destroy(keep);
}

TEST(CoreEntityManager, StaleIdOfAReusedIndexIsDead) {
    auto& em = EntityManager::get();
    // Indices are reused only after a delay, so churn until the first one comes back.
    Entity const first = em.create();
    em.destroy(first);
    Entity reused;
    std::vector<Entity> churn;
    // The bound turns an index that never returns into a failed assertion instead of an endless
    // loop. Entities with other indices are released in batches of 101, and the match is kept out
    // of churn so that the final cleanup leaves it alive.
    for (int i = 0; i < 200000 && reused.isNull(); i++) {
        Entity const e = em.create();
        if (EntityManager::getIndex(e) == EntityManager::getIndex(first)) {
            reused = e;
        } else {
            churn.push_back(e);
            if (churn.size() > 100) {
                em.destroy(churn.size(), churn.data());
                churn.clear();
            }
        }
    }
    em.destroy(churn.size(), churn.data());
    ASSERT_FALSE(reused.isNull());
    // Both ids share the index, so only the generation tells the old handle from the new one.
    EXPECT_NE(reused, first);
    EXPECT_NE(EntityManager::getGeneration(reused), EntityManager::getGeneration(first));
    EXPECT_TRUE(em.isAlive(reused));
    EXPECT_FALSE(em.isAlive(first));
    em.destroy(first); // a stale id must not destroy the new entity
    EXPECT_TRUE(em.isAlive(reused));
    em.destroy(reused);
}

TEST(CoreEntityManager, ListenerHearsDestructionsOnce) {
    struct Recorder : EntityManager::Listener {
        std::vector<Entity> destroyed;
        void onEntitiesDestroyed(size_t n, Entity const* entities) noexcept override {
            destroyed.insert(destroyed.end(), entities, entities + n);
        }
    } recorder;
    auto& em = EntityManager::get();
    em.registerListener(&recorder);
    Entity const e = em.create();
    em.destroy(e);
    em.destroy(e);
    // The recorder is a local, so it has to be unregistered before it goes out of scope; a later
    // destruction could otherwise call into a dead object.
    em.unregisterListener(&recorder);
    ASSERT_EQ(recorder.destroyed.size(), 1u);
    EXPECT_EQ(recorder.destroyed[0], e);
}

TEST(CoreEntityManager, ConcurrentCreateAndDestroyGiveDistinctLiveEntities) {
    auto& em = EntityManager::get();
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 2000;
    std::vector<std::vector<Entity>> kept(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        // t is captured by value since the loop goes on changing it. Each thread appends to its
        // own list, and the outer vector already has its full size, so the lists need no lock.
        threads.emplace_back([&em, &kept, t] {
            for (int i = 0; i < PER_THREAD; i++) {
                Entity const e = em.create();
                if (i % 2) {
                    em.destroy(e);
                } else {
                    kept[t].push_back(e);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::unordered_set<Entity> all;
    for (auto const& list : kept) {
        for (Entity e : list) {
            EXPECT_TRUE(em.isAlive(e));
            all.insert(e);
        }
    }
    // Even values of i are kept: 1000 of 2000 per thread, 4000 over 4 threads. An entity handed
    // out twice would collapse in the set and make it smaller.
    EXPECT_EQ(all.size(), size_t(THREADS * PER_THREAD / 2));
    for (auto& list : kept) {
        em.destroy(list.size(), list.data());
    }
}
