/*
 * Takes a single instance or a whole asset out of the manager, depending on which map knows the
 * ID; instances are tried first. Both branches drop the map entries and animation components and
 * leave an entity list for the shared tail, which clears collision components, takes the entities
 * out of the scene and destroys the root. Only an asset then goes on to the loader to be
 * destroyed. The mutex is held throughout, so other locked calls see the removal as one step.
 */
#include "SceneManager.h"

#include "AnimationComponentManager.h"
#include "Log.h"

#include <filament/Scene.h>
#include <gltfio/AssetLoader.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <utils/EntityManager.h>

using namespace filament;
using namespace filament::gltfio;

namespace velkari {

void SceneManager::remove(EntityId entityId) {
    std::lock_guard<std::mutex> lock(mutex);

    const utils::Entity root = utils::Entity::import(entityId);
    const utils::Entity* entities = nullptr;
    size_t entityCount = 0;
    FilamentAsset* asset = nullptr;

    auto foundInstance = instancesById.find(entityId);
    if (foundInstance != instancesById.end()) {
        FilamentInstance* instance = foundInstance->second;
        // The asset still owns the instance, so the pointer and its entity list stay readable
        // after the map entry goes.
        instancesById.erase(foundInstance);
        entities = instance->getEntities();
        entityCount = instance->getEntityCount();
        animationManager->removeComponent(root);
    } else {
        auto foundAsset = assetsById.find(entityId);
        if (foundAsset == assetsById.end()) {
            Log("Unable to locate instance or asset for entity ID %d", entityId);
            return;
        }
        asset = foundAsset->second;
        entities = asset->getEntities();
        entityCount = asset->getEntityCount();
        assetsById.erase(foundAsset);

        // Left in the map, these entries would point to instances that die with the asset at the
        // end.
        FilamentInstance** instances = asset->getAssetInstances();
        for (size_t j = 0; j < asset->getAssetInstanceCount(); j++) {
            const utils::Entity instanceRoot = instances[j]->getRoot();
            instancesById.erase(utils::Entity::smuggle(instanceRoot));
            animationManager->removeComponent(instanceRoot);
        }
        if (asset->getLightEntityCount() > 0) {
            scene->removeEntities(asset->getLightEntities(), asset->getLightEntityCount());
        }
    }

    if (collisionManager->hasComponent(root)) {
        collisionManager->removeComponent(root);
    }
    for (size_t i = 0; i < entityCount; i++) {
        if (collisionManager->hasComponent(entities[i])) {
            collisionManager->removeComponent(entities[i]);
        }
    }

    scene->removeEntities(entities, entityCount);
    scene->remove(root);

    utils::EntityManager::get().destroy(root);

    // Last, so every list read above still belonged to a live asset. The asset loader then
    // meets its already destroyed root and skips it.
    if (asset) {
        assetLoader->destroyAsset(asset);
    }
}

} // namespace velkari
