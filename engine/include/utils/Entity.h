/*
 * Wraps a 32-bit id as a small copyable value that can be compared, sorted and hashed. Fresh ids
 * come from the entity managers, which are friends because the id constructor is private; import
 * is the public way to rebuild a handle from a number. Nothing here knows whether an entity is
 * still alive.
 */
#ifndef TNT_UTILS_ENTITY_H
#define TNT_UTILS_ENTITY_H

#include <utils/compiler.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace utils {

class EntityManager;
class EntityManagerImpl;

// A handle: generation and index packed into 32 bits; 0 is the null entity.
class UTILS_PUBLIC Entity {
public:
    using Type = uint32_t;

    Entity() noexcept = default;
    Entity(Entity const&) noexcept = default;
    Entity(Entity&&) noexcept = default;
    Entity& operator=(Entity const&) noexcept = default;
    Entity& operator=(Entity&&) noexcept = default;

    bool operator==(Entity e) const noexcept { return e.mIdentity == mIdentity; }
    bool operator!=(Entity e) const noexcept { return e.mIdentity != mIdentity; }
    // Reversed on purpose: the engine sorts entities newest first.
    bool operator<(Entity e) const noexcept { return e.mIdentity < mIdentity; }

    // Tests the id only: a handle to a destroyed entity is still not null.
    bool isNull() const noexcept { return mIdentity == 0; }
    Type getId() const noexcept { return mIdentity; }
    explicit operator bool() const noexcept { return !isNull(); }
    void clear() noexcept { mIdentity = 0; }

    // Passes the id through a signed integer and import reverses it: 0x80000001 travels as
    // -2147483647 and comes back unchanged.
    static int32_t smuggle(Entity entity) noexcept { return int32_t(entity.getId()); }
    static Entity import(int32_t identity) noexcept { return Entity{ Type(identity) }; }

    struct Hasher {
        using argument_type = Entity;
        using result_type = size_t;
        // The id is its own hash; std::hash below gives the same value, so either may be used for
        // a container.
        result_type operator()(argument_type e) const noexcept { return e.getId(); }
    };

private:
    friend class EntityManager;
    friend class EntityManagerImpl;
    explicit Entity(Type identity) noexcept : mIdentity(identity) {}
    Type mIdentity = 0;
};

} // namespace utils

namespace std {
template<>
struct hash<utils::Entity> {
    size_t operator()(utils::Entity e) const noexcept { return e.getId(); }
};
} // namespace std

#endif // TNT_UTILS_ENTITY_H
