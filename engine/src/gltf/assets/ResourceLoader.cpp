/*
 * Fills a parsed asset with its data in one blocking pass. The caller first registers external
 * buffers by URI and texture providers by MIME type; a load then resolves the buffers, decodes the
 * meshes that scene nodes reach, reads the inverse bind matrices, loads the textures of the
 * materials met on the way, reads the animations and finally builds the components of each
 * instance. The order matters, as later steps use what earlier ones left in the asset or in
 * `usedMaterials`. The first failure stops the load with a message on stderr.
 */
#include <gltfio/ResourceLoader.h>

#include "gltf/assets/AnimatorBinding.h"
#include "gltf/assets/FFilamentAsset.h"
#include "gltf/assets/MaterialBinder.h"
#include "gltf/assets/MeshDecoder.h"
#include "gltf/data/AccessorReader.h"
#include "gltf/data/BufferSet.h"

#include <utils/Panic.h>

#include <cstdio>
#include <string>
#include <unordered_map>

namespace filament::gltfio {

struct ResourceLoader::Impl {
    // Null means that the asset's own engine is used.
    Engine* engine = nullptr;
    bool normalizeSkinningWeights = false;
    std::unordered_map<std::string, BufferDescriptor> resources;
    // The providers are plain pointers that the loader does not delete; they have to outlive the
    // loads that use them.
    TextureProviders providers;
    float progress = 0.0f;
};

namespace {

// Nodes the scene roots reach; only their meshes are decoded.
std::vector<bool> reachableNodes(const doc::Document& d, const std::vector<uint32_t>& roots) {
    std::vector<bool> reached(d.nodes.size(), false);
    std::vector<uint32_t> stack(roots.begin(), roots.end());
    while (!stack.empty()) {
        const uint32_t node = stack.back();
        stack.pop_back();
        // A node can be pushed more than once, through two parents or as a root and a child.
        // Skipping it here also ends the walk if children form a cycle.
        if (reached[node]) continue;
        reached[node] = true;
        for (uint32_t child : d.nodes[node].children) stack.push_back(child);
    }
    return reached;
}

bool loadInverseBindMatrices(FFilamentAsset& asset, const data::AccessorReader& reader,
        std::string& error) {
    const doc::Document& d = *asset.mDocument;
    for (size_t s = 0; s < d.skins.size(); ++s) {
        const doc::Skin& skin = d.skins[s];
        if (skin.inverseBindMatrices == doc::kNone) continue;   // identity, as set at creation
        std::vector<float> floats;
        if (!reader.readFloats(uint32_t(skin.inverseBindMatrices), floats, error)) return false;
        // Matrices beyond the number of joints are ignored; too few would make the loop below read
        // past the end.
        if (floats.size() < skin.joints.size() * 16) {
            error = "skin " + std::to_string(s) + " has fewer inverse bind matrices than joints";
            return false;
        }
        std::vector<math::mat4f>& out = asset.mInverseBindMatrices[s];
        for (size_t j = 0; j < skin.joints.size(); ++j) {
            math::mat4f m;
            for (int c = 0; c < 4; ++c) {
                // Matrices are stored column by column: float 12 of a matrix, its x translation,
                // goes to column 3, row 0.
                for (int r = 0; r < 4; ++r) m[c][r] = floats[j * 16 + c * 4 + r];
            }
            out[j] = m;
        }
    }
    return true;
}

bool loadMeshes(Engine& engine, FFilamentAsset& asset, const data::AccessorReader& reader,
        const DecodeOptions& options, std::vector<bool>& usedMaterials, std::string& error) {
    const doc::Document& d = *asset.mDocument;
    const std::vector<bool> reached = reachableNodes(d, asset.mSceneNodes);
    std::vector<bool> decoded(d.meshes.size(), false);
    for (size_t node = 0; node < d.nodes.size(); ++node) {
        const int32_t m = d.nodes[node].mesh;
        if (!reached[node] || m == doc::kNone || decoded[m]) continue;
        // Nodes may share a mesh, so it is marked at its first reached node and decoded once.
        decoded[m] = true;
        const doc::Mesh& mesh = d.meshes[m];
        LoadedMesh& dst = asset.mMeshes[m];
        for (size_t p = 0; p < mesh.primitives.size(); ++p) {
            // Added before decoding, so that buffers made for a primitive that then fails are
            // still recorded in the asset.
            dst.primitives.emplace_back();
            std::string why;
            if (!decodePrimitive(engine, d, mesh.primitives[p], reader, options,
                    dst.primitives.back(), why)) {
                error = "mesh " + std::to_string(m) + " primitive " + std::to_string(p) + ": " + why;
                return false;
            }
            // Textures are loaded later for the marked materials alone. kNone has no entry to
            // mark.
            const int32_t material = mesh.primitives[p].material;
            if (material != doc::kNone) usedMaterials[material] = true;
        }
        if (mesh.primitives.size() && mesh.primitives[0].targets.size() > kMaxMorphTargets) {
            std::fprintf(stderr, "Mesh %d has %zu morph targets; only %zu are kept.\n", m,
                    mesh.primitives[0].targets.size(), kMaxMorphTargets);
        }
        // Matches the cap in decodePrimitive: a mesh with 300 targets keeps 256 sets of deltas,
        // and its count must not promise more.
        dst.targetCount = std::min(dst.targetCount, kMaxMorphTargets);
    }
    return true;
}

} // namespace

ResourceLoader::ResourceLoader(const ResourceConfiguration& config) : mImpl(new Impl) {
    setConfiguration(config);
}

ResourceLoader::~ResourceLoader() { delete mImpl; }

void ResourceLoader::setConfiguration(const ResourceConfiguration& config) {
    mImpl->engine = config.engine;
    mImpl->normalizeSkinningWeights = config.normalizeSkinningWeights;
}

void ResourceLoader::addResourceData(const char* uri, BufferDescriptor&& buffer) {
    // A std::string key cannot be made from a null pointer.
    if (!uri) return;
    mImpl->resources[uri] = std::move(buffer);
}

bool ResourceLoader::hasResourceData(const char* uri) const {
    return uri && mImpl->resources.count(uri) != 0;
}

void ResourceLoader::evictResourceData() { mImpl->resources.clear(); }

void ResourceLoader::addTextureProvider(const char* mimeType, TextureProvider* provider) {
    if (!mimeType) return;
    mImpl->providers[mimeType] = provider;
}

bool ResourceLoader::loadResources(FilamentAsset* asset) {
    if (!asset) return false;
    // The engine panics on what it cannot take; the asset then stays as far as it got.
    try {
        return loadResourcesOnce(asset);
    } catch (const utils::Panic& panic) {
        std::fprintf(stderr, "Unable to load resources: %s\n", panic.getReason());
        return false;
    }
}

bool ResourceLoader::loadResourcesOnce(FilamentAsset* asset) {
    FFilamentAsset& a = *downcast(asset);
    if (a.mResourcesLoaded) {
        std::fprintf(stderr, "The resources of this asset are loaded already.\n");
        return false;
    }
    if (a.mSourceReleased || !a.mDocument) {
        std::fprintf(stderr, "Cannot load resources: the asset's source data was released.\n");
        return false;
    }
    Engine* engine = mImpl->engine ? mImpl->engine : a.mEngine;
    const doc::Document& d = *a.mDocument;
    auto fail = [](const std::string& error) {
        std::fprintf(stderr, "Unable to load resources: %s\n", error.c_str());
        return false;
    };

    data::ResourceMap external;
    for (const auto& [uri, descriptor] : mImpl->resources) {
        // These are views, not copies: the registered buffers must stay in `resources` while the
        // load runs.
        external[uri] = { static_cast<const uint8_t*>(descriptor.buffer), descriptor.size };
    }
    data::BufferSet buffers;
    std::string error;
    const uint8_t* source = a.mSourceBytes ? a.mSourceBytes->data() : nullptr;
    const size_t sourceSize = a.mSourceBytes ? a.mSourceBytes->size() : 0;
    if (!buffers.resolve(d, source, sourceSize, external, error)) {
        return fail(error);
    }
    const data::AccessorReader reader(d, buffers);

    DecodeOptions options;
    options.normalizeSkinningWeights = mImpl->normalizeSkinningWeights;
    // Vertex and index buffers may share bytes in the asset's own copy. Those from registered
    // resources lie outside it and are copied, so evicting the resources after a load does not
    // touch these buffers.
    options.source = a.mSourceBytes;
    // Filled by loadMeshes and read by the texture load, so the meshes have to come first.
    std::vector<bool> usedMaterials(d.materials.size(), false);
    if (!loadMeshes(*engine, a, reader, options, usedMaterials, error)) return fail(error);
    if (!loadInverseBindMatrices(a, reader, error)) return fail(error);

    a.mTextureSet = std::make_unique<TextureSet>();
    if (!a.mTextureSet->load(d, buffers, external, mImpl->providers, usedMaterials,
            a.mTextures, error)) {
        return fail(error);
    }
    if (!loadAnimationData(a, reader, error)) return fail(error);

    for (FilamentInstance* instance : a.mInstances) {
        if (!a.buildInstanceComponents(downcast(instance), error)) return fail(error);
    }
    // Set last, so a load that stops early does not count as done.
    a.mResourcesLoaded = true;
    mImpl->progress = 1.0f;
    return true;
}

// The whole load happens inside this call, which leaves nothing for update or cancel to do.
// Progress goes from 0 to 1 on success and stays 0 on failure.
bool ResourceLoader::asyncBeginLoad(FilamentAsset* asset) {
    mImpl->progress = 0.0f;
    return loadResources(asset);
}

float ResourceLoader::asyncGetLoadProgress() const { return mImpl->progress; }

void ResourceLoader::asyncUpdateLoad() {}

void ResourceLoader::asyncCancelLoad() {}

} // namespace filament::gltfio
