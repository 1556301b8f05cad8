// An engine with the glTF loaders set up as the scene manager sets them up, for asset tests.
#pragma once

#include "support/ModelFacts.h"

#include <gltfio/AssetLoader.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <gltfio/MaterialProvider.h>
#include <gltfio/ResourceLoader.h>
#include <gltfio/TextureProvider.h>
#include <gltfio/materials/uberarchive.h>

#include <filament/Engine.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace velkari::test {

// Brings up a Filament engine with its glTF asset loader, resource loader, material provider and
// texture providers, and tears them down together. A test first makes an asset from a model's
// bytes, then has the external files fed to the resource loader, which completes that asset. Both
// steps share one engine, and assets still on the list when the harness goes are destroyed with
// it, so a test must not use its asset pointers after that.
class AssetHarness {
public:
    AssetHarness() {
        using namespace filament;
        engine = Engine::create();
        names = new utils::NameComponentManager(utils::EntityManager::get());
        materials = gltfio::createUbershaderProvider(engine, UBERARCHIVE_DEFAULT_DATA,
                UBERARCHIVE_DEFAULT_SIZE);
        stb = gltfio::createStbProvider(engine);
        ktx2 = gltfio::createKtx2Provider(engine);
        loader = gltfio::AssetLoader::create({ engine, materials, names,
                &utils::EntityManager::get(), nullptr });
        // The null is the glTF path: external files reach this loader through addResourceData
        // instead.
        resources = new gltfio::ResourceLoader({ engine, nullptr, true });
        resources->addTextureProvider("image/ktx2", ktx2);
        resources->addTextureProvider("image/png", stb);
        resources->addTextureProvider("image/jpeg", stb);
    }

    ~AssetHarness() {
        // Assets go first, while the loader and engine they were made with still exist. The
        // resource loader goes before the texture providers it was given, the materials before
        // their provider, and the engine last because the rest was built on it.
        for (filament::gltfio::FilamentAsset* asset : assets) loader->destroyAsset(asset);
        resources->evictResourceData();
        delete resources;
        materials->destroyMaterials();
        filament::gltfio::AssetLoader::destroy(&loader);
        delete stb;
        delete ktx2;
        delete materials;
        delete names;
        filament::Engine::destroy(&engine);
    }

    // Parses a model file into an asset (kept until the harness goes, unless destroyed).
    filament::gltfio::FilamentAsset* create(const std::string& path, size_t instances = 1) {
        if (!readFile(path, source)) return nullptr;
        filament::gltfio::FilamentAsset* asset = nullptr;
        if (instances == 1) {
            asset = loader->createAsset(source.data(), uint32_t(source.size()));
        } else {
            // One slot per instance, for the call below to fill. A single-instance create leaves
            // the list from an earlier call as it was.
            created.assign(instances, nullptr);
            asset = loader->createInstancedAsset(source.data(), uint32_t(source.size()),
                    created.data(), instances);
        }
        if (asset) assets.push_back(asset);
        // The caller's bytes are only read during the call: scribble over them.
        std::fill(source.begin(), source.end(), uint8_t(0xCD));
        return asset;
    }

    // Reads the asset's external resources from beside `path` (the test does the reading; the
    // resource loader never opens files) and loads them.
    bool loadResources(filament::gltfio::FilamentAsset* asset, const std::string& path) {
        const std::string dir = path.substr(0, path.find_last_of('/') + 1);
        for (size_t i = 0; i < asset->getResourceUriCount(); ++i) {
            const char* uri = asset->getResourceUris()[i];
            auto bytes = std::make_unique<std::vector<uint8_t>>();
            if (!readFile(dir + percentDecoded(uri), *bytes)) continue;   // the load reports it
            // The key stays as the asset spells it while the file name is decoded: my%20tex.png is
            // read from "my tex.png" but registered as my%20tex.png.
            resources->addResourceData(uri, { bytes->data(), bytes->size() });
            resourceBytes.push_back(std::move(bytes));
        }
        const bool ok = resources->loadResources(asset);
        // Forgets the registered URIs, so a later model that uses the same URI for another file
        // doesn't get these bytes.
        resources->evictResourceData();
        return ok;
    }

    void destroy(filament::gltfio::FilamentAsset* asset) {
        loader->destroyAsset(asset);
        // Taking the asset off the list keeps the destructor from destroying it a second time.
        assets.erase(std::remove(assets.begin(), assets.end(), asset), assets.end());
    }

    filament::Engine* engine = nullptr;
    utils::NameComponentManager* names = nullptr;
    filament::gltfio::MaterialProvider* materials = nullptr;
    filament::gltfio::TextureProvider* stb = nullptr;
    filament::gltfio::TextureProvider* ktx2 = nullptr;
    filament::gltfio::AssetLoader* loader = nullptr;
    filament::gltfio::ResourceLoader* resources = nullptr;
    std::vector<filament::gltfio::FilamentAsset*> assets;
    std::vector<filament::gltfio::FilamentInstance*> created;
    std::vector<uint8_t> source;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> resourceBytes;
};

} // namespace velkari::test
