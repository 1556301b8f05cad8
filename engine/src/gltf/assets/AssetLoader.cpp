/*
 * Turns glTF bytes into an asset and its instances. createAssetImpl parses the document, checks
 * that the entities fit, fills the asset's tables and creates its root; instantiate then walks the
 * scene nodes and makes an entity with transform, name, camera and light for each one it reaches.
 * createInstance runs the same walk later, so it depends on the document still being held by the
 * asset. The entity lists of the asset cover all its instances, while each instance keeps its own
 * list, which teardown and rollback go by. Errors are passed up as strings and printed to stderr
 * by the outer functions, which return null.
 */
#include "gltf/assets/FAssetLoader.h"
#include "gltf/assets/FFilamentAsset.h"
#include "gltf/assets/FFilamentInstance.h"
#include "gltf/assets/AssetBounds.h"

#include <gltfio/MaterialProvider.h>

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/LightManager.h>
#include <filament/TransformManager.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace filament::gltfio {

using utils::Entity;

namespace {

// What a node is called: its own name, else that of what it carries, else the default.
const char* nodeName(const doc::Document& d, const doc::Node& node, const FAssetLoader& loader) {
    // The pointer returned refers to a string inside the document or the loader and lives no
    // longer than that. An empty name counts as missing, so the search goes on to the next
    // candidate.
    if (!node.name.empty()) return node.name.c_str();
    if (node.mesh != doc::kNone && !d.meshes[node.mesh].name.empty()) {
        return d.meshes[node.mesh].name.c_str();
    }
    if (node.light != doc::kNone && !d.lights[node.light].name.empty()) {
        return d.lights[node.light].name.c_str();
    }
    if (node.camera != doc::kNone && !d.cameras[node.camera].name.empty()) {
        return d.cameras[node.camera].name.c_str();
    }
    return loader.mHasDefaultNodeName ? loader.mDefaultNodeName.c_str() : nullptr;
}

// Projections the engine refuses (zero extents, far not past near) are replaced by usable ones:
// the file still loads, with a camera that can render.
void createCamera(Engine& engine, Entity e, const doc::Camera& src) {
    Camera* camera = engine.createCamera(e);
    if (!camera) return;
    // Takes a double, so the float fields of the document are widened for the test without
    // changing whether they are finite.
    auto finite = [](double v) { return std::isfinite(v); };
    if (src.type == doc::Camera::Type::Perspective) {
        const double znear = finite(src.znear) && src.znear > 0.0f ? double(src.znear) : 0.01;
        // An infinite projection is stood in for by a far plane well past anything loaded.
        double zfar = finite(src.zfar) && src.zfar > src.znear ? double(src.zfar) : znear * 1.0e6;
        // Needed because the far plane was compared with the file's near plane, not the replaced
        // one. With near -1 and far 0.005, near becomes 0.01 and far would lie before it; far
        // becomes 0.01 * 2 + 1 = 1.02.
        if (!finite(zfar) || zfar <= znear) zfar = znear * 2.0 + 1.0;
        // The file gives the angle in radians, the engine takes degrees: 0.7854 becomes about 45.
        const double fovDegrees = double(src.yfov) * 180.0 / M_PI;
        const bool fovOk = finite(fovDegrees) && fovDegrees > 0.0 && fovDegrees < 180.0;
        const double aspect = finite(src.aspectRatio) && src.aspectRatio > 0.0f
                ? double(src.aspectRatio) : 1.0;
        // The projection is built for a square view and the scaling brings in the aspect ratio: at
        // 16:9, x is scaled by 1 / 1.778 = 0.5625 and y stays, so the vertical field of view is
        // kept.
        camera->setProjection(fovOk ? fovDegrees : 45.0, 1.0, znear, zfar, Camera::Fov::VERTICAL);
        camera->setScaling({ 1.0 / aspect, 1.0 });
    } else {
        // A negative magnitude is kept, which mirrors the view; zero or a non-finite value becomes
        // 1, since the projection divides by the extent.
        auto magnitude = [&](float v) { return finite(v) && v != 0.0f ? double(v) : 1.0; };
        const double xmag = magnitude(src.xmag), ymag = magnitude(src.ymag);
        const double znear = finite(src.znear) ? double(src.znear) : 0.0;
        // Equal planes would make the depth range zero, so near 0 with far 0 becomes 0 to 1.
        // Unlike in the perspective case, a near plane at or below zero is valid here.
        const double zfar = finite(src.zfar) && double(src.zfar) != znear ? double(src.zfar)
                : znear + 1.0;
        camera->setProjection(Camera::Projection::ORTHO, -xmag, xmag, -ymag, ymag, znear, zfar);
    }
}

void createLight(Engine& engine, Entity e, const doc::Light& src) {
    using Type = LightManager::Type;
    Type type = Type::POINT;
    switch (src.type) {
        case doc::Light::Type::Directional: type = Type::DIRECTIONAL; break;
        case doc::Light::Type::Point: type = Type::POINT; break;
        case doc::Light::Type::Spot: type = Type::FOCUSED_SPOT; break;
    }
    LightManager::Builder builder(type);
    builder.color(src.color);
    // glTF lights shine down their node's -Z axis from its origin.
    builder.direction({ 0.0f, 0.0f, -1.0f });
    builder.position({ 0.0f, 0.0f, 0.0f });
    // glTF measures directional lights in lux but point and spot lights in candela, so the two
    // need different builder calls; plain intensity() would take the latter as lumens.
    if (src.type == doc::Light::Type::Directional) {
        builder.intensity(src.intensity);   // lux
    } else {
        builder.intensityCandela(src.intensity);
    }
    // A range of zero or less sets no falloff, so the builder's default stays.
    if (src.range > 0.0f) builder.falloff(src.range);
    if (src.type == doc::Light::Type::Spot) {
        builder.spotLightCone(src.innerConeAngle, src.outerConeAngle);
    }
    builder.build(engine, e);
}

// The roots an instance is built from: the default scene's, else scene 0's; without scenes,
// every node that has no parent.
std::vector<uint32_t> sceneRoots(const doc::Document& d) {
    // An explicit default scene wins even if it lists no nodes; the result is then empty.
    if (d.scene != doc::kNone) return d.scenes[d.scene].nodes;
    if (!d.scenes.empty()) return d.scenes[0].nodes;
    std::vector<uint32_t> roots;
    for (uint32_t i = 0; i < d.nodes.size(); ++i) {
        if (d.nodes[i].parent == doc::kNone) roots.push_back(i);
    }
    return roots;
}

} // namespace

