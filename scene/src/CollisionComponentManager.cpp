/*
 * Stores the transform manager by reference, so that must live longer.
 */
#include "CollisionComponentManager.h"

namespace velkari {

CollisionComponentManager::CollisionComponentManager(
        const filament::TransformManager& transformManager) noexcept
    : transformManager(transformManager) {}

} // namespace velkari
