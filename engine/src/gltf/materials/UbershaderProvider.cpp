// MaterialProvider over an ubershader archive: one material per catalogue entry, made on first
// use, chosen by shading, blending and the features a key needs.
#include <gltfio/MaterialProvider.h>

#include "gltf/materials/UberArchive.h"

#include "core/materials/FMaterial.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>

#include <utils/Log.h>
#include <utils/Panic.h>

#include <mutex>
#include <string>
#include <vector>

namespace filament::gltfio {

namespace {

// A feature of the catalogue and whether a key needs it.
struct Feature {
    const char* name;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
    bool (*needed)(MaterialKey const& key);
    bool extension;     // dropped from the key when no material offers it
};

// Both matching and the fallback walk this table. A row tests the feature's main flag only: a
// clear coat texture flag by itself asks for nothing here. A new row marked as an extension also
// needs its flag cleared in clearExtensions, or the second search would fail on the same need as
// the first.
const Feature FEATURES[] = {
    { "vertexColors", [](MaterialKey const& k) { return k.hasVertexColors; }, false },
    { "baseColorTexture", [](MaterialKey const& k) { return k.hasBaseColorTexture; }, false },
    { "normalTexture", [](MaterialKey const& k) { return k.hasNormalTexture; }, false },
    { "occlusionTexture", [](MaterialKey const& k) { return k.hasOcclusionTexture; }, false },
    { "emissiveTexture", [](MaterialKey const& k) { return k.hasEmissiveTexture; }, false },
    { "metallicRoughnessTexture",
            [](MaterialKey const& k) { return k.hasMetallicRoughnessTexture; }, false },
    { "textureTransforms", [](MaterialKey const& k) { return k.hasTextureTransforms; }, false },
    { "clearCoat", [](MaterialKey const& k) { return k.hasClearCoat; }, true },
    { "sheen", [](MaterialKey const& k) { return k.hasSheen; }, true },
    { "transmission", [](MaterialKey const& k) { return k.hasTransmission; }, true },
    { "volume", [](MaterialKey const& k) { return k.hasVolume; }, true },
    { "ior", [](MaterialKey const& k) { return k.hasIOR; }, true },
    { "specular", [](MaterialKey const& k) { return k.hasSpecular; }, true },
    { "specularGlossiness", [](MaterialKey const& k) { return k.useSpecularGlossiness; }, true },
};

// Resets the flag behind each extension row of FEATURES, together with the texture flags that
// belong to it, so that the key no longer mentions a texture of a dropped extension.
void clearExtensions(MaterialKey* key) noexcept {
    key->hasClearCoat = key->hasClearCoatTexture = false;
    key->hasClearCoatRoughnessTexture = key->hasClearCoatNormalTexture = false;
    key->hasSheen = key->hasSheenColorTexture = key->hasSheenRoughnessTexture = false;
    key->hasTransmission = key->hasTransmissionTexture = false;
    key->hasVolume = key->hasVolumeThicknessTexture = false;
    key->hasIOR = false;
    key->hasSpecular = key->hasSpecularTexture = key->hasSpecularColorTexture = false;
    key->useSpecularGlossiness = key->hasSpecularGlossinessTexture = false;
}

// Tells whether clearing the extensions could change the outcome of a search; when false, a second
// search would only repeat the first.
bool hasExtensions(MaterialKey const& key) noexcept {
    for (Feature const& f : FEATURES) {
        if (f.extension && f.needed(key)) {
            return true;
        }
    }
    return false;
}

bool blendingMatches(Material::BlendingMode blending, AlphaMode mode) noexcept {
    switch (mode) {
        case AlphaMode::OPAQUE:
            return blending == Material::BlendingMode::OPAQUE;
        case AlphaMode::MASK:
            return blending == Material::BlendingMode::MASKED;
        case AlphaMode::BLEND:
            // Either blending will do, so when an archive has both, the earlier entry is taken.
            return blending == Material::BlendingMode::FADE ||
                   blending == Material::BlendingMode::TRANSPARENT;
    }
    return false;
}

// A material fits when shading and blending agree and no feature conflicts. The test runs both
// ways: a key with only a base colour texture is refused by a material that lacks
// baseColorTexture, and also by one that requires normalTexture. Support that is neither
// UNSUPPORTED nor REQUIRED fits whether or not the key needs the feature.
bool serves(MaterialDescription const& d, MaterialKey const& key) noexcept {
    Material::Shading const shading = key.unlit ? Material::Shading::UNLIT
                                                : Material::Shading::LIT;
    if (d.shading != shading || !blendingMatches(d.blending, key.alphaMode)) {
        return false;
    }
    for (Feature const& f : FEATURES) {
        FeatureSupport const support = d.getFeature(f.name);
        bool const needed = f.needed(key);
        if ((needed && support == FeatureSupport::UNSUPPORTED) ||
                (!needed && support == FeatureSupport::REQUIRED)) {
            return false;
        }
    }
    return true;
}

// The ubershader reads two UV sets: a texture on a later texcoord cannot be honoured.
void dropTexturesBeyondUv1(MaterialKey* key) {
    // The slot points at the key's own flag, so clearing it through the table changes the key
    // itself.
    struct Slot { bool* has; uint8_t uv; const char* name; };
    Slot const slots[] = {
        { &key->hasBaseColorTexture, key->baseColorUV, "base colour" },
        { &key->hasNormalTexture, key->normalUV, "normal" },
        { &key->hasOcclusionTexture, key->aoUV, "occlusion" },
        { &key->hasEmissiveTexture, key->emissiveUV, "emissive" },
        { &key->hasMetallicRoughnessTexture, key->metallicRoughnessUV, "metallic-roughness" },
    };
    for (Slot const& slot : slots) {
        if (*slot.has && slot.uv > 1) {
            utils::slog.w << "The " << slot.name << " texture uses texcoord " << int(slot.uv)
                          << "; the ubershader reads only 0 and 1, so it is dropped"
                          << utils::io::endl;
            *slot.has = false;
        }
    }
}

// Must run before the search, so that textures which will not be used do not count as needs. The
// unlit step comes first: a normal map on texcoord 3 of an unlit surface is already gone when the
// texcoords are checked, and causes no warning.
void constrainKey(MaterialKey* key) {
    if (key->unlit) {
        // Unlit surfaces use the base colour only.
        key->hasNormalTexture = key->hasOcclusionTexture = false;
        key->hasEmissiveTexture = key->hasMetallicRoughnessTexture = false;
        // This also leaves an unlit key with no extensions, so getMaterial never tries its
        // fallback for one.
        clearExtensions(key);
    }
    dropTexturesBeyondUv1(key);
}

// Expects a key that has been through constrainKey. The map is indexed by the source texcoord:
// with a single texture on texcoord 1, entry 1 becomes UV1 and entry 0 stays UNUSED. Textures
// sharing a texcoord write the same value, so their order does not matter.
void fillUvMap(MaterialKey const& key, UvMap* uvmap) noexcept {
    uvmap->fill(UNUSED);
    auto use = [uvmap](bool has, uint8_t uv) {
        if (has && uv < 2) {
            (*uvmap)[uv] = uv == 0 ? UV0 : UV1;
        }
    };
    use(key.hasBaseColorTexture, key.baseColorUV);
    use(key.hasNormalTexture, key.normalUV);
    use(key.hasOcclusionTexture, key.aoUV);
    use(key.hasEmissiveTexture, key.emissiveUV);
    use(key.hasMetallicRoughnessTexture, key.metallicRoughnessUV);
}

// Requests go from a narrowed key to an index in the archive, and from there to a material built
// once and kept. The archive never changes after construction, so searching it needs no lock; the
// two lists of built materials do change and are touched only under the mutex. Deleting the
// provider does not destroy its materials: destroyMaterials does that.
class UbershaderProvider final : public MaterialProvider {
public:
    // The list is sized from the member, not from the parameter, which has been moved from by
    // then. This relies on mArchive being declared before mByEntry, since members are initialised
    // in declaration order.
    UbershaderProvider(Engine* engine, UberArchive archive)
        : mEngine(engine), mArchive(std::move(archive)),
          mByEntry(mArchive.entries.size(), nullptr) {}