// The asset's root, and each instance's root and an entity per node it reaches, counted before
// any is made: what cannot fit is refused before it is built.
bool FAssetLoader::entitiesFit(const doc::Document& d, size_t numInstances,
        std::string& error) const {
    // The 1 is the instance's own root. With 9 nodes reached an instance takes 10 entities, so 100
    // free ones hold (100 - 1) / 10 = 9 instances, the asset's root taking the one subtracted.
    const size_t perInstance = 1 + doc::parentsFirst(d, sceneRoots(d)).size();
    const size_t capacity = utils::EntityManager::getMaxEntityCount();
    const size_t alive = mEntityManager->getEntityCount();
    // Unsigned subtraction would wrap to a huge number if more were alive than the capacity.
    const size_t left = capacity > alive ? capacity - alive : 0;
    // `left >= 1` has to come first, since left - 1 would wrap at zero. Dividing the room, rather
    // than multiplying numInstances by perInstance, keeps a huge request from overflowing.
    if (left >= 1 && numInstances <= (left - 1) / perInstance) return true;
    error = "no entity is left for " + std::to_string(numInstances) + " instances of " +
            std::to_string(perInstance - 1) + " nodes (" + std::to_string(left) +
            " entities are left)";
    return false;
}

FAssetLoader::FAssetLoader(const AssetConfiguration& config) noexcept
        : mEngine(config.engine),
          mMaterials(config.materials),
          mNames(config.names),
          mEntityManager(config.entities ? config.entities : &utils::EntityManager::get()) {
    // The flag tells an empty default name from none at all: with an empty one, unnamed nodes
    // still get a name component.
    if (config.defaultNodeName) {
        mHasDefaultNodeName = true;
        mDefaultNodeName = config.defaultNodeName;
    }
}

