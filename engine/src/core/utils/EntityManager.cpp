/*
 * Hands out entity ids made of an index plus a generation, and tells listeners when ids die. The
 * public EntityManager methods cast to the single EntityManagerImpl made in get() and forward to
 * it. Destroying an id bumps the generation stored for its index, so old copies of the id stop
 * matching, and queues the index for reuse. One mutex guards the generations, free list, alive
 * count and listener list; listeners are called after it is released.
 */
#include "EntityManagerImpl.h"

#include <algorithm>

namespace utils {

EntityManager::Listener::~Listener() noexcept = default;

EntityManager::EntityManager() noexcept = default;
EntityManager::~EntityManager() = default;

// The downcast relies on the EntityManager really being an EntityManagerImpl, which is what get()
// creates.
static EntityManagerImpl& impl(EntityManager& em) noexcept { return static_cast<EntityManagerImpl&>(em); }
static EntityManagerImpl const& impl(EntityManager const& em) noexcept {
    return static_cast<EntityManagerImpl const&>(em);
}

EntityManager& EntityManager::get() noexcept {
    // Never destroyed: entities may be released from static destructors of other objects.
    static EntityManagerImpl* const instance = new EntityManagerImpl;
    return *instance;
}

void EntityManager::create(size_t n, Entity* entities) { impl(*this).create(n, entities); }
void EntityManager::destroy(size_t n, Entity* entities) noexcept { impl(*this).destroy(n, entities); }
bool EntityManager::isAlive(Entity e) const noexcept { return impl(*this).isAlive(e); }
size_t EntityManager::getEntityCount() const noexcept { return impl(*this).getEntityCount(); }
void EntityManager::registerListener(Listener* l) noexcept { impl(*this).registerListener(l); }
void EntityManager::unregisterListener(Listener* l) noexcept { impl(*this).unregisterListener(l); }

void EntityManagerImpl::create(size_t n, Entity* entities) {
    std::lock_guard<std::mutex> lock(mLock);
    for (size_t i = 0; i < n; i++) {
        uint32_t index;
        // Fresh indices are preferred until more than MIN_FREE_INDICES wait: with 1024 queued a
        // new index is taken, with 1025 the oldest queued one. Once fresh indices run out, a
        // shorter queue is used too.
        if (mFreeList.size() > MIN_FREE_INDICES || (mNextIndex >= RAW_INDEX_COUNT && !mFreeList.empty())) {
            index = mFreeList.front();
            mFreeList.pop_front();
        } else if (mNextIndex < RAW_INDEX_COUNT) {
            index = mNextIndex++;
        } else {
            // Out of indices.
            entities[i] = Entity{};
            continue;
        }
        entities[i] = makeIdentity(mGenerations[index], index);
        mAliveCount++;
    }
}

void EntityManagerImpl::destroy(size_t n, Entity* entities) noexcept {
    std::vector<Entity> destroyed;
    std::vector<Listener*> listeners;
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (size_t i = 0; i < n; i++) {
            Entity const e = entities[i];
            // Null, stale and repeated ids are skipped. A duplicate within one call fails here
            // because its first occurrence already bumped the generation.
            if (!isAliveLocked(e)) {
                continue;
            }
            uint32_t const index = getIndex(e);
            // The counter is a uint8_t, so 255 wraps to 0.
            mGenerations[index]++;
            mFreeList.push_back(index);
            mAliveCount--;
            destroyed.push_back(e);
        }
        listeners = mListeners;
    }
    // The callbacks run on copies and without mLock, which is not recursive, so a listener can
    // call back into the manager without deadlocking.
    if (!destroyed.empty()) {
        for (Listener* l : listeners) {
            l->onEntitiesDestroyed(destroyed.size(), destroyed.data());
        }
    }
}

// The caller must hold mLock. If index 5 was issued at generation 0 and then destroyed, its stored
// generation is 1 and the old id no longer matches. The mNextIndex test rejects indices that were
// never issued.
bool EntityManagerImpl::isAliveLocked(Entity e) const noexcept {
    if (e.isNull()) {
        return false;
    }
    uint32_t const index = getIndex(e);
    return index < mNextIndex && mGenerations[index] == getGeneration(e);
}

bool EntityManagerImpl::isAlive(Entity e) const noexcept {
    std::lock_guard<std::mutex> lock(mLock);
    return isAliveLocked(e);
}

size_t EntityManagerImpl::getEntityCount() const noexcept {
    std::lock_guard<std::mutex> lock(mLock);
    return mAliveCount;
}

void EntityManagerImpl::registerListener(Listener* l) noexcept {
    std::lock_guard<std::mutex> lock(mLock);
    // Registering the same listener twice keeps one entry, so it is notified once per destroy
    // call.
    if (std::find(mListeners.begin(), mListeners.end(), l) == mListeners.end()) {
        mListeners.push_back(l);
    }
}

void EntityManagerImpl::unregisterListener(Listener* l) noexcept {
    std::lock_guard<std::mutex> lock(mLock);
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), l), mListeners.end());
}

} // namespace utils