    MaterialInstance* createMaterialInstance(MaterialKey* config, UvMap* uvmap,
            const char* label, const char* extras) override {
        // A null config comes back as a null material, so the code below may dereference config
        // freely.
        Material* material = getMaterial(config, uvmap, label);
        if (!material) {
            return nullptr;
        }
        MaterialInstance* instance = material->createInstance(label);
        instance->setDoubleSided(config->doubleSided);
        // The indices come from the key as getMaterial left it, so a texture dropped there is set
        // to -1 even if the caller had asked for it.
        setIndex(instance, "baseColorIndex", config->hasBaseColorTexture, config->baseColorUV);
        setIndex(instance, "normalIndex", config->hasNormalTexture, config->normalUV);
        setIndex(instance, "metallicRoughnessIndex", config->hasMetallicRoughnessTexture,
                config->metallicRoughnessUV);
        setIndex(instance, "aoIndex", config->hasOcclusionTexture, config->aoUV);
        setIndex(instance, "emissiveIndex", config->hasEmissiveTexture, config->emissiveUV);
        return instance;
    }

    // Edits the caller's key down to what the chosen material serves; the caller should read it
    // again afterwards. When no entry matches, the null return leaves uvmap unwritten, but the key
    // stays narrowed.
    Material* getMaterial(MaterialKey* config, UvMap* uvmap, const char* label) override {
        if (!config) {
            return nullptr;
        }
        constrainKey(config);
        int entry = findEntry(*config);
        // Extensions are given up all together, not one by one. If a key needs sheen and clear
        // coat and the archive offers only sheen, the second search runs without both.
        if (entry < 0 && hasExtensions(*config)) {
            utils::slog.w << "No ubershader material offers the extensions of \""
                          << (label ? label : "") << "\"; using one without them"
                          << utils::io::endl;
            clearExtensions(config);
            entry = findEntry(*config);
        }
        if (entry < 0) {
            utils::slog.e << "The ubershader archive holds no material for \""
                          << (label ? label : "") << "\"" << utils::io::endl;
            return nullptr;
        }
        if (uvmap) {
            fillUvMap(*config, uvmap);
        }
        // Loads on several threads share the provider.
        std::lock_guard<std::mutex> const lock(mMutex);
        // The lock is held through the build as well, so two threads asking for the same entry
        // cannot both make it.
        return materialAt(size_t(entry));
    }

