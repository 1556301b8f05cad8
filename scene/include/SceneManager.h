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

// Loads glTF models into a host's scene and addresses them by entity id. The host keeps the
// wrapper, the engine and the scene alive for the scene manager's whole life.
//
// Ids. An asset id is what a load returns (the id of the asset's root). An instance id is the id
// of one GLB instance's root, as getInstances writes it; loadGltf's one instance has none of its
// own and is reached through its asset id. The calls below say which ids they take:
// - instance ids: only an id recorded as an instance; an asset id is a miss.
// - asset ids: only an id recorded as an asset; an instance id is a miss.
// - either: the instance recorded under the id, else the first instance of the asset recorded
//   under it (resolveInstance). An asset id logs "Failed to find FilamentInstance for entity %d"
//   first; an id that is neither logs that line and "Failed to find FilamentAsset for entity %d",
//   and the call gives its neutral result (false, 0, null, an empty list) and changes nothing.
// - any entity: the id is taken as the entity it names; no map is looked at.
// Every line is written to standard output with a newline (the engine layer writes its own
// diagnostics to standard error). A null text prints as "(null)" in a line's %s.
//
// Locking. `mutex` is held for the whole body of exactly these calls: createInstance, remove,
// findChildEntityByName, setScale, setPosition, setRotation, queuePositionUpdate,
// queueRotationUpdate, updateTransforms, setBoneTransform, setMorphAnimationBuffer, resetBones,
// addBoneAnimation, playAnimation, stopAnimation, updateAnimations, addCollisionComponent. None of
// them calls another, so they may run on several threads at once. Every other call takes no lock
// (the loads and destroyAll among them) and must not overlap any other call on the same scene
// manager from another thread. The mutex is not recursive: a collision callback made from
// updateTransforms must not make a locked call.
//
// Frames. Each frame the host calls updateAnimations and updateTransforms, in the order it
// chooses, before it renders; nothing else advances animations or applies queued transforms.
class SceneManager {
public:
    // A null archive path selects the ubershader archive built into the program; otherwise the
    // archive is read through the wrapper. Logs "Created ubershader provider.". An archive that
    // cannot be read (logged "Failed to load ubershader material. This is fatal.") or does not
    // decode ends the construction with the engine's utils::PostconditionPanic.
    SceneManager(const ResourceLoaderWrapper* loaderWrapper, filament::Engine* engine,
            filament::Scene* scene, const char* ubershaderArchivePath = nullptr);
    // Destroys every asset still loaded (destroyAll); logs nothing.
    ~SceneManager();

    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;
    SceneManager(SceneManager&&) = delete;
    SceneManager& operator=(SceneManager&&) = delete;

    // --- core, lookups ---
    // Takes every asset's entities and lights out of the scene and destroys the assets; every
    // asset and instance id is gone, and so is every animation component. Queued transforms and
    // collision boxes stay. Loads may follow.
    void destroyAll();
    // Asset ids only; null with "Failed to find FilamentAsset for entity %d".
    filament::gltfio::FilamentAsset* getAssetByEntityId(EntityId entityId);
    // Instance ids only; null with "Failed to find FilamentInstance for entity %d".
    filament::gltfio::FilamentInstance* getInstanceByEntityId(EntityId entityId);
    // Either (see Ids above): the instance, or null after both miss lines. What these three
    // lookups give belongs to the asset and lives until the asset is destroyed (remove of its
    // asset id, destroyAll, the destructor).
    filament::gltfio::FilamentInstance* resolveInstance(EntityId entityId);
    // Asset ids only: the number of the asset's instances, counting those removed by their own
    // id. -1 with "Failed to find FilamentAsset for entity %d" for any other id.
    int32_t getInstanceCount(EntityId entityId);
    // Asset ids only: writes getInstanceCount(entityId) instance ids, in the order the instances
    // were made; the caller provides the room. Any other id writes nothing, with the line above.
    void getInstances(EntityId entityId, EntityId* instanceIds);
    // The first of the instance's entities named `name`, else the null entity; a null name
    // matches nothing. Logs nothing.
    utils::Entity findEntityByName(const filament::gltfio::FilamentInstance* instance,
            const char* name);

