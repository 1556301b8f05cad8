/*
 * Turns glTF materials into textures and material instances. TextureSet::load walks the texture
 * slots of the used materials, pushes each texture once per colour space to the provider for its
 * MIME type, then waits until decoding ends. createMaterialInstance only looks textures up, so
 * load has to come first; a slot that finds none yields a material without that map. The table
 * kSlots drives both halves, which keeps the colour space of upload and lookup the same.
 */
#include "gltf/assets/MaterialBinder.h"

#include <gltfio/MaterialProvider.h>
#include <gltfio/TextureProvider.h>

#include <filament/Color.h>
#include <filament/Engine.h>
#include <filament/MaterialInstance.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>

#include <math/mat3.h>

#include <cmath>
#include <cstdio>

namespace filament::gltfio {

using namespace math;

namespace {

// Gives each texture two keys, one per colour space: texture 5 is 10 as linear and 11 as sRGB.
// Widening before the multiplication keeps large indices from overflowing.
int64_t slotKey(int32_t texture, bool srgb) noexcept { return int64_t(texture) * 2 + (srgb ? 1 : 0); }

TextureSampler::WrapMode wrapMode(uint32_t glWrap) noexcept {
    switch (glWrap) {
        case 33071: return TextureSampler::WrapMode::CLAMP_TO_EDGE;
        case 33648: return TextureSampler::WrapMode::MIRRORED_REPEAT;
        // Any value but the two above repeats.
        default: return TextureSampler::WrapMode::REPEAT;
    }
}

// texture must be a valid index. A texture without a sampler gets trilinear filtering and repeats
// in both directions.
TextureSampler samplerOf(const doc::Document& d, int32_t texture) {
    using MinFilter = TextureSampler::MinFilter;
    using MagFilter = TextureSampler::MagFilter;
    TextureSampler sampler(MinFilter::LINEAR_MIPMAP_LINEAR, MagFilter::LINEAR,
            TextureSampler::WrapMode::REPEAT);
    const int32_t index = d.textures[texture].sampler;
    if (index == doc::kNone) return sampler;
    const doc::Sampler& s = d.samplers[index];
    if (s.magFilter == 9728) sampler.setMagFilter(MagFilter::NEAREST);
    switch (s.minFilter) {
        case 9728: sampler.setMinFilter(MinFilter::NEAREST); break;
        case 9729: sampler.setMinFilter(MinFilter::LINEAR); break;
        case 9984: sampler.setMinFilter(MinFilter::NEAREST_MIPMAP_NEAREST); break;
        case 9985: sampler.setMinFilter(MinFilter::LINEAR_MIPMAP_NEAREST); break;
        case 9986: sampler.setMinFilter(MinFilter::NEAREST_MIPMAP_LINEAR); break;
        // An unset or unknown filter keeps the trilinear default.
        default: break;
    }
    sampler.setWrapModeS(wrapMode(s.wrapS));
    sampler.setWrapModeT(wrapMode(s.wrapT));
    return sampler;
}

// KHR_texture_transform as a matrix on (u, v, 1): translation * rotation * scale.
mat3f uvMatrix(const doc::TextureTransform& t) noexcept {
    // Scale applies first and the offset last. With offset (0.5, 0), scale (2, 2) and no rotation,
    // (0.25, 0.25) becomes (0.5, 0.5) and then (1, 0.5).
    const float c = std::cos(t.rotation), s = std::sin(t.rotation);
    const mat3f translation{ float3{ 1, 0, 0 }, float3{ 0, 1, 0 }, float3{ t.offset.x, t.offset.y, 1 } };
    // Each float3 is a column, so the minus sign sits in the second row: a quarter turn takes (1,
    // 0) to (0, -1).
    const mat3f rotation{ float3{ c, -s, 0 }, float3{ s, c, 0 }, float3{ 0, 0, 1 } };
    const mat3f scale{ float3{ t.scale.x, 0, 0 }, float3{ 0, t.scale.y, 0 }, float3{ 0, 0, 1 } };
    return translation * rotation * scale;
}

uint8_t texCoordOf(const doc::TextureInfo& info) noexcept {
    // A UV set named by the transform overrides the one in the texture reference.
    const int32_t set = info.hasTransform && info.transform.texCoord != doc::kNone
            ? info.transform.texCoord : int32_t(info.texCoord);
    // Clamped to 0..7 before narrowing; a set of 300 would otherwise wrap to 44.
    return uint8_t(set < 0 ? 0 : set > 7 ? 7 : set);
}

// The texture slots of a glTF material, with what each needs.
struct Slot {
    // A pointer to member, so one loop can read the same slot from any material.
    const doc::TextureInfo doc::Material::* info;
    const char* map;
    const char* uvMatrix;
    bool srgb;
};
// Base colour and emissive hold colours and are sRGB; the rest hold plain data and stay linear.
// The flags must agree with those passed to bound() in createMaterialInstance, or the lookup there
// misses.
constexpr Slot kSlots[] = {
    { &doc::Material::baseColorTexture, "baseColorMap", "baseColorUvMatrix", true },
    { &doc::Material::metallicRoughnessTexture, "metallicRoughnessMap", "metallicRoughnessUvMatrix", false },
    { &doc::Material::normalTexture, "normalMap", "normalUvMatrix", false },
    { &doc::Material::occlusionTexture, "occlusionMap", "occlusionUvMatrix", false },
    { &doc::Material::emissiveTexture, "emissiveMap", "emissiveUvMatrix", true },
};

// The image a texture reads: the core source, else the KHR_texture_basisu one.
int32_t imageOf(const doc::Texture& t, bool& basisOnly) noexcept {
    // True only when Basis Universal is the sole source. load tolerates a refused image in that
    // case alone.
    basisOnly = t.source == doc::kNone && t.basisuSource != doc::kNone;
    return t.source != doc::kNone ? t.source : t.basisuSource;
}

} // namespace

// usedMaterials needs an entry for every material. On failure, owned still holds the textures
// pushed so far, so the caller can destroy them.
bool TextureSet::load(const doc::Document& d, const data::BufferSet& buffers,
        const data::ResourceMap& external, const TextureProviders& providers,
        const std::vector<bool>& usedMaterials, std::vector<Texture*>& owned, std::string& error) {
    struct Pending { TextureProvider* provider; size_t pushedBefore; size_t decodedBefore; };
    std::unordered_map<TextureProvider*, Pending> pending;

    for (size_t m = 0; m < d.materials.size(); ++m) {
        if (!usedMaterials[m]) continue;
        for (const Slot& slot : kSlots) {
            const int32_t texture = (d.materials[m].*slot.info).texture;
            // A null entry counts as present too, so a texture that was left unbound is not tried
            // again.
            if (texture == doc::kNone || mTextures.count(slotKey(texture, slot.srgb))) continue;
            bool basisOnly = false;
            const int32_t image = imageOf(d.textures[texture], basisOnly);
            if (image == doc::kNone) {
                mTextures[slotKey(texture, slot.srgb)] = nullptr;
                continue;
            }
            const doc::Image& img = d.images[image];
            data::ByteSpan bytes;
            if (!data::BufferSet::imageBytes(d, buffers, uint32_t(image), external, bytes, error)) {
                return false;
            }
            auto provider = providers.find(img.mimeType);
            if (provider == providers.end() || !provider->second) {
                error = "no texture provider for image " + std::to_string(image) + " (\"" +
                        img.mimeType + "\")";
                return false;
            }
            TextureProvider* p = provider->second;
            // emplace keeps the first snapshot, so later pushes to the same provider do not move
            // the starting point. It has to run before pushTexture, or the first push would be
            // missing from the difference.
            pending.emplace(p, Pending{ p, p->getPushedCount(), p->getDecodedCount() });
            Texture* tex = p->pushTexture(bytes.data, bytes.size, img.mimeType.c_str(),
                    slot.srgb ? TextureProvider::TextureFlags::sRGB
                              : TextureProvider::TextureFlags::NONE);
            if (!tex) {
                const char* why = p->getPushMessage();
                if (basisOnly) {
                    // No transcoder for Basis Universal here: the model loads untextured.
                    std::fprintf(stderr, "Texture %d left unbound: %s\n", texture,
                            why ? why : "its KTX2 image cannot be decoded");
                    mTextures[slotKey(texture, slot.srgb)] = nullptr;
                    continue;
                }
                // A texture with a core image must decode; a refusal ends the load.
                error = "image " + std::to_string(image) + " cannot be decoded: " +
                        (why ? why : "unknown reason");
                return false;
            }
            owned.push_back(tex);
            mTextures[slotKey(texture, slot.srgb)] = tex;
        }
    }

    for (auto& [provider, state] : pending) {
        provider->waitForCompletion();
        provider->updateQueue();
        // Empties the provider's queue of finished textures. The results are dropped because owned
        // already has the pointers.
        while (provider->popTexture()) {}
        // The provider may have served earlier loads, so only differences count: pushed from 7 to
        // 10 and decoded from 7 to 9 is 2 of 3, a failure.
        const size_t pushed = provider->getPushedCount() - state.pushedBefore;
        const size_t decoded = provider->getDecodedCount() - state.decodedBefore;
        if (decoded < pushed) {
            const char* why = provider->getPopMessage();
            error = std::string("an image could not be decoded: ") +
                    (why ? why : "unknown reason");
            return false;
        }
    }
    return true;
}

// Null covers no texture, one never loaded in this colour space and one left unbound.
Texture* TextureSet::get(int32_t texture, bool srgb) const noexcept {
    if (texture == doc::kNone) return nullptr;
    auto it = mTextures.find(slotKey(texture, srgb));
    return it == mTextures.end() ? nullptr : it->second;
}

// Returns null with error set when the provider has no match. Whoever receives the instance must
// destroy it.
MaterialInstance* createMaterialInstance(MaterialProvider& provider, const doc::Document& d,
        int32_t material, bool hasVertexColors, const TextureSet& textures, std::string& error) {
    const doc::Material defaults;
    // A primitive without a material takes the default values. defaults must live as long as this
    // reference.
    const doc::Material& m = material == doc::kNone ? defaults : d.materials[material];

    // The key follows what was actually loaded, not what the document mentions, so an unbound
    // texture selects a material that does not sample it.
    auto bound = [&](const doc::TextureInfo& info, bool srgb) {
        return textures.get(info.texture, srgb) != nullptr;
    };
    MaterialKey key;
    key.doubleSided = m.doubleSided;
    key.unlit = m.unlit;
    key.hasVertexColors = hasVertexColors;
    key.alphaMode = m.alphaMode == doc::AlphaMode::Mask ? AlphaMode::MASK
            : m.alphaMode == doc::AlphaMode::Blend ? AlphaMode::BLEND : AlphaMode::OPAQUE;
    key.hasBaseColorTexture = bound(m.baseColorTexture, true);
    key.baseColorUV = texCoordOf(m.baseColorTexture);
    key.hasMetallicRoughnessTexture = bound(m.metallicRoughnessTexture, false);
    key.metallicRoughnessUV = texCoordOf(m.metallicRoughnessTexture);
    key.hasNormalTexture = bound(m.normalTexture, false);
    key.normalUV = texCoordOf(m.normalTexture);
    key.hasOcclusionTexture = bound(m.occlusionTexture, false);
    key.aoUV = texCoordOf(m.occlusionTexture);
    key.hasEmissiveTexture = bound(m.emissiveTexture, true);
    key.emissiveUV = texCoordOf(m.emissiveTexture);
    for (const Slot& slot : kSlots) {
        // One transformed slot is enough to ask for UV matrices, even if its texture is unbound.
        if ((m.*slot.info).hasTransform) key.hasTextureTransforms = true;
    }

    UvMap uvmap{};
    const char* label = m.name.empty() ? "material" : m.name.c_str();
    MaterialInstance* mi = provider.createMaterialInstance(&key, &uvmap, label,
            m.extras.empty() ? nullptr : m.extras.c_str());
    if (!mi) {
        error = "no material for glTF material " + std::to_string(material);
        return nullptr;
    }

    // The factors are passed as linear values, so no sRGB conversion is applied to them.
    mi->setParameter("baseColorFactor", RgbaType::LINEAR, m.baseColorFactor);
    mi->setParameter("metallicFactor", m.metallicFactor);
    mi->setParameter("roughnessFactor", m.roughnessFactor);
    mi->setParameter("emissiveFactor", RgbType::LINEAR, m.emissiveFactor);
    mi->setParameter("emissiveStrength", m.emissiveStrength);
    mi->setParameter("normalScale", m.normalTexture.scale);
    // For occlusion, the scale field carries the strength.
    mi->setParameter("aoStrength", m.occlusionTexture.scale);
    mi->setParameter("alphaCutoff", m.alphaCutoff);
    for (const Slot& slot : kSlots) {
        const doc::TextureInfo& info = m.*slot.info;
        Texture* tex = textures.get(info.texture, slot.srgb);
        if (!tex) continue;
        mi->setParameter(slot.map, tex, samplerOf(d, info.texture));
        // Slots without a transform get no matrix from here.
        if (info.hasTransform) mi->setParameter(slot.uvMatrix, uvMatrix(info.transform));
    }
    return mi;
}

} // namespace filament::gltfio
