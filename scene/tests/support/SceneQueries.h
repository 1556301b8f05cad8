/*
 * Counts entities by asking the Filament scene itself, either over the whole scene or over a given
 * list, so tests can check visibility without the scene manager's bookkeeping.
 */
#pragma once

#include <filament/Scene.h>
#include <utils/Entity.h>

#include <cstddef>

namespace velkari::testing {

inline size_t sceneEntityCount(const filament::Scene* scene) {
    size_t count = 0;
    scene->forEach([&count](utils::Entity) { count++; });
    return count;
}

inline size_t countInScene(const filament::Scene* scene, const utils::Entity* entities,
        size_t count) {
    size_t inScene = 0;
    for (size_t i = 0; i < count; i++) {
        inScene += scene->hasEntity(entities[i]) ? 1 : 0;
    }
    return inScene;
}

} // namespace velkari::testing
