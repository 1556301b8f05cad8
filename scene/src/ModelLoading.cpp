#include "SceneManager.h"

#include "AnimationComponentManager.h"
#include "Log.h"
#include "ResourceUri.h"

#include <backend/BufferDescriptor.h>
#include <filament/Scene.h>
#include <gltfio/Animator.h>
#include <gltfio/AssetLoader.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <gltfio/ResourceLoader.h>
#include <utils/EntityManager.h>

#include <string>
#include <vector>

using namespace filament;
using namespace filament::gltfio;

namespace velkari {

// A failed read needs no test of its own: loadGlbFromBuffer returns 0 for null data, and the
// record is still handed back to the host.
EntityId SceneManager::loadGlb(const char* path, int32_t numInstances) {
    const ResourceBuffer buffer = loaderWrapper->load(path);
    const EntityId id = loadGlbFromBuffer(static_cast<const uint8_t*>(buffer.data),
            static_cast<size_t>(static_cast<int64_t>(buffer.size)), numInstances);
    // The bytes can go back at once, since by now the asset has either released its source data or
    // been destroyed.
    loaderWrapper->free(buffer);
    return id;
}

EntityId SceneManager::loadGlbFromBuffer(const uint8_t* data, size_t length, int32_t numInstances) {
    // The low 32 bits, signed: a failed read's widened -1 shows as -1.
    Log("Loading GLB from buffer of length %d", static_cast<int32_t>(static_cast<uint32_t>(length)));
    if (!data) {
        return 0;
    }

    const uint32_t byteCount = static_cast<uint32_t>(length);
    // Every instance needs an entity of its own: more than the entity manager can hold cannot
    // load, and must not turn into an array of that many instance pointers first.
    if (numInstances > 1 &&
            static_cast<size_t>(numInstances) > utils::EntityManager::getMaxEntityCount()) {
        Log("Unknown error loading GLB asset.");
        return 0;
    }
    FilamentAsset* asset = nullptr;
    // Zero and negative counts load as a single instance.
    if (numInstances <= 1) {
        asset = assetLoader->createAsset(data, byteCount);
    } else {
        // This array only gives createInstancedAsset somewhere to write; the instances are read
        // back from the asset further down.
        std::vector<FilamentInstance*> created(static_cast<size_t>(numInstances));
        asset = assetLoader->createInstancedAsset(data, byteCount, created.data(), created.size());
    }
    if (!asset) {
        Log("Unknown error loading GLB asset.");
        return 0;
    }

    scene->addEntities(asset->getEntities(), asset->getEntityCount());

    if (!resourceLoader->loadResources(asset)) {
        Log("Unknown error loading glb asset");
        // The entity array comes from the asset, so the scene must drop the entities before the
        // asset is destroyed.
        scene->removeEntities(asset->getEntities(), asset->getEntityCount());
        assetLoader->destroyAsset(asset);
        return 0;
    }

    scene->addEntities(asset->getLightEntities(), asset->getLightEntityCount());

    FilamentInstance** instances = asset->getAssetInstances();
    for (size_t j = 0; j < asset->getAssetInstanceCount(); j++) {
        FilamentInstance* instance = instances[j];
        instance->getAnimator()->updateBoneMatrices();
        instance->recomputeBoundingBoxes();
        const EntityId instanceId = utils::Entity::smuggle(instance->getRoot());
        // Recorded before addAnimatableComponent, which receives only the id and not the instance.
        instancesById.insert({instanceId, instance});
        addAnimatableComponent(instanceId);
    }

    // Has to follow the loop, because recomputeBoundingBoxes reads vertex positions from the
    // source data.
    asset->releaseSourceData();

    const EntityId assetId = utils::Entity::smuggle(asset->getRoot());
    assetsById.insert({assetId, asset});
    return assetId;
}

EntityId SceneManager::loadGltf(const char* uri, const char* relativeResourcePath) {
    const ResourceBuffer main = loaderWrapper->load(uri);
    if (!main.data) {
        loaderWrapper->free(main);
        return 0;
    }
    // Every resource path is joined to this folder: without one there is nothing to join.
    if (!relativeResourcePath) {
        Log("Unable to load glTF from %s: the resource path is null", printable(uri));
        loaderWrapper->free(main);
        return 0;
    }

    FilamentAsset* asset = assetLoader->createAsset(static_cast<const uint8_t*>(main.data),
            static_cast<uint32_t>(main.size));
    if (!asset) {
        Log("Unable to parse asset");
        loaderWrapper->free(main);
        return 0;
    }

    std::vector<ResourceBuffer> resources;
    // The resource loader keeps descriptors over the host's bytes in its URI cache; they are
    // evicted before the bytes go back, so no later load can read them.
    auto handBack = [&]() {
        resourceLoader->evictResourceData();
        loaderWrapper->free(main);
        for (const ResourceBuffer& resource : resources) {
            loaderWrapper->free(resource);
        }
    };

    const char* const* resourceUris = asset->getResourceUris();
    const size_t resourceUriCount = asset->getResourceUriCount();
    // The host joins every URI to the resource folder and reads what that names: a file whose
    // URIs reach outside it gets no read at all.
    for (size_t k = 0; k < resourceUriCount; k++) {
        if (!staysInResourceFolder(resourceUris[k])) {
            Log("Refusing resource URI outside the resource folder: %s", resourceUris[k]);
            handBack();
            assetLoader->destroyAsset(asset);
            return 0;
        }
    }
    for (size_t k = 0; k < resourceUriCount; k++) {
        const char* resourceUri = resourceUris[k];
        const std::string path = std::string(relativeResourcePath) + "/" + resourceUri;
        Log("Loading resource URI from relative path %s", resourceUri);
        const ResourceBuffer resource = loaderWrapper->load(path.c_str());
        resources.push_back(resource);
        if (!resource.data) {
            handBack();
            assetLoader->destroyAsset(asset);
            return 0;
        }
        resourceLoader->addResourceData(resourceUri,
                backend::BufferDescriptor(resource.data,
                        static_cast<size_t>(static_cast<int64_t>(resource.size))));
    }

    if (!resourceLoader->loadResources(asset)) {
        Log("Unknown error loading glTF asset");
        handBack();
        assetLoader->destroyAsset(asset);
        return 0;
    }

    scene->addEntities(asset->getEntities(), asset->getEntityCount());

    FilamentInstance* instance = asset->getInstance();
    instance->getAnimator()->updateBoneMatrices();
    instance->recomputeBoundingBoxes();
    animationManager->addAnimationComponent(instance);

    asset->releaseSourceData();

    const EntityId assetId = utils::Entity::smuggle(asset->getRoot());
    assetsById.insert({assetId, asset});

    // Resources in load order, then the glTF file itself.
    resourceLoader->evictResourceData();
    for (const ResourceBuffer& resource : resources) {
        loaderWrapper->free(resource);
    }
    loaderWrapper->free(main);

    Log("Finished loading glTF from %s", uri);
    return assetId;
}

// Takes the id of a recorded asset, not of an instance. An unknown id and a refusal by the asset
// loader both give 0, but only the unknown id is logged here.
EntityId SceneManager::createInstance(EntityId entityId) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = assetsById.find(entityId);
    if (found == assetsById.end()) {
        Log("Couldn't find asset under specified entity id.");
        return 0;
    }
    // Recorded assets have released their source data, so the asset loader refuses them.
    FilamentInstance* instance = assetLoader->createInstance(found->second);
    if (!instance) {
        return 0;
    }
    return utils::Entity::smuggle(instance->getRoot());
}

} // namespace velkari
