/*
 * Opens the fields of one scene manager to tests through a thin view that holds only a reference,
 * so the manager must outlive it.
 */
#pragma once

#include "SceneManager.h"

namespace velkari {

// Tests read the scene manager's fields directly.
struct SceneManagerTestAccess {
    explicit SceneManagerTestAccess(SceneManager& manager) noexcept : m(manager) {}

    filament::gltfio::AssetLoader* assetLoader() const { return m.assetLoader; }
    filament::gltfio::MaterialProvider* materialProvider() const { return m.materialProvider; }
    filament::gltfio::ResourceLoader* resourceLoader() const { return m.resourceLoader; }
    filament::gltfio::TextureProvider* stbProvider() const { return m.stbProvider; }
    filament::gltfio::TextureProvider* ktx2Provider() const { return m.ktx2Provider; }
    // No accessor here locks this mutex; a caller that needs the lock takes it itself.
    std::mutex& mutex() const { return m.mutex; }
    utils::NameComponentManager* nameManager() const { return m.nameManager; }
    // The maps come back by reference, so an entry a test inserts lands in the manager itself.
    auto& instancesById() const { return m.instancesById; }
    auto& assetsById() const { return m.assetsById; }
    auto& pendingTransforms() const { return m.pendingTransforms; }
    // Dereferences the manager's pointer, which must not be null.
    AnimationComponentManager& animationManager() const { return *m.animationManager; }
    CollisionComponentManager& collisionManager() const { return *m.collisionManager; }

    SceneManager& m;
};

} // namespace velkari
