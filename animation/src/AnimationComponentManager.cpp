#include "AnimationComponentManager.h"

#include "SceneManager.h"

#include <filament/TransformManager.h>
#include <gltfio/FilamentInstance.h>

using namespace filament;
using namespace filament::gltfio;

namespace velkari {

AnimationComponentManager::AnimationComponentManager(TransformManager& transformManager,
        RenderableManager& renderableManager)
    : transformManager(transformManager), renderableManager(renderableManager) {}

void AnimationComponentManager::addAnimationComponent(FilamentInstance* instance) {
    AnimationComponent component;
    component.instance = instance;

    // The rest pose: skin 0's joints only, as their local transforms stand now.
    const utils::Entity* joints = instance->getJointsAt(0);
    const size_t jointCount = instance->getJointCountAt(0);
    component.restLocalTransforms.reserve(jointCount);
    for (size_t i = 0; i < jointCount; i++) {
        component.restLocalTransforms.push_back(
                transformManager.getTransform(transformManager.getInstance(joints[i])));
    }

    // A second call for the same root replaces the component, dropping what was playing.
    const Instance slot = addComponent(instance->getRoot());
    elementAt<0>(slot) = component;
}

void SceneManager::addAnimatableComponent(EntityId entityId) {
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return;
    }
    animationManager->addAnimationComponent(instance);
}

} // namespace velkari
