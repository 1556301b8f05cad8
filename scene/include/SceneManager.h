#pragma once

#include "CollisionComponentManager.h"
#include "EntityId.h"
#include "PendingTransform.h"
#include "ResourceBuffer.h"
#include "ResourceLoaderWrapper.h"

#include <math/mat4.h>
#include <tsl/robin_map.h>
#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace filament {
class Engine;
class Scene;
namespace gltfio {
class AssetLoader;
class FilamentAsset;
class FilamentInstance;
class MaterialProvider;
class ResourceLoader;
class TextureProvider;
} // namespace gltfio
} // namespace filament

namespace utils {
class NameComponentManager;
}

namespace velkari {

class AnimationComponentManager;

// Loads glTF models into a host's scene and addresses them by entity id: assets by the id of the
// asset's root, GLB instances by the id of their own root. The host keeps the wrapper, the engine
// and the scene alive for the scene manager's whole life.
//
// `mutex` is held for the whole body of exactly these calls: createInstance, remove,
// findChildEntityByName, setScale, setPosition, setRotation, queuePositionUpdate,
// queueRotationUpdate, updateTransforms, setBoneTransform, setMorphAnimationBuffer, resetBones,
// addBoneAnimation, playAnimation, stopAnimation, updateAnimations, addCollisionComponent. None of
// them calls another; every other call takes no lock.
class SceneManager {
public:
    // A null archive path selects the ubershader archive built into the program.
    SceneManager(const ResourceLoaderWrapper* loaderWrapper, filament::Engine* engine,
            filament::Scene* scene, const char* ubershaderArchivePath = nullptr);
    ~SceneManager();

    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;
    SceneManager(SceneManager&&) = delete;
    SceneManager& operator=(SceneManager&&) = delete;

    // --- core, lookups ---
    void destroyAll();
    filament::gltfio::FilamentAsset* getAssetByEntityId(EntityId entityId);
    filament::gltfio::FilamentInstance* getInstanceByEntityId(EntityId entityId);
    // The instance recorded under the id, else the first instance of the asset recorded under it;
    // each map that misses logs its line. Takes no lock.
    filament::gltfio::FilamentInstance* resolveInstance(EntityId entityId);
    int32_t getInstanceCount(EntityId entityId);
    // Writes getInstanceCount(entityId) ids; the caller provides the room.
    void getInstances(EntityId entityId, EntityId* instanceIds);
    utils::Entity findEntityByName(const filament::gltfio::FilamentInstance* instance,
            const char* name);

    // --- loading ---
    EntityId loadGlb(const char* path, int32_t numInstances);
    EntityId loadGlbFromBuffer(const uint8_t* data, size_t length, int32_t numInstances);
    // Each resource URI is joined to relativeResourcePath (not null); a URI that would leave that
    // folder (absolute, with a scheme other than data:, or climbing out with '..') fails the load
    // before any resource is read.
    EntityId loadGltf(const char* uri, const char* relativeResourcePath);
    EntityId createInstance(EntityId entityId);

    // --- removal ---
    void remove(EntityId entityId);

    // --- visibility, material colour, queries ---
    // The camera and light counts pass on the asset's own count (size_t). A null text in a line
    // such as "Failed to find entity %s." prints as "(null)".
    bool hide(EntityId entityId, const char* meshName);
    bool reveal(EntityId entityId, const char* meshName);
    utils::Entity findChildEntityByName(EntityId entityId, const char* name);
    bool setMaterialColor(EntityId entityId, const char* meshName, int32_t materialIndex,
            float r, float g, float b, float a);
    void loadTexture(EntityId entityId, const char* resourcePath, int32_t renderableIndex);
    const utils::Entity* getCameraEntities(EntityId entityId);
    size_t getCameraEntityCount(EntityId entityId);
    const utils::Entity* getLightEntities(EntityId entityId);
    size_t getLightEntityCount(EntityId entityId);
    const char* getNameForEntity(EntityId entityId);
    int32_t getEntityCount(EntityId entityId, bool renderableOnly);
    const char* getEntityNameAt(EntityId entityId, int32_t index, bool renderableOnly);

