#pragma once

#include "AnimationComponent.h"

#include <utils/SingleInstanceComponentManager.h>

namespace filament {
class RenderableManager;
class TransformManager;
namespace gltfio {
class FilamentInstance;
}
} // namespace filament

namespace velkari {

// One AnimationComponent per instance, keyed by the instance's root entity.
class AnimationComponentManager : public utils::SingleInstanceComponentManager<AnimationComponent> {
public:
    AnimationComponentManager(filament::TransformManager& transformManager,
            filament::RenderableManager& renderableManager);

    // Gives the instance a fresh component (replacing any it had) with skin 0's rest pose.
    void addAnimationComponent(filament::gltfio::FilamentInstance* instance);

    // Advances everything that plays, against one clock reading; runs under the caller's lock.
    void update();

    filament::TransformManager& transformManager;
    filament::RenderableManager& renderableManager;
};

} // namespace velkari
