#include "SceneManager.h"

#include "AnimationComponentManager.h"
#include "Log.h"

#include <filament/Engine.h>
#include <filament/Scene.h>
#include <gltfio/AssetLoader.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <gltfio/MaterialProvider.h>
#include <gltfio/ResourceLoader.h>
#include <gltfio/TextureProvider.h>
#include <gltfio/materials/uberarchive.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <cstring>

using namespace filament;
using namespace filament::gltfio;

namespace velkari {

namespace {

// Releases what the constructor made before the material provider, should that step throw
// (an unreadable archive): the exception then leaves nothing behind.
struct EarlyConstructionGuard {
    // References to the members, not copies: the guard is built before the pointers are assigned
    // and must see what they hold at the moment of the throw. A class destructor does not run when
    // its constructor throws, so it could not free them.
    TextureProvider*& stbProvider;
    TextureProvider*& ktx2Provider;
    ResourceLoader*& resourceLoader;
    bool done = false;

    ~EarlyConstructionGuard() {
        if (done) {
            return;
        }
        delete resourceLoader;
        delete ktx2Provider;
        delete stbProvider;
        resourceLoader = nullptr;
        ktx2Provider = nullptr;
        stbProvider = nullptr;
    }
};

// Hands a read archive back however the provider's creation ends, also as the engine's panic for
// an archive it cannot decompress leaves. An archive that could not be read ends construction
// with that panic before anything goes back.
struct ArchiveHandBack {
    const ResourceLoaderWrapper& wrapper;
    const ResourceBuffer archive;
    bool created = false;