// Shared path of createAsset and createInstancedAsset. `instances` may be null, and zero instances
// give an asset with only its root. What it writes to the array has meaning only when an asset is
// returned.
FFilamentAsset* FAssetLoader::createAssetImpl(const uint8_t* bytes, uint32_t nbytes,
        FilamentInstance** instances, size_t numInstances) {
    if (!bytes || nbytes == 0) {
        std::fprintf(stderr, "Unable to parse glTF: no data.\n");
        return nullptr;
    }
    auto document = std::make_unique<doc::Document>();
    std::string error;
    if (!doc::parseDocument(bytes, nbytes, *document, error)) {
        std::fprintf(stderr, "Unable to parse glTF: %s\n", error.c_str());
        return nullptr;
    }
    const doc::Document& d = *document;
    if (!entitiesFit(d, numInstances, error)) {
        std::fprintf(stderr, "Unable to instantiate glTF: %s\n", error.c_str());
        return nullptr;
    }

    auto* asset = new FFilamentAsset(this, mEngine);
    // Only a GLB's BIN chunk is read from the source again; the caller's bytes may go away.
    if (d.isGlb && d.hasBinChunk) {
        asset->mSourceBytes = std::make_shared<const LargeArray<uint8_t>>(bytes, nbytes);
    }
    // `d` refers to the document itself, not to the unique_ptr, so it stays valid after this move.
    asset->mDocument = std::move(document);
    asset->mSceneNodes = sceneRoots(d);

    for (const doc::Scene& scene : d.scenes) asset->mSceneNames.push_back(scene.name);
    asset->mExtras = d.extras;
    // These three tables are indexed by the node's index in the document, so every node gets an
    // entry, including those outside the scene.
    asset->mNodeExtras.reserve(d.nodes.size());
    for (const doc::Node& node : d.nodes) {
        asset->mNodeExtras.push_back(node.extras);
        asset->mNodeMesh.push_back(node.mesh);
        asset->mNodeSkin.push_back(node.skin);
    }
    asset->mMeshes.resize(d.meshes.size());
    for (size_t m = 0; m < d.meshes.size(); ++m) {
        const doc::Mesh& mesh = d.meshes[m];
        // The first primitive's target count stands for the whole mesh, as glTF requires all
        // primitives of a mesh to have the same number of targets.
        size_t targets = mesh.primitives.empty() ? 0 : mesh.primitives[0].targets.size();
        asset->mMeshes[m].targetCount = targets;
        asset->mMeshes[m].targetNames = mesh.targetNames;
    }
    asset->mInverseBindMatrices.resize(d.skins.size());
    for (size_t s = 0; s < d.skins.size(); ++s) {
        // Identity until the resource loader reads the file's matrices.
        asset->mInverseBindMatrices[s].assign(d.skins[s].joints.size(), math::mat4f());
    }
    asset->rebuildResourceUris();
    // Has to be set before the instances are made, because instantiate copies this box into each
    // of them.
    asset->mBoundingBox = declaredBounds(d, asset->mSceneNodes);

    // The asset's root needs its transform before instantiate runs, which parents every instance
    // root to it.
    asset->mRoot = mEntityManager->create();
    mEngine->getTransformManager().create(asset->mRoot);

    for (size_t i = 0; i < numInstances; ++i) {
        FFilamentInstance* instance = instantiate(asset, error);
        if (!instance) {
            std::fprintf(stderr, "Unable to instantiate glTF: %s\n", error.c_str());
            // One failed instance gives up the whole asset, including the instances made before
            // it.
            delete asset;
            return nullptr;
        }
        if (instances) instances[i] = instance;
    }
    return asset;
}

