// libFuzzer target: any bytes through createAsset and loadResources must fail cleanly.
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
#include <utils/Panic.h>

#include <cstddef>
#include <cstdint>

using namespace filament;
using namespace filament::gltfio;

namespace {

// Members are initialised in the order they are declared, so the engine must stay first and the
// names and materials must stay above the loader that receives them.
struct Loaders {
    Engine* engine = Engine::create();
    utils::NameComponentManager names{ utils::EntityManager::get() };
    MaterialProvider* materials =
            createUbershaderProvider(engine, UBERARCHIVE_DEFAULT_DATA, UBERARCHIVE_DEFAULT_SIZE);
    TextureProvider* stb = createStbProvider(engine);
    TextureProvider* ktx2 = createKtx2Provider(engine);
    AssetLoader* loader = AssetLoader::create({ engine, materials, &names, nullptr, nullptr });
    ResourceLoader resources{ { engine, nullptr, true } };

    Loaders() {
        resources.addTextureProvider("image/png", stb);
        resources.addTextureProvider("image/jpeg", stb);
        resources.addTextureProvider("image/ktx2", ktx2);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and reused after that, which spares an engine start for each input.
    static Loaders* loaders = new Loaders();   // lives for the whole run
    // createAsset gets a 32-bit size; without this check a size of 2^32 + 5 would be cut to 5.
    if (size > UINT32_MAX) return 0;
    // The same bytes serve as the one external resource any URI may name.
    FilamentAsset* asset = loaders->loader->createAsset(data, uint32_t(size));
    if (!asset) return 0;
    for (size_t i = 0; i < asset->getResourceUriCount(); ++i) {
        loaders->resources.addResourceData(asset->getResourceUris()[i], { data, size });
    }
    if (loaders->resources.loadResources(asset) && asset->getInstance()) {
        // A Panic raised here counts as a clean refusal of the input. Catching it lets the cleanup
        // below run; other exceptions still end the run as a finding.
        try {
            asset->getInstance()->recomputeBoundingBoxes();
        } catch (const utils::Panic&) {
        }
    }
    // The registered bytes belong to the fuzzer and are valid for this call alone, so the shared
    // resource loader must drop them before the next input.
    loaders->resources.evictResourceData();
    loaders->loader->destroyAsset(asset);
    return 0;
}
