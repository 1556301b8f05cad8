#ifndef VELKARI_ENGINE_CORE_UTILS_ENTITYMANAGERIMPL_H
#define VELKARI_ENGINE_CORE_UTILS_ENTITYMANAGERIMPL_H

#include <utils/EntityManager.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace utils {

class EntityManagerImpl : public EntityManager {
public:

    void create(size_t n, Entity* entities);
    void destroy(size_t n, Entity* entities) noexcept;
    bool isAlive(Entity e) const noexcept;
    size_t getEntityCount() const noexcept;
    void registerListener(Listener* l) noexcept;
    void unregisterListener(Listener* l) noexcept;

private:
    // Indices are reused only once this many wait, so a stale id is unlikely to match again soon.
    static constexpr size_t MIN_FREE_INDICES = 1024;

    static Entity makeIdentity(uint32_t generation, uint32_t index) noexcept {
        return Entity{ (generation << GENERATION_SHIFT) | index };
    }
    bool isAliveLocked(Entity e) const noexcept;

    mutable std::mutex mLock;
    // Index 0 is never handed out: its entity would be the null one.
    uint32_t mNextIndex = 1;
    std::vector<uint8_t> mGenerations = std::vector<uint8_t>(RAW_INDEX_COUNT, 0);
    std::deque<uint32_t> mFreeList;
    size_t mAliveCount = 0;
    std::vector<Listener*> mListeners;
};

} // namespace utils

#endif // VELKARI_ENGINE_CORE_UTILS_ENTITYMANAGERIMPL_H