FFilamentInstance* FAssetLoader::instantiate(FFilamentAsset* asset, std::string& error) {
    const doc::Document& d = *asset->mDocument;
    TransformManager& tm = mEngine->getTransformManager();

    Entity root = mEntityManager->create();
    // createInstance comes here without the entitiesFit check, so running out of entities has to
    // be handled at each creation.
    if (root.isNull()) {
        error = "no entity is left for an instance root";
        return nullptr;
    }
    tm.create(root, tm.getInstance(asset->mRoot));
    auto* instance = new FFilamentInstance(asset, root);
    // One slot per document node, null until the walk reaches it. The slot also serves as the
    // visited mark below, and stays null for nodes outside the scene.
    instance->mNodeEntities.assign(d.nodes.size(), Entity());
    instance->mBoundingBox = asset->mBoundingBox;

    NodeManager::SceneMask sceneMask;
    // An index at or past MAX_SCENE_COUNT has no bit in the mask, so the nodes then belong to no
    // scene. Without a default scene, bit 0 matches the choice of scene 0 in sceneRoots.
    if (d.scene != doc::kNone && size_t(d.scene) < NodeManager::MAX_SCENE_COUNT) {
        sceneMask.set(size_t(d.scene));
    } else if (d.scene == doc::kNone && !d.scenes.empty()) {
        sceneMask.set(0);
    }

    // Depth first, children in file order, without recursion: hierarchies may be very deep.
    struct Pending { uint32_t node; Entity parent; };
    std::vector<Pending> stack;
    // Pushed in reverse because the stack pops the last one first: for roots 3 and 5, 5 goes in
    // before 3, and 3 is visited first.
    for (auto it = asset->mSceneNodes.rbegin(); it != asset->mSceneNodes.rend(); ++it) {
        stack.push_back({ *it, root });
    }
    while (!stack.empty()) {
        const Pending item = stack.back();
        stack.pop_back();
        if (!instance->mNodeEntities[item.node].isNull()) continue;   // a root listed twice
        const doc::Node& node = d.nodes[item.node];
        Entity e = mEntityManager->create();
        if (e.isNull()) {
            error = "no entity is left for node " + std::to_string(item.node);
            discardInstance(asset, instance);
            return nullptr;
        }
        // The entity is recorded before it gets any component, so that discardInstance, which goes
        // by these lists, finds it if a later node fails.
        instance->mNodeEntities[item.node] = e;
        instance->mEntities.push_back(e);
        asset->mEntities.push_back(e);
        asset->mNodeOf[e.getId()] = { instance, item.node };
        // The parent was popped and given its transform before its children were pushed, so it has
        // one here. The stack holds the entity, and its transform instance is looked up on use,
        // because instances may change as components are added.
        tm.create(e, tm.getInstance(item.parent), doc::localTransform(node));
        mNodeManager.setSceneMembership(e, sceneMask);

        if (mNames) {
            if (const char* name = nodeName(d, node, *this)) {
                mNames->addComponent(e);
                mNames->setName(mNames->getInstance(e), name);
            }
        }
        // Only noted here: this walk builds no renderable component.
        if (node.mesh != doc::kNone) asset->mRenderableEntities.push_back(e);
        if (node.camera != doc::kNone) {
            createCamera(*mEngine, e, d.cameras[node.camera]);
            asset->mCameraEntities.push_back(e);
        }
        if (node.light != doc::kNone) {
            createLight(*mEngine, e, d.lights[node.light]);
            asset->mLightEntities.push_back(e);
        }
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
            stack.push_back({ *it, e });
        }
    }

    // Joints are resolved after the walk, since a joint's entity may come later than the node that
    // uses the skin. A joint the walk did not reach gives a null entity.
    instance->mSkins.resize(d.skins.size());
    for (size_t s = 0; s < d.skins.size(); ++s) {
        const doc::Skin& skin = d.skins[s];
        SkinBinding& dst = instance->mSkins[s];
        dst.name = skin.name;
        dst.joints.reserve(skin.joints.size());
        for (uint32_t joint : skin.joints) dst.joints.push_back(instance->mNodeEntities[joint]);
    }
    // Listed only once complete, which is why discardInstance need not touch mInstances.
    asset->mInstances.push_back(instance);
    return instance;
}

void FAssetLoader::discardInstance(FFilamentAsset* asset, FFilamentInstance* instance) {
    // Goes first, as it reads the instance's entity list and root. The ids collected afterwards
    // are plain numbers and remain readable when their entities are gone.
    destroyInstanceEntities(asset, instance);
    std::unordered_set<uint32_t> mine;
    for (Entity e : instance->mEntities) mine.insert(e.getId());
    auto drop = [&](std::vector<Entity>& list) {
        // Removes this instance's entities in one pass and keeps the order of those that belong to
        // other instances.
        list.erase(std::remove_if(list.begin(), list.end(),
                [&](Entity e) { return mine.count(e.getId()) != 0; }), list.end());
    };
    drop(asset->mEntities);
    drop(asset->mRenderableEntities);
    drop(asset->mCameraEntities);
    drop(asset->mLightEntities);
    for (uint32_t id : mine) asset->mNodeOf.erase(id);
    delete instance;
}