    // --- loading ---
    // The three loads return the new asset's id, or 0, and leave nothing of a failed load behind.
    // Each file is read through the wrapper and handed back before the call returns.
    //
    // loadGlb logs "Loading GLB from buffer of length %d" (the size the load callback gave, also
    // after a failed read, which then gives 0 with no further line) and makes numInstances
    // instances (one for 1 or less), each with its instance id and an animation component. A file
    // that does not parse, or more instances than there can be entities, logs "Unknown error
    // loading GLB asset."; resources that do not load, "Unknown error loading glb asset".
    // loadGlbFromBuffer does the same from the host's bytes, read only during the call; a
    // null `data` gives 0 after the length line.
    EntityId loadGlb(const char* path, int32_t numInstances);
    EntityId loadGlbFromBuffer(const uint8_t* data, size_t length, int32_t numInstances);
    // One instance, reached through the asset id only; the model's lights are not added to the
    // scene. Each resource is read as relativeResourcePath + "/" + its URI and logged with
    // "Loading resource URI from relative path %s" (the URI); success logs "Finished loading glTF
    // from %s". A failed read of the file logs nothing of its own; "Unable to parse asset": the file
    // does not parse; "Unknown error loading glTF asset": its resources do not load. A null
    // relativeResourcePath gives 0 with "Unable to load glTF from %s: the resource path is null".
    // A URI that would leave that folder (absolute, with a scheme other than data:, or climbing
    // out with '..') fails the load before any resource is read, with "Refusing resource URI
    // outside the resource folder: %s".
    EntityId loadGltf(const char* uri, const char* relativeResourcePath);
    // Asset ids only; locks. Every loaded asset has released its source data, so the asset loader
    // makes no further instance and the result is 0. Any other id: 0 with "Couldn't find asset
    // under specified entity id.".
    EntityId createInstance(EntityId entityId);

    // --- removal ---
    // Locks. An instance id: that instance leaves the scene, its root entity is destroyed, and its
    // animation component and collision box are dropped; its asset still counts and lists it, and
    // an asset id whose first instance it was still resolves to it. An asset id (never taken for
    // its first instance): the asset and all its instances are destroyed; the boxes registered for
    // its instances stay, so remove those by instance id first. Any other id changes nothing and
    // logs "Unable to locate instance or asset for entity ID %d". Queued transforms stay queued.
    void remove(EntityId entityId);

    // --- visibility, material colour, queries ---
    // Either id; no lock. A null meshName takes all of the instance's entities out of the scene
    // (logs "Hiding all child entities") or puts them back ("Revealing all child entities"); a
    // name, only that entity (its children stay as they are). hide first logs "Hiding child entity
    // under name %s " (with the trailing blank). A name that no entity of the instance bears logs
    // "Failed to hide entity; specified mesh name does not exist under the target entity, or the
    // target entity itself is no longer valid." (reveal: "Failed to reveal entity; ...") and
    // gives false.
    bool hide(EntityId entityId, const char* meshName);
    bool reveal(EntityId entityId, const char* meshName);
    // Instance ids only (an asset id is a miss); locks. The first entity of the instance with that
    // name. The null entity with "Couldn't find asset under specified entity id." for any other id,
    // or with "Failed to find entity %s." when no entity bears the name.
    utils::Entity findChildEntityByName(EntityId entityId, const char* name);
    // Either id; no lock. Sets "baseColorFactor" of the named mesh's material `materialIndex` to
    // the sRGB colour (not premultiplied) and logs "Set baseColorFactor for entity %d to %f %f %f
    // %f" with the id as given. False with "Renderable not valid, was the entity id correct?" when
    // no entity bears the name or it has no renderable; false with "ERROR: material index must be
    // less than number of material instances" for an index out of range (negative included).
    bool setMaterialColor(EntityId entityId, const char* meshName, int32_t materialIndex,
            float r, float g, float b, float a);
    // Does nothing.
    void loadTexture(EntityId entityId, const char* resourcePath, int32_t renderableIndex);
    // Either id; no lock. The whole asset's cameras and lights, the same for every instance and
    // for the asset id: the array (null when there is none) and its count (the asset's own
    // size_t). The array is the asset's and lives until the asset is destroyed.
    const utils::Entity* getCameraEntities(EntityId entityId);
    size_t getCameraEntityCount(EntityId entityId);
    const utils::Entity* getLightEntities(EntityId entityId);
    size_t getLightEntityCount(EntityId entityId);
    // Any entity; no lock. Its name, or null with "Failed to find name instance for entity ID %d".
    // The text is the name manager's: the caller does not free it, and it lives until the entity's
    // asset is destroyed (remove of the asset id, destroyAll, the destructor).
    const char* getNameForEntity(EntityId entityId);
    // Either id; no lock. The number of the instance's entities (its root not among them), or of
    // those with a renderable. 0 when the id resolves to nothing.
    int32_t getEntityCount(EntityId entityId, bool renderableOnly);
    // Either id; no lock. The name of the entity at `index` of the instance's entities (with
    // renderableOnly, of its renderables), null without a line when that entity has no name. An
    // index out of range logs "ERROR: index %d greater than number of child entities." (with the
    // index, or -1 with renderableOnly) and gives null. The text lives as getNameForEntity's.
    const char* getEntityNameAt(EntityId entityId, int32_t index, bool renderableOnly);

