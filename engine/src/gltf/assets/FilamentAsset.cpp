/*
 * Answers the public FilamentAsset queries from the state in FFilamentAsset, which each method
 * reaches by downcasting itself. List getters return a pointer into the asset's own vectors, or
 * null when the list is empty, so a result holds only until that vector changes. Questions about
 * one entity go through nodeOf, which turns the entity into a node index for the per-node and
 * per-mesh tables. Morph queries need loaded resources, while names, extras and scene names still
 * work after releaseSourceData.
 */
#include "gltf/assets/FFilamentAsset.h"
#include "gltf/assets/FAssetLoader.h"

#include <filament/Engine.h>
#include <filament/Scene.h>
#include <filament/TransformManager.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <cstring>
#include <unordered_set>

namespace filament::gltfio {

using utils::Entity;

// Null means the entity isn't a node of this asset, and callers turn that into their own empty
// answer. The pointer refers to the map's entry, so it must not be kept past the entry's removal.
const FFilamentAsset::NodeRef* FFilamentAsset::nodeOf(Entity e) const noexcept {
    auto it = mNodeOf.find(e.getId());
    return it == mNodeOf.end() ? nullptr : &it->second;
}

void FFilamentAsset::rebuildResourceUris() {
    mResourceUris.clear();
    mResourceUriPointers.clear();
    if (!mDocument) return;
    std::unordered_set<std::string> seen;
    auto add = [&](const std::string& uri) {
        if (uri.empty() || !seen.insert(uri).second) return;
        mResourceUris.push_back(uri);
    };
    for (const doc::Buffer& b : mDocument->buffers) {
        // Data URIs and the GLB's BIN chunk carry their bytes with them, so there is nothing to
        // fetch.
        if (!b.isDataUri && !b.isGlbBin) add(b.uri);
    }
    for (const doc::Image& image : mDocument->images) {
        // An image that names a buffer view takes its bytes from that buffer, which is already
        // listed if it is external.
        if (!image.isDataUri && image.bufferView == doc::kNone) add(image.uri);
    }
    // Done only after the last push_back: growth of mResourceUris moves its strings, and a short
    // string's characters move with it, which would leave earlier pointers dangling.
    for (const std::string& uri : mResourceUris) mResourceUriPointers.push_back(uri.c_str());
}

// ------------------------------------------------------------------------------------------------

const Entity* FilamentAsset::getEntities() const noexcept {
    const auto& v = downcast(this)->mEntities;
    return v.empty() ? nullptr : v.data();
}
size_t FilamentAsset::getEntityCount() const noexcept { return downcast(this)->mEntities.size(); }

const Entity* FilamentAsset::getLightEntities() const noexcept {
    const auto& v = downcast(this)->mLightEntities;
    return v.empty() ? nullptr : v.data();
}
size_t FilamentAsset::getLightEntityCount() const noexcept {
    return downcast(this)->mLightEntities.size();
}

const Entity* FilamentAsset::getRenderableEntities() const noexcept {
    const auto& v = downcast(this)->mRenderableEntities;
    return v.empty() ? nullptr : v.data();
}
size_t FilamentAsset::getRenderableEntityCount() const noexcept {
    return downcast(this)->mRenderableEntities.size();
}

const Entity* FilamentAsset::getCameraEntities() const noexcept {
    const auto& v = downcast(this)->mCameraEntities;
    return v.empty() ? nullptr : v.data();
}
size_t FilamentAsset::getCameraEntityCount() const noexcept {
    return downcast(this)->mCameraEntities.size();
}

Entity FilamentAsset::getRoot() const noexcept { return downcast(this)->mRoot; }

// Advances a cursor and leaves mRenderableEntities as it is, so getRenderableEntities still shows
// the entities popped. Renderables appended later can still be popped. A null entity means none
// are left for now.
Entity FilamentAsset::popRenderable() noexcept {
    FFilamentAsset* self = downcast(this);
    if (self->mPopIndex >= self->mRenderableEntities.size()) return {};
    return self->mRenderableEntities[self->mPopIndex++];
}

size_t FilamentAsset::popRenderables(Entity* entities, size_t count) noexcept {
    FFilamentAsset* self = downcast(this);
    // The cursor is shared with popRenderable, so entities taken there aren't handed out again.
    // With five renderables, two of them popped, available is 3; a count of 10 then writes three
    // and returns 3.
    const size_t available = self->mRenderableEntities.size() - self->mPopIndex;
    // A null array asks how many remain and doesn't move the cursor.
    if (!entities) return available;
    const size_t n = count < available ? count : available;
    for (size_t i = 0; i < n; ++i) entities[i] = self->mRenderableEntities[self->mPopIndex++];
    return n;
}

const char* const* FilamentAsset::getResourceUris() const noexcept {
    const auto& v = downcast(this)->mResourceUriPointers;
    return v.empty() ? nullptr : v.data();
}
size_t FilamentAsset::getResourceUriCount() const noexcept {
    return downcast(this)->mResourceUriPointers.size();
}

Aabb FilamentAsset::getBoundingBox() const noexcept { return downcast(this)->mBoundingBox; }

// Names live in the loader's name manager, not in the asset, and a loader may have none. Null
// covers that case as well as a null entity and an entity without a name component.
const char* FilamentAsset::getName(Entity entity) const noexcept {
    utils::NameComponentManager* names = downcast(this)->mLoader->mNames;
    if (!names || entity.isNull()) return nullptr;
    auto instance = names->getInstance(entity);
    if (!instance) return nullptr;
    return names->getName(instance);
}

Entity FilamentAsset::getFirstEntityByName(const char* name) noexcept {
    if (!name) return {};
    for (Entity e : downcast(this)->mEntities) {
        const char* n = getName(e);
        // getName returns null for unnamed entities, and strcmp must not be given null.
        if (n && std::strcmp(n, name) == 0) return e;
    }
    return {};
}

// With a null array maxCount is ignored and the full number of matches returned, so a caller can
// size its array by a first call.
size_t FilamentAsset::getEntitiesByName(const char* name, Entity* entities,
        size_t maxCount) const noexcept {
    if (!name) return 0;
    size_t found = 0;
    for (Entity e : downcast(this)->mEntities) {
        const char* n = getName(e);
        if (!n || std::strcmp(n, name) != 0) continue;
        if (entities) {
            // Tested before the write, so the array is never overrun: three matches with a
            // maxCount of 2 write two and return 2.
            if (found == maxCount) break;
            entities[found] = e;
        }
        ++found;
    }
    return found;
}

// Unlike getEntitiesByName, maxCount also limits the result when the array is null, so the return
// value is at most maxCount in both cases.
size_t FilamentAsset::getEntitiesByPrefix(const char* prefix, Entity* entities,
        size_t maxCount) const noexcept {
    if (!prefix || maxCount == 0) return 0;
    const size_t length = std::strlen(prefix);
    size_t found = 0;
    for (Entity e : downcast(this)->mEntities) {
        if (found == maxCount) break;
        const char* n = getName(e);
        if (!n || std::strncmp(n, prefix, length) != 0) continue;
        if (entities) entities[found] = e;
        ++found;
    }
    return found;
}

const char* FilamentAsset::getExtras(Entity entity) const noexcept {
    const FFilamentAsset* self = downcast(this);
    // The null entity stands for the asset itself and yields the extras of the whole file.
    if (entity.isNull()) return self->mExtras.empty() ? nullptr : self->mExtras.c_str();
    const FFilamentAsset::NodeRef* ref = self->nodeOf(entity);
    if (!ref) return nullptr;
    const std::string& extras = self->mNodeExtras[ref->node];
    return extras.empty() ? nullptr : extras.c_str();
}

const char* FilamentAsset::getMorphTargetNameAt(Entity entity, size_t targetIndex) const noexcept {
    const FFilamentAsset* self = downcast(this);
    // mMeshes is filled by loading, so the mesh index below must not be used before then.
    if (!self->mResourcesLoaded) return nullptr;
    const FFilamentAsset::NodeRef* ref = self->nodeOf(entity);
    if (!ref || self->mNodeMesh[ref->node] == doc::kNone) return nullptr;
    const LoadedMesh& mesh = self->mMeshes[self->mNodeMesh[ref->node]];
    if (targetIndex >= mesh.targetCount) return nullptr;
    // Unnamed targets read as the empty text, so every index below the count has a name.
    if (targetIndex >= mesh.targetNames.size()) return "";
    return mesh.targetNames[targetIndex].c_str();
}

// Has the same guards as getMorphTargetNameAt, so an index below this count gets a non-null name
// there.
size_t FilamentAsset::getMorphTargetCountAt(Entity entity) const noexcept {
    const FFilamentAsset* self = downcast(this);
    if (!self->mResourcesLoaded) return 0;
    const FFilamentAsset::NodeRef* ref = self->nodeOf(entity);
    if (!ref || self->mNodeMesh[ref->node] == doc::kNone) return 0;
    return self->mMeshes[self->mNodeMesh[ref->node]].targetCount;
}

Entity FilamentAsset::getWireframe() noexcept { return {}; }

Engine* FilamentAsset::getEngine() const noexcept { return downcast(this)->mEngine; }

// Drops only the asset's share of the file's bytes; buffers that refer to them keep them alive.
// Afterwards getSourceAsset returns null, the URI list is empty, and recomputeBoundingBoxes fails
// its precondition.
void FilamentAsset::releaseSourceData() noexcept {
    FFilamentAsset* self = downcast(this);
    self->mSourceReleased = true;
    self->mDocument.reset();
    self->mSourceBytes.reset();
    self->mResourceUris.clear();
    self->mResourceUriPointers.clear();
}

const void* FilamentAsset::getSourceAsset() noexcept { return downcast(this)->mDocument.get(); }

size_t FilamentAsset::getSceneCount() const noexcept { return downcast(this)->mSceneNames.size(); }

const char* FilamentAsset::getSceneName(size_t sceneIndex) const noexcept {
    const auto& names = downcast(this)->mSceneNames;
    // An unnamed scene and an index out of range both give null, so use getSceneCount to tell them
    // apart.
    if (sceneIndex >= names.size() || names[sceneIndex].empty()) return nullptr;
    return names[sceneIndex].c_str();
}

void FilamentAsset::addEntitiesToScene(Scene& targetScene, const Entity* entities, size_t count,
        SceneMask sceneFilter) const {
    const NodeManager& nodes = downcast(this)->mLoader->mNodeManager;
    for (size_t i = 0; i < count; ++i) {
        // One scene in common with the filter is enough: an entity in scenes 0 and 2 passes a
        // filter for 2 alone. An entity in no scene is never added, whatever the filter.
        if ((nodes.getSceneMembership(entities[i]) & sceneFilter).any()) {
            targetScene.addEntity(entities[i]);
        }
    }
}

// Destroys nothing itself. The flag takes effect in the asset's destructor, which then leaves the
// engine objects alone.
void FilamentAsset::detachFilamentComponents() noexcept { downcast(this)->mDetached = true; }

bool FilamentAsset::areFilamentComponentsDetached() const noexcept {
    return downcast(this)->mDetached;
}

FilamentInstance** FilamentAsset::getAssetInstances() noexcept {
    auto& v = downcast(this)->mInstances;
    return v.empty() ? nullptr : v.data();
}

size_t FilamentAsset::getAssetInstanceCount() const noexcept {
    return downcast(this)->mInstances.size();
}

} // namespace filament::gltfio
