// The state behind a FilamentInstance: one copy of the asset's node hierarchy.
#pragma once

#include <gltfio/FilamentInstance.h>

#include "gltf/animation/AnimationData.h"

#include <filament/Box.h>
#include <utils/Entity.h>

#include <math/mat4.h>

#include <memory>
#include <string>
#include <vector>

namespace filament::gltfio {

class FFilamentAsset;

class FFilamentInstance : public FilamentInstance {
public:
    FFilamentInstance(FFilamentAsset* asset, utils::Entity root) noexcept
            : mAsset(asset), mRoot(root) {}
    ~FFilamentInstance();

    FFilamentAsset* mAsset;
    utils::Entity mRoot;
    std::vector<utils::Entity> mEntities;       // node entities, depth-first from the scene roots
    std::vector<utils::Entity> mNodeEntities;   // by glTF node index; null when not instantiated
    std::vector<SkinBinding> mSkins;              // joints null for nodes outside the scene
    std::vector<MaterialInstance*> mMaterialInstances;
    Animator* mAnimator = nullptr;
    Aabb mBoundingBox;
};

inline FFilamentInstance* downcast(FilamentInstance* p) noexcept {
    return static_cast<FFilamentInstance*>(p);
}
inline const FFilamentInstance* downcast(const FilamentInstance* p) noexcept {
    return static_cast<const FFilamentInstance*>(p);
}

} // namespace filament::gltfio