    ~ArchiveHandBack() {
        if (created || archive.data) {
            wrapper.free(archive);
        }
    }
};

} // namespace

SceneManager::SceneManager(const ResourceLoaderWrapper* loaderWrapper, Engine* engine,
        Scene* scene, const char* ubershaderArchivePath)
    : loaderWrapper(loaderWrapper), engine(engine), scene(scene) {
    EarlyConstructionGuard guard{stbProvider, ktx2Provider, resourceLoader};

    stbProvider = createStbProvider(engine);
    ktx2Provider = createKtx2Provider(engine);
    resourceLoader = new ResourceLoader({engine, nullptr, true});

    if (ubershaderArchivePath) {
        ArchiveHandBack handBack{*loaderWrapper, loaderWrapper->load(ubershaderArchivePath)};
        const ResourceBuffer& archive = handBack.archive;
        if (!archive.data) {
            Log("Failed to load ubershader material. This is fatal.");
        }
        // The engine refuses an archive it cannot decompress with its own panic. The provider
        // keeps a decompressed copy, so the bytes can go back at once.
        materialProvider = createUbershaderProvider(engine, archive.data,
                static_cast<size_t>(static_cast<int64_t>(archive.size)));
        handBack.created = true;
    } else {
        materialProvider = createUbershaderProvider(engine,
                UBERARCHIVE_PACKAGE + UBERARCHIVE_DEFAULT_OFFSET,
                static_cast<size_t>(UBERARCHIVE_DEFAULT_SIZE));
    }
    guard.done = true;
    Log("Created ubershader provider.");

    utils::EntityManager& entityManager = utils::EntityManager::get();
    nameManager = new utils::NameComponentManager(entityManager);

    AssetConfiguration config{};
    config.engine = engine;
    config.materials = materialProvider;
    config.names = nameManager;
    config.entities = &entityManager;
    config.defaultNodeName = nullptr;
    assetLoader = AssetLoader::create(config);

    resourceLoader->addTextureProvider("image/ktx2", ktx2Provider);
    resourceLoader->addTextureProvider("image/png", stbProvider);
    resourceLoader->addTextureProvider("image/jpeg", stbProvider);

    collisionManager = new CollisionComponentManager(engine->getTransformManager());
    animationManager = new AnimationComponentManager(engine->getTransformManager(),
            engine->getRenderableManager());
}

SceneManager::~SceneManager() {
    // A load still in progress would go on working on assets that the next step destroys.
    resourceLoader->asyncCancelLoad();
    destroyAll();
    // Only now: the engine refuses to destroy a material whose instances are still alive, and
    // every asset holds such instances until it is destroyed.
    materialProvider->destroyMaterials();
    AssetLoader::destroy(&assetLoader);

    // What the steps above leave; nothing uses it past this point.
    delete animationManager;
    delete collisionManager;
    delete resourceLoader;
    delete ktx2Provider;
    delete stbProvider;
    delete materialProvider;
    delete nameManager;
}

void SceneManager::destroyAll() {
    for (const auto& entry : assetsById) {
        FilamentAsset* asset = entry.second;
        // The entity list belongs to the asset, so the scene has to be emptied before the asset is
        // destroyed.
        scene->removeEntities(asset->getEntities(), asset->getEntityCount());
        scene->removeEntities(asset->getLightEntities(), asset->getLightEntityCount());
        assetLoader->destroyAsset(asset);
    }
    // The asset pointers now dangle and the instances died with their assets, so neither map may
    // keep an entry.
    assetsById.clear();
    instancesById.clear();
    // Remove from the last slot on, so no component moves on the way.
    while (animationManager->getComponentCount() > 0) {
        animationManager->removeComponent(animationManager->getEntity(animationManager->end() - 1));
    }
}

FilamentAsset* SceneManager::getAssetByEntityId(EntityId entityId) {
    auto found = assetsById.find(entityId);
    if (found == assetsById.end()) {
        Log("Failed to find FilamentAsset for entity %d", entityId);
        return nullptr;
    }
    return found->second;
}

FilamentInstance* SceneManager::getInstanceByEntityId(EntityId entityId) {
    auto found = instancesById.find(entityId);
    if (found == instancesById.end()) {
        Log("Failed to find FilamentInstance for entity %d", entityId);
        return nullptr;
    }
    return found->second;
}

// Accepts either kind of ID. An asset ID yields the asset's first instance only, and it logs a
// failed instance lookup on the way even though the call succeeds. Null means that neither map led
// to an instance.
FilamentInstance* SceneManager::resolveInstance(EntityId entityId) {
    if (FilamentInstance* instance = getInstanceByEntityId(entityId)) {
        return instance;
    }
    FilamentAsset* asset = getAssetByEntityId(entityId);
    return asset ? asset->getInstance() : nullptr;
}

int32_t SceneManager::getInstanceCount(EntityId entityId) {
    FilamentAsset* asset = getAssetByEntityId(entityId);
    if (!asset) {
        // Minus one marks an unknown ID, which keeps it apart from an asset with no instances.
        return -1;
    }
    return static_cast<int32_t>(asset->getAssetInstanceCount());
}

// The caller's array needs room for as many IDs as getInstanceCount reports: an asset loaded with
// 3 instances fills slots 0 to 2. For an unknown ID nothing is written.
void SceneManager::getInstances(EntityId entityId, EntityId* instanceIds) {
    FilamentAsset* asset = getAssetByEntityId(entityId);
    if (!asset) {
        return;
    }
    FilamentInstance** instances = asset->getAssetInstances();
    for (size_t j = 0; j < asset->getAssetInstanceCount(); j++) {
        instanceIds[j] = utils::Entity::smuggle(instances[j]->getRoot());
    }
}

// Returns the first entity in list order whose name matches exactly, case included, so later
// duplicates cannot be reached by name. A null name or no match gives the null entity. The
// instance must not be null.
utils::Entity SceneManager::findEntityByName(const FilamentInstance* instance, const char* name) {
    if (!name) {
        return {};
    }
    const utils::Entity* entities = instance->getEntities();
    for (size_t i = 0; i < instance->getEntityCount(); i++) {
        const utils::Entity entity = entities[i];
        const auto nameInstance = nameManager->getInstance(entity);
        if (!nameInstance.isValid()) {
            continue;
        }
        const char* entityName = nameManager->getName(nameInstance);
        if (entityName && std::strcmp(entityName, name) == 0) {
            return entity;
        }
    }
    return {};
}

} // namespace velkari
