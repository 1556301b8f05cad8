#pragma once

#include "EntityId.h"

#include <filament/Box.h>
#include <math/vec3.h>
#include <utils/Entity.h>
#include <utils/SingleInstanceComponentManager.h>

#include <vector>

namespace filament {
class TransformManager;
}

namespace velkari {

// Called with the id of the entity that owns the box hit, then the id of the tested entity.
using CollisionCallback = void (*)(EntityId owner, EntityId tested);

// One collision box per registered entity (instance roots): the box in the entity's own space, the
// callback (may be null) and whether the box blocks movement.
class CollisionComponentManager
    : public utils::SingleInstanceComponentManager<filament::Aabb, CollisionCallback, bool> {
public:
    explicit CollisionComponentManager(const filament::TransformManager& transformManager) noexcept;

    // Tests `box` (world space) against every registered box except the one of `entity`; calls the
    // callback of each box touched and returns one face normal per touched box that blocks.
    std::vector<filament::math::float3> collides(utils::Entity entity, filament::Aabb box);

    filament::Aabb& localBounds(Instance i) noexcept { return elementAt<0>(i); }
    CollisionCallback& onCollision(Instance i) noexcept { return elementAt<1>(i); }
    bool& blocksMovement(Instance i) noexcept { return elementAt<2>(i); }

    const filament::TransformManager& transformManager;
};

} // namespace velkari
