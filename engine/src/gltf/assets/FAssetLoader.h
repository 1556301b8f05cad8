// The state behind an AssetLoader: the configuration every asset is built with.
#pragma once

#include <gltfio/AssetLoader.h>

#include <string>

namespace filament::gltfio {

class FFilamentAsset;
class FFilamentInstance;
namespace doc {
struct Document;
}

class FAssetLoader : public AssetLoader {
public:
    explicit FAssetLoader(const AssetConfiguration& config) noexcept;

    Engine* mEngine;
    MaterialProvider* mMaterials;
    utils::NameComponentManager* mNames;
    utils::EntityManager* mEntityManager;
    bool mHasDefaultNodeName = false;
    std::string mDefaultNodeName;
    NodeManager mNodeManager;
    bool mDiagnostics = false;

    FFilamentAsset* createAssetImpl(const uint8_t* bytes, uint32_t nbytes,
            FilamentInstance** instances, size_t numInstances);
    // Whether the entity manager has room for the asset and `numInstances` instances of it.
    bool entitiesFit(const doc::Document& d, size_t numInstances, std::string& error) const;
    // Entities and engine components of one instance, from the asset's document. Null with a
    // message in `error` when the entity manager runs out of entities; nothing is left behind.
    FFilamentInstance* instantiate(FFilamentAsset* asset, std::string& error);
    void destroyInstanceEntities(FFilamentAsset* asset, FFilamentInstance* instance);
    // Undoes a half-made instance that is not yet in the asset's instance list.
    void discardInstance(FFilamentAsset* asset, FFilamentInstance* instance);
};

inline FAssetLoader* downcast(AssetLoader* p) noexcept { return static_cast<FAssetLoader*>(p); }
inline const FAssetLoader* downcast(const AssetLoader* p) noexcept {
    return static_cast<const FAssetLoader*>(p);
}

} // namespace filament::gltfio
