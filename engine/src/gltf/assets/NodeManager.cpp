/*
 * Keeps one scene mask per entity in a hash map keyed by entity id; an entity without an entry
 * reads as a default mask.
 */
#include <gltfio/NodeManager.h>

#include <unordered_map>

namespace filament::gltfio {

struct NodeManager::Impl {
    std::unordered_map<uint32_t, SceneMask> membership;   // by entity id
};

NodeManager::NodeManager() : mImpl(new Impl) {}

NodeManager::~NodeManager() { delete mImpl; }

bool NodeManager::hasComponent(utils::Entity e) const noexcept {
    return mImpl->membership.count(e.getId()) != 0;
}

NodeManager::SceneMask NodeManager::getSceneMembership(utils::Entity e) const noexcept {
    auto it = mImpl->membership.find(e.getId());
    return it == mImpl->membership.end() ? SceneMask() : it->second;
}

// Creates the entry when there is none, so hasComponent turns true even for an empty mask.
void NodeManager::setSceneMembership(utils::Entity e, SceneMask scenes) {
    mImpl->membership[e.getId()] = scenes;
}

void NodeManager::removeComponent(utils::Entity e) noexcept { mImpl->membership.erase(e.getId()); }

} // namespace filament::gltfio