    // --- immediate transforms, parenting ---
    // Any entity; locks. Each replaces one part of the entity's local transform and keeps the other
    // two: setScale a uniform scale, setPosition the translation (in the parent's frame),
    // setRotation the rotation, with the quaternion (x, y, z, w) used as given (not normalised)
    // and `ignored` never read. Id 0 logs "Failed to find entity under ID %d"; an entity without a
    // transform changes nothing, without a line.
    void setScale(EntityId entityId, float scale);
    void setPosition(EntityId entityId, float x, float y, float z);
    void setRotation(EntityId entityId, float ignored, float x, float y, float z, float w);
    // Any entities; no lock. Always logs "Parenting child %d to %d". The child keeps its local
    // transform, now relative to the parent; a parent without a transform (0 included) makes the
    // child a root.
    void setParent(EntityId childId, EntityId parentId);
    // Either id (an asset id fits its first instance only); no lock. Replaces the root's local
    // transform so that the instance's box, as computed at load, spans -1 to 1 on its longest axis,
    // centred on the origin. An id that resolves to nothing changes nothing. A box without extent
    // (a point, empty, or past the float range) leaves the transform as it is, with "Cannot fit
    // entity %d into the unit cube: its bounding box has no extent".
    void transformToUnitCube(EntityId entityId);

    // --- transform queue ---
    // Any id; lock. One entry per id until the next updateTransforms, each half holding its latest
    // call. A relative position is an offset in the entity's new rotated frame, an absolute one the
    // new translation; a relative rotation multiplies the current one (normalised), an absolute
    // one is used as given. `ignored` is never read.
    void queuePositionUpdate(EntityId entityId, float x, float y, float z, bool relative);
    void queueRotationUpdate(EntityId entityId, float ignored, float x, float y, float z, float w,
            bool relative);
    // Locks, callbacks included. Applies every queued entry to the local transform (the scale
    // stays) and empties the queue. The box of an instance id is tested at its new transform
    // against the registered boxes: every box hit has its callback called; one blocking contact
    // adds its face normal times the move's length to the move, more than one cancels the move
    // (the rotation stands). Any other id
    // logs "WARNING: SceneAsset not found for entity." and is moved without a test. A callback must
    // not make a locked call, nor remove or destroy the entity being moved or its asset.
    void updateTransforms();

    // --- collision boxes ---
    // Either id; locks. Registers (again) the instance's box as computed at load, under the
    // instance's root, with the callback (may be null) and the blocking flag. The box stays until
    // remove of that instance's id. An id that resolves to nothing registers nothing.
    void addCollisionComponent(EntityId entityId, CollisionCallback onCollision,
            bool blocksMovement);
    // Either id; no lock. Tests the instance where it stands against the other registered boxes
    // and calls the callbacks of those it touches, on this thread without the mutex.
    void testCollisions(EntityId entityId);

