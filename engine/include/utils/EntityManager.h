/*
 * Hands out entity ids and reports destroyed ones to registered listeners. An id holds a 17-bit
 * index in its low bits and a generation in the 15 bits above, which tells apart handles that
 * share an index. The single manager is reached through get().
 */
#ifndef TNT_UTILS_ENTITYMANAGER_H
#define TNT_UTILS_ENTITYMANAGER_H

#include <utils/Entity.h>
#include <utils/compiler.h>

#include <cstddef>
#include <cstdint>

namespace utils {

class EntityManagerImpl;

// Creates and destroys entities. Process-wide and thread-safe.
class UTILS_PUBLIC EntityManager {
public:
    class Listener {
    public:
        virtual void onEntitiesDestroyed(size_t n, Entity const* entities) noexcept = 0;
    protected:
        // Protected, so a listener cannot be deleted through a Listener pointer.
        virtual ~Listener() noexcept;
    };

    static constexpr int GENERATION_SHIFT = 17;
    static constexpr size_t RAW_INDEX_COUNT = (1u << GENERATION_SHIFT);
    static constexpr Entity::Type INDEX_MASK = (1u << GENERATION_SHIFT) - 1u;

    static EntityManager& get() noexcept;

    // Null entities where the index space is exhausted.
    void create(size_t n, Entity* entities);
    Entity create() {
        Entity e;
        create(1, &e);
        return e;
    }

    // Destroying a dead or null entity does nothing.
    void destroy(size_t n, Entity* entities) noexcept;
    // Works on a copy: the caller's handle keeps its id, so clear it separately if needed.
    void destroy(Entity e) noexcept { destroy(1, &e); }

    bool isAlive(Entity e) const noexcept;

    size_t getEntityCount() const noexcept;
    // One less than the raw count, 131071: index 0 with generation 0 would be the null id.
    static size_t getMaxEntityCount() noexcept { return RAW_INDEX_COUNT - 1; }

    void registerListener(Listener* l) noexcept;
    void unregisterListener(Listener* l) noexcept;

    // For id 0x20003 the index is 3 and the generation is 1.
    static Entity::Type getIndex(Entity e) noexcept { return e.getId() & INDEX_MASK; }
    static Entity::Type getGeneration(Entity e) noexcept { return e.getId() >> GENERATION_SHIFT; }

protected:
    EntityManager() noexcept;
    ~EntityManager();

private:
    EntityManager(EntityManager const&) = delete;
    EntityManager& operator=(EntityManager const&) = delete;
};

} // namespace utils

#endif // TNT_UTILS_ENTITYMANAGER_H
