#ifndef GLTFIO_NODEMANAGER_H
#define GLTFIO_NODEMANAGER_H

#include <utils/Entity.h>

#include <bitset>
#include <cstddef>
#include <cstdint>

namespace filament::gltfio {

/**
 * Which glTF scenes each node entity belongs to. A node may appear in up to MAX_SCENE_COUNT
 * scenes; scenes past that are not tracked.
 */
class NodeManager {
public:
    static constexpr size_t MAX_SCENE_COUNT = 32;
    using SceneMask = std::bitset<MAX_SCENE_COUNT>;

    NodeManager();
    ~NodeManager();
    NodeManager(NodeManager const&) = delete;
    NodeManager& operator=(NodeManager const&) = delete;

    bool hasComponent(utils::Entity e) const noexcept;

    // The scenes the node entity belongs to; empty for an entity the loader did not make.
    SceneMask getSceneMembership(utils::Entity e) const noexcept;

    // Kept up to date by the asset loader.
    void setSceneMembership(utils::Entity e, SceneMask scenes);
    void removeComponent(utils::Entity e) noexcept;

private:
    struct Impl;
    Impl* mImpl;
};

} // namespace filament::gltfio

#endif // GLTFIO_NODEMANAGER_H
