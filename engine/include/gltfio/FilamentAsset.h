#ifndef GLTFIO_FILAMENTASSET_H
#define GLTFIO_FILAMENTASSET_H

#include <filament/Box.h>
#include <gltfio/NodeManager.h>
#include <utils/Entity.h>

#include <cstddef>

namespace filament {
class Engine;
class Scene;
}

namespace filament::gltfio {

class FilamentInstance;

/**
 * A loaded glTF asset: its instances, their entities and components, and the data needed to
 * load its resources. Made and destroyed by AssetLoader.
 */
class FilamentAsset {
public:
    using Entity = utils::Entity;
    using SceneMask = NodeManager::SceneMask;

    // One entity per glTF node, across all instances; neither the asset root nor instance roots.
    const Entity* getEntities() const noexcept;
    size_t getEntityCount() const noexcept;

    const Entity* getLightEntities() const noexcept;
    size_t getLightEntityCount() const noexcept;

    const Entity* getRenderableEntities() const noexcept;
    size_t getRenderableEntityCount() const noexcept;

    const Entity* getCameraEntities() const noexcept;
    size_t getCameraEntityCount() const noexcept;

    // The parent of every instance root.
    Entity getRoot() const noexcept;

    // Hands renderables over to the caller one by one; with a null array, the count available.
    Entity popRenderable() noexcept;
    size_t popRenderables(Entity* entities, size_t count) noexcept;

    // External URIs of buffers and images (not data: URIs); emptied by releaseSourceData.
    const char* const* getResourceUris() const noexcept;
    size_t getResourceUriCount() const noexcept;

    // From the POSITION accessors' min/max, placed by the node transforms of one instance.
    Aabb getBoundingBox() const noexcept;

    const char* getName(Entity entity) const noexcept;
    Entity getFirstEntityByName(const char* name) noexcept;
    size_t getEntitiesByName(const char* name, Entity* entities, size_t maxCount) const noexcept;
    size_t getEntitiesByPrefix(const char* prefix, Entity* entities, size_t maxCount) const noexcept;

    // JSON text of the node's extras; a null entity gives the asset's extras. Null when absent.
    const char* getExtras(Entity entity = {}) const noexcept;

    // Null / 0 until resources are loaded.
    const char* getMorphTargetNameAt(Entity entity, size_t targetIndex) const noexcept;
    size_t getMorphTargetCountAt(Entity entity) const noexcept;

    Entity getWireframe() noexcept;
    Engine* getEngine() const noexcept;

    // Frees the parsed document and the URI list; afterwards no instance can be added.
    void releaseSourceData() noexcept;
    const void* getSourceAsset() noexcept;

    size_t getSceneCount() const noexcept;
    const char* getSceneName(size_t sceneIndex) const noexcept;
    void addEntitiesToScene(Scene& targetScene, const Entity* entities, size_t count,
            SceneMask sceneFilter) const;

    // Afterwards destroyAsset leaves the engine components (renderables, lights, ...) alone.
    void detachFilamentComponents() noexcept;
    bool areFilamentComponentsDetached() const noexcept;

    FilamentInstance* getInstance() noexcept {
        return getAssetInstanceCount() > 0 ? getAssetInstances()[0] : nullptr;
    }
    FilamentInstance** getAssetInstances() noexcept;
    size_t getAssetInstanceCount() const noexcept;

protected:
    FilamentAsset() noexcept = default;
    ~FilamentAsset() = default;

public:
    FilamentAsset(FilamentAsset const&) = delete;
    FilamentAsset& operator=(FilamentAsset const&) = delete;
};

} // namespace filament::gltfio

#endif // GLTFIO_FILAMENTASSET_H