    // --- animation ---
    // An animation index must name one of the instance's animations (0 to the animator's count
    // - 1): any other index logs "ERROR: glTF animation index %d is out of range; the instance has
    // %zu animations.", changes nothing, and gives -1.0 from getAnimationDuration (playAnimation
    // refuses a negative index with a line of its own, below).
    //
    // Either id; no lock. Gives the instance a fresh animation component, dropping what it plays;
    // every load does this already.
    void addAnimatableComponent(EntityId entityId);
    // Locks. One pass over every animated instance against one reading of the steady clock: the
    // glTF animations with their cross-fades, bone matrices, morph-weight and bone animations.
    // Finished entries are dropped and leave their last pose.
    void updateAnimations();
    // Either id; locks. Starts the animation, which the updates then pose: beside the running
    // ones, or, with replaceActive, in their place with a cross-fade of `crossfade` seconds from
    // the one started last.
    // `reverse` is kept but every animation plays forwards. Nothing changes on these lines: "ERROR:
    // glTF animation index must be greater than zero." (a negative index, tested before the id);
    // "ERROR: specified entity is not animatable (has no animation component attached)."; "ERROR:
    // crossfade only supported when replaceActive is true." (crossfade > 0 without replaceActive).
    void playAnimation(EntityId entityId, int32_t animationIndex, bool loop, bool reverse,
            bool replaceActive, float crossfade);
    // Instance ids only; locks. Drops every running entry of that index; the pose stays. Any other
    // id: "Failed to find FilamentInstance for entity %d".
    void stopAnimation(EntityId entityId, int32_t animationIndex);
    // Instance ids only; no lock. Poses the instance at once at frame / 60 s (wrapped by the
    // animator) and updates its bone matrices; running entries pose it again at the next update.
    // Any other id: "Failed to find FilamentInstance for entity %d"; a negative frame: "ERROR:
    // animation frame %d must not be negative." and nothing posed.
    void setAnimationFrame(EntityId entityId, int32_t animationIndex, int32_t animationFrame);
    // Instance ids only; no lock. Seconds; -1.0 with "ERROR: asset not found for entity id." for
    // any other id.
    float getAnimationDuration(EntityId entityId, int32_t animationIndex);
    // Either id, looked up without the miss lines; no lock. The names in index order, owned by the
    // caller; an empty list with "Could not resolve entity ID %d to FilamentInstance or
    // FilamentAsset" when the id is neither.
    std::unique_ptr<std::vector<std::string>> getAnimationNames(EntityId entityId);

    // --- morph targets ---
    // Either id; no lock. Writes targets 0 to count - 1 of the named mesh at once (the engine
    // copies the weights). "Warning: failed to find entity %s" when no entity bears the name,
    // "Warning: failed to find renderable instance for entity %s" when it has no renderable; a
    // count above 256 or below 0 is the engine's utils::PreconditionPanic, which reaches the
    // caller.
    void setMorphTargetWeights(EntityId entityId, const char* meshName, const float* weights,
            int32_t count);
    // Either id; locks. Stores a frame-by-frame table (targetCount columns, frameTotal frames of
    // frameMs each; both arrays copied) for the update to play once; true when stored. False,
    // storing nothing, with "ERROR: failed to find entity %s" when no entity bears the name, with
    // playAnimation's "not animatable" line, or with a line for a frame length that is infinite or
    // NaN, or negative together with a negative frame total, for a negative targetCount, and for a
    // target index outside 0 to 255 (the engine's weight slots).
    bool setMorphAnimationBuffer(EntityId entityId, const char* meshName, const float* weights,
            const int32_t* targetIndices, int32_t targetCount, int32_t frameTotal, float frameMs);
    // Either id; no lock. The morph target names, in target order, of the asset's first entity
    // named meshName, owned by the caller; an empty list without a line when there is none.
    std::unique_ptr<std::vector<std::string>> getMorphTargetNames(EntityId entityId,
            const char* meshName);

    // --- bones ---
    // Each takes either id and locks. A model with more than one skin logs "WARNING - skin count
    // > 1 not currently implemented. This will probably not work" and the call goes on.
    //
    // Writes the named bone's skinning matrix of the named mesh at once, with `transform` placed
    // between the joint's world transform and its inverse bind matrix; true when written. It holds
    // until the next updateAnimations or setAnimationFrame computes the bones again. False with
    // "Failed to find entity %s." (no such mesh), "Invalid renderable" (it has none) or "Failed to
    // find bone %s" (no such joint or skin).
    bool setBoneTransform(EntityId entityId, const char* meshName, int32_t skinIndex,
            const char* boneName, filament::math::mat4f transform);
    // Queues an animation of a joint of skin 0 from the host's column-major matrices (copied) for
    // the update to play once; true when queued. False, storing nothing, with "Failed to find bone
    // %s", "Mesh target %s for bone animation could not be found", playAnimation's "not animatable"
    // line, or a line for a frame length that is infinite or NaN, or negative together with a
    // negative frame total.
    bool addBoneAnimation(EntityId entityId, const float* frames, int32_t frameTotal,
            const char* boneName, const char* const* meshNames, int32_t meshCount, float frameMs,
            bool framesInModelSpace);
    // Puts the joints back to the rest pose taken when the animation component was added, and
    // every bone matrix to the identity; running animations stay. An instance without an animation component logs playAnimation's "not
    // animatable" line and changes nothing.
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
