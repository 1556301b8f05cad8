#ifndef GLTFIO_ASSETLOADER_H
#define GLTFIO_ASSETLOADER_H

#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <gltfio/NodeManager.h>

#include <cstddef>
#include <cstdint>

namespace utils {
class EntityManager;
class NameComponentManager;
}

namespace filament {
class Engine;
class Material;
}

namespace filament::gltfio {

class MaterialProvider;

struct AssetConfiguration {
    Engine* engine;
    MaterialProvider* materials;
    // When set, node names are written into it.
    utils::NameComponentManager* names = nullptr;
    // Null means the process-wide manager.
    utils::EntityManager* entities = nullptr;
    // Name given to nodes without one; null leaves them unnamed.
    char* defaultNodeName = nullptr;
};

/**
 * Turns glTF bytes (GLB or JSON) into assets with entities and components. Which nodes are
 * instantiated: the default scene's, else scene 0's; a file without scenes instantiates every
 * node that has no parent.
 */
class AssetLoader {
public:
    static AssetLoader* create(const AssetConfiguration& config);
    // Leaves assets and the provider's materials alone.
    static void destroy(AssetLoader** loader);

    // Null on failure, with a message on standard error.
    FilamentAsset* createAsset(const uint8_t* bytes, uint32_t nbytes);
    FilamentAsset* createInstancedAsset(const uint8_t* bytes, uint32_t numBytes,
            FilamentInstance** instances, size_t numInstances);
    FilamentInstance* createInstance(FilamentAsset* asset);

    void enableDiagnostics(bool enable = true);

    // Destroys the asset, its instances, every entity and component it made. Null is ignored.
    void destroyAsset(const FilamentAsset* asset);

    const Material* const* getMaterials() const noexcept;
    size_t getMaterialsCount() const noexcept;

    utils::NameComponentManager* getNames() const noexcept;
    NodeManager& getNodeManager() noexcept;
    MaterialProvider& getMaterialProvider() noexcept;

protected:
    AssetLoader() noexcept = default;
    ~AssetLoader() = default;

public:
    AssetLoader(AssetLoader const&) = delete;
    AssetLoader& operator=(AssetLoader const&) = delete;
};

} // namespace filament::gltfio

#endif // GLTFIO_ASSETLOADER_H