    // --- immediate transforms, parenting ---
    void setScale(EntityId entityId, float scale);
    void setPosition(EntityId entityId, float x, float y, float z);
    void setRotation(EntityId entityId, float ignored, float x, float y, float z, float w);
    void setParent(EntityId childId, EntityId parentId);
    // A bounding box without extent (a point, empty, or past the float range) leaves the root's
    // transform as it is, with a line.
    void transformToUnitCube(EntityId entityId);

    // --- transform queue ---
    void queuePositionUpdate(EntityId entityId, float x, float y, float z, bool relative);
    void queueRotationUpdate(EntityId entityId, float ignored, float x, float y, float z, float w,
            bool relative);
    void updateTransforms();

    // --- collision boxes ---
    void addCollisionComponent(EntityId entityId, CollisionCallback onCollision,
            bool blocksMovement);
    void testCollisions(EntityId entityId);

    // --- animation ---
    // An animation index must name one of the instance's animations (0 to the animator's count
    // - 1): any other index is logged, changes nothing, and gives -1.0 from getAnimationDuration.
    // setAnimationFrame counts the host's frames at 60 per second (time = frame / 60 s, wrapped
    // by the animator); a negative frame is logged and poses nothing.
    void addAnimatableComponent(EntityId entityId);
    void updateAnimations();
    void playAnimation(EntityId entityId, int32_t animationIndex, bool loop, bool reverse,
            bool replaceActive, float crossfade);
    void stopAnimation(EntityId entityId, int32_t animationIndex);
    void setAnimationFrame(EntityId entityId, int32_t animationIndex, int32_t animationFrame);
    float getAnimationDuration(EntityId entityId, int32_t animationIndex);
    std::unique_ptr<std::vector<std::string>> getAnimationNames(EntityId entityId);

    // --- morph targets ---
    // setMorphTargetWeights writes targets 0 to count - 1 at once; a count above 256 or below 0
    // is the engine's precondition failure, which reaches the caller.
    // setMorphAnimationBuffer refuses, with a line and false, storing nothing: a frame length that
    // is infinite or NaN, or negative together with a negative frame total; a negative
    // targetCount; a target index outside 0 to 255 (the engine's weight slots); and an instance
    // without an animation component, with playAnimation's "not animatable" line.
    void setMorphTargetWeights(EntityId entityId, const char* meshName, const float* weights,
            int32_t count);
    bool setMorphAnimationBuffer(EntityId entityId, const char* meshName, const float* weights,
            const int32_t* targetIndices, int32_t targetCount, int32_t frameTotal, float frameMs);
    std::unique_ptr<std::vector<std::string>> getMorphTargetNames(EntityId entityId,
            const char* meshName);

    // --- bones ---
    // addBoneAnimation refuses, with a line and false, storing nothing: a frame length that is
    // infinite or NaN, or negative together with a negative frame total; and an instance without
    // an animation component, with playAnimation's "not animatable" line. resetBones logs that
    // same line for such an instance and changes nothing.
    bool setBoneTransform(EntityId entityId, const char* meshName, int32_t skinIndex,
            const char* boneName, filament::math::mat4f transform);
    bool addBoneAnimation(EntityId entityId, const float* frames, int32_t frameTotal,
            const char* boneName, const char* const* meshNames, int32_t meshCount, float frameMs,
            bool framesInModelSpace);
    void resetBones(EntityId entityId);

private:
    friend struct SceneManagerTestAccess; // tests read the fields directly

    filament::gltfio::AssetLoader* assetLoader = nullptr;
    const ResourceLoaderWrapper* const loaderWrapper;
    filament::Engine* const engine;
    filament::Scene* const scene;
    filament::gltfio::MaterialProvider* materialProvider = nullptr;
    filament::gltfio::ResourceLoader* resourceLoader = nullptr;
    filament::gltfio::TextureProvider* stbProvider = nullptr;
    filament::gltfio::TextureProvider* ktx2Provider = nullptr;
    std::mutex mutex;
    utils::NameComponentManager* nameManager = nullptr;
    tsl::robin_map<EntityId, filament::gltfio::FilamentInstance*> instancesById;
    tsl::robin_map<EntityId, filament::gltfio::FilamentAsset*> assetsById;
    tsl::robin_map<EntityId, PendingTransform> pendingTransforms;
    AnimationComponentManager* animationManager = nullptr;
    CollisionComponentManager* collisionManager = nullptr;
};

} // namespace velkari