// Takes down the entities and their components but leaves the asset's lists and the instance
// object alone; discardInstance clears those itself.
void FAssetLoader::destroyInstanceEntities(FFilamentAsset* asset, FFilamentInstance* instance) {
    // Components are removed even from entities someone else destroyed already: the managers
    // key them by entity, and the entity manager ignores a second destroy.
    const bool ownComponents = !asset->mDetached;
    for (Entity e : instance->mEntities) {
        if (ownComponents) mEngine->destroy(e);   // renderable, light, camera, transform
        if (mNames) mNames->removeComponent(e);
        mNodeManager.removeComponent(e);
        mEntityManager->destroy(e);
    }
    // The instance root is not in mEntities and carries just a transform, so it is handled apart
    // from the nodes.
    if (ownComponents) mEngine->getTransformManager().destroy(instance->mRoot);
    mEntityManager->destroy(instance->mRoot);
}

// ------------------------------------------------------------------------------------------------

AssetLoader* AssetLoader::create(const AssetConfiguration& config) {
    if (!config.engine) {
        std::fprintf(stderr, "AssetLoader needs an engine.\n");
        return nullptr;
    }
    return new FAssetLoader(config);
}

void AssetLoader::destroy(AssetLoader** loader) {
    if (!loader) return;
    // A null *loader passes through, since deleting null does nothing; the caller's pointer is
    // cleared in both cases.
    delete downcast(*loader);
    *loader = nullptr;
}

FilamentAsset* AssetLoader::createAsset(const uint8_t* bytes, uint32_t nbytes) {
    // A plain asset is an instanced one with a single instance, which the caller does not ask to
    // have returned in an array.
    return downcast(this)->createAssetImpl(bytes, nbytes, nullptr, 1);
}

FilamentAsset* AssetLoader::createInstancedAsset(const uint8_t* bytes, uint32_t numBytes,
        FilamentInstance** instances, size_t numInstances) {
    // A null array is accepted for zero instances, because nothing would be written to it.
    if (numInstances > 0 && !instances) {
        std::fprintf(stderr, "createInstancedAsset needs an array for the instances.\n");
        return nullptr;
    }
    return downcast(this)->createAssetImpl(bytes, numBytes, instances, numInstances);
}

FilamentInstance* AssetLoader::createInstance(FilamentAsset* asset) {
    if (!asset) return nullptr;
    FFilamentAsset* a = downcast(asset);
    // The walk reads nodes, skins, cameras and lights from the document, so no instance can be
    // made once it is released.
    if (a->mSourceReleased || !a->mDocument) {
        std::fprintf(stderr, "Source data has been released; asset is frozen.\n");
        return nullptr;
    }
    if (a->mDocument->scenes.empty()) {
        std::fprintf(stderr, "There is no scene in the asset.\n");
        return nullptr;
    }
    std::string error;
    FFilamentInstance* instance = downcast(this)->instantiate(a, error);
    if (!instance) {
        std::fprintf(stderr, "Unable to create an instance: %s\n", error.c_str());
        return nullptr;
    }
    // Once the resources are loaded, the new instance gets the components that depend on them
    // here. A failure is printed, and the instance is still returned.
    if (a->mResourcesLoaded) {
        if (!a->buildInstanceComponents(instance, error)) {
            std::fprintf(stderr, "Unable to build the new instance: %s\n", error.c_str());
        }
    }
    return instance;
}

void AssetLoader::enableDiagnostics(bool enable) { downcast(this)->mDiagnostics = enable; }

void AssetLoader::destroyAsset(const FilamentAsset* asset) {
    if (!asset) return;
    // The public interface hands assets out as const, so the cast is needed to delete one; a null
    // asset was let through above.
    delete const_cast<FFilamentAsset*>(downcast(asset));
}

const Material* const* AssetLoader::getMaterials() const noexcept {
    const FAssetLoader* self = downcast(this);
    // Without a material provider this gives null and getMaterialsCount gives 0, so a loop over
    // the two runs zero times.
    return self->mMaterials ? self->mMaterials->getMaterials() : nullptr;
}

size_t AssetLoader::getMaterialsCount() const noexcept {
    const FAssetLoader* self = downcast(this);
    return self->mMaterials ? self->mMaterials->getMaterialsCount() : 0;
}

utils::NameComponentManager* AssetLoader::getNames() const noexcept {
    return downcast(this)->mNames;
}

NodeManager& AssetLoader::getNodeManager() noexcept { return downcast(this)->mNodeManager; }

MaterialProvider& AssetLoader::getMaterialProvider() noexcept {
    // Returns a reference, so unlike the two getters above it requires a configuration with a
    // material provider.
    return *downcast(this)->mMaterials;
}

} // namespace filament::gltfio