    const Material* const* getMaterials() const noexcept override {
        std::lock_guard<std::mutex> const lock(mMutex);
        // The pointer is into the vector's own storage, so it holds only until a material is next
        // made or destroyed.
        return mMaterials.empty() ? nullptr : mMaterials.data();
    }

    size_t getMaterialsCount() const noexcept override {
        std::lock_guard<std::mutex> const lock(mMutex);
        // Counts the materials made so far, not the catalogue's entries: it is 0 until the first
        // successful getMaterial.
        return mMaterials.size();
    }

    void destroyMaterials() override {
        std::lock_guard<std::mutex> const lock(mMutex);
        // Each material leaves the lists only once the engine has destroyed it, so a refusal
        // (live instances) leaves the provider consistent.
        while (!mMaterials.empty()) {
            Material const* material = mMaterials.back();
            mEngine->destroy(material);
            mMaterials.pop_back();
            // Clearing the slot makes a later request build the material anew instead of returning
            // a destroyed one.
            for (Material*& m : mByEntry) {
                if (m == material) {
                    m = nullptr;
                }
            }
        }
    }

    bool needsDummyData(VertexAttribute attrib) const noexcept override {
        // The ubershader always reads both UV sets and the vertex colour.
        return attrib == backend::VertexAttribute::UV0 ||
               attrib == backend::VertexAttribute::UV1 ||
               attrib == backend::VertexAttribute::COLOR;
    }

private:
    // The first entry that fits wins, so the catalogue's order is its order of preference. Returns
    // -1 when none fits.
    int findEntry(MaterialKey const& key) const noexcept {
        for (size_t i = 0; i < mArchive.entries.size(); ++i) {
            if (serves(mArchive.entries[i].description, key)) {
                return int(i);
            }
        }
        return -1;
    }

    // The caller must hold mMutex. A new material enters both lists together, which keeps them in
    // step for destroyMaterials.
    Material* materialAt(size_t entry) {
        if (!mByEntry[entry]) {
            std::string const& package = mArchive.entries[entry].package;
            Material* material = Material::Builder()
                    .package(package.data(), package.size())
                    .build(*mEngine);
            // A failed build is not remembered: the slot stays null and the next request tries
            // again.
            if (!material) {
                return nullptr;
            }
            mByEntry[entry] = material;
            mMaterials.push_back(material);
        }
        return mByEntry[entry];
    }

    // Archives made elsewhere may lack the index parameters, or declare them otherwise.
    static void setIndex(MaterialInstance* instance, const char* name, bool has, uint8_t uv) {
        MaterialDescription const& d = downcast(*instance->getMaterial()).getDescription();
        ParameterDecl const* p = d.findParameter(name);
        if (p && !p->sampler && p->type == Material::ParameterType::INT) {
            // For example, a normal map on texcoord 1 sets normalIndex to 1, and no normal map
            // sets it to -1. The casts give both branches the type that an INT parameter takes.
            instance->setParameter(name, has ? int32_t(uv) : int32_t(-1));
        }
    }

    Engine* mEngine;
    UberArchive const mArchive;
    mutable std::mutex mMutex;                  // guards the two lists
    // Runs parallel to mArchive.entries: slot i holds the material built from entry i.
    std::vector<Material*> mByEntry;            // null until made
    std::vector<const Material*> mMaterials;    // in the order they were made
};

} // namespace

// A null engine or an unreadable archive ends in a panic, not in a null return. No material is
// built here; that waits for the first request. The caller owns the provider returned.
MaterialProvider* createUbershaderProvider(Engine* engine, const void* archive,
        size_t archiveByteCount) {
    ASSERT_PRECONDITION(engine != nullptr, "createUbershaderProvider needs an engine");
    UberArchive parsed;
    std::string error;
    if (!loadUberArchive(archive, archiveByteCount, &parsed, &error)) {
        PANIC_POSTCONDITION("Unable to read the ubershader archive: %s", error.c_str());
    }
    return new UbershaderProvider(engine, std::move(parsed));
}

} // namespace filament::gltfio
