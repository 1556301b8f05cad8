// glTF materials and textures: pushes images through the texture providers and makes the
// material instances with the material's factors and textures bound.
#pragma once

#include "gltf/data/BufferSet.h"
#include "gltf/document/Document.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace filament {
class Engine;
class MaterialInstance;
class Texture;
}

namespace filament::gltfio {

class MaterialProvider;
class TextureProvider;

using TextureProviders = std::unordered_map<std::string, TextureProvider*>;

// The textures of an asset, made once and shared by every instance. Colour textures (base
// colour, emissive) and data textures are made separately: they differ in format.
class TextureSet {
public:
    // Decodes every texture the given materials use. The textures made land in `owned` (the
    // asset destroys them) even when this fails.
    bool load(const doc::Document& d, const data::BufferSet& buffers,
            const data::ResourceMap& external, const TextureProviders& providers,
            const std::vector<bool>& usedMaterials, std::vector<Texture*>& owned,
            std::string& error);

    // Null when the texture is absent or was skipped.
    Texture* get(int32_t texture, bool srgb) const noexcept;

private:
    std::unordered_map<int64_t, Texture*> mTextures;
};

// A material instance for glTF material `material` (kNone: the default material) on a
// primitive with or without vertex colours. Null with a message when the provider has none.
MaterialInstance* createMaterialInstance(MaterialProvider& provider, const doc::Document& d,
        int32_t material, bool hasVertexColors, const TextureSet& textures, std::string& error);

} // namespace filament::gltfio
