// Picks and instantiates the material for a glTF material description.
//
// Every material of the built-in ubershader archive declares all of the parameters below,
// whatever its shading or blending, so a loader may set any of them without checking:
//
//   "baseColorFactor"          float4  linear, premultiplied           default (1, 1, 1, 1)
//   "metallicFactor"           float                                   default 1
//   "roughnessFactor"          float                                   default 1
//   "emissiveFactor"           float3  linear                          default (0, 0, 0)
//   "emissiveStrength"         float   KHR_materials_emissive_strength default 1
//   "normalScale"              float                                   default 1
//   "aoStrength"               float   occlusion strength              default 1
//   "alphaCutoff"              float   used by masked materials        default 0.5
//
//   texture slots (sampler2d), unbound by default:
//   "baseColorMap", "normalMap", "metallicRoughnessMap", "occlusionMap", "emissiveMap"
//
//   per slot, the glTF texcoord index it reads (int, -1 when the key has no such texture; set
//   by createMaterialInstance from the key):
//   "baseColorIndex", "normalIndex", "metallicRoughnessIndex", "aoIndex", "emissiveIndex"
//
//   per slot, the KHR_texture_transform matrix (mat3, identity by default):
//   "baseColorUvMatrix", "normalUvMatrix", "metallicRoughnessUvMatrix", "occlusionUvMatrix",
//   "emissiveUvMatrix"
//
// The archive's materials cover lit and unlit shading with opaque, masked and blended alpha.
// Keys asking for extensions the archive has no material for (clearcoat, sheen, transmission,
// volume, ior, specular, specular-glossiness) get the material without them.
#ifndef VELKARI_GLTFIO_MATERIALPROVIDER_H
#define VELKARI_GLTFIO_MATERIALPROVIDER_H

#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <backend/DriverEnums.h>

#include <array>

#include <stddef.h>
#include <stdint.h>

namespace filament {
class Engine;
} // namespace filament

namespace filament::gltfio {

enum class AlphaMode : uint8_t {
    OPAQUE,
    MASK,
    BLEND,
};

// What a glTF material needs from its shader. UV fields hold the glTF texcoord index of the
// matching texture and are read only when its has...Texture flag is set.
struct MaterialKey {
    bool doubleSided = false;
    bool unlit = false;
    bool hasVertexColors = false;
    bool hasBaseColorTexture = false;
    bool hasNormalTexture = false;
    bool hasOcclusionTexture = false;
    bool hasEmissiveTexture = false;
    bool useSpecularGlossiness = false;
    AlphaMode alphaMode = AlphaMode::OPAQUE;
    bool enableDiagnostics = false;
    bool hasMetallicRoughnessTexture = false;
    uint8_t metallicRoughnessUV = 0;
    bool hasSpecularGlossinessTexture = false;
    uint8_t specularGlossinessUV = 0;
    uint8_t baseColorUV = 0;
    bool hasClearCoatTexture = false;
    uint8_t clearCoatUV = 0;
    bool hasClearCoatRoughnessTexture = false;
    uint8_t clearCoatRoughnessUV = 0;
    bool hasClearCoatNormalTexture = false;
    uint8_t clearCoatNormalUV = 0;
    bool hasClearCoat = false;
    bool hasTransmission = false;
    bool hasTextureTransforms = false;
    uint8_t emissiveUV = 0;
    uint8_t aoUV = 0;
    uint8_t normalUV = 0;
    bool hasTransmissionTexture = false;
    uint8_t transmissionUV = 0;
    bool hasSheenColorTexture = false;
    uint8_t sheenColorUV = 0;
    bool hasSheenRoughnessTexture = false;
    uint8_t sheenRoughnessUV = 0;
    bool hasVolumeThicknessTexture = false;
    uint8_t volumeThicknessUV = 0;
    bool hasSheen = false;
    bool hasIOR = false;
    bool hasVolume = false;
    bool hasSpecular = false;
    bool hasSpecularTexture = false;
    bool hasSpecularColorTexture = false;
    uint8_t specularTextureUV = 0;
    uint8_t specularColorTextureUV = 0;
};

// Which shader UV set a glTF texcoord index is read from.
enum UvSet : uint8_t { UNUSED, UV0, UV1 };

// Indexed by glTF texcoord index.
using UvMap = std::array<UvSet, 8>;

// Number of distinct UV sets a map uses.
inline uint8_t getNumUvSets(UvMap const& uvmap) noexcept {
    bool uv0 = false;
    bool uv1 = false;
    for (UvSet set : uvmap) {
        uv0 = uv0 || set == UV0;
        uv1 = uv1 || set == UV1;
    }
    return uint8_t(uv1 ? 2 : uv0 ? 1 : 0);
}

class MaterialProvider {
public:
    virtual ~MaterialProvider() = default;

    // Creates an instance of the material that serves `config`, with the material's defaults
    // and the texcoord indices of the key set. `config` may be adjusted to what the material
    // supports (unlit drops the lighting textures, unsupported extensions are cleared) and
    // `uvmap` receives the UV set of each texcoord index. The instance is named `label`.
    // Null, with a message on stderr, when the archive holds no material for the key.
    virtual MaterialInstance* createMaterialInstance(MaterialKey* config, UvMap* uvmap,
            const char* label = "material", const char* extras = nullptr) = 0;

    // The material createMaterialInstance would use (made on first use), or null.
    virtual Material* getMaterial(MaterialKey* config, UvMap* uvmap,
            const char* label = "material") {
        return nullptr;
    }

    // The materials made so far, in the order they were made.
    virtual const Material* const* getMaterials() const noexcept = 0;
    virtual size_t getMaterialsCount() const noexcept = 0;

    // Destroys the materials made so far. Not called on destruction of the provider. Their
    // instances must be destroyed first: a live instance makes this a PreconditionPanic.
    virtual void destroyMaterials() = 0;

    // True when the material reads the attribute even where the primitive lacks it, so the
    // loader must supply placeholder data.
    virtual bool needsDummyData(VertexAttribute attrib) const noexcept = 0;
};

// A provider over an ubershader archive: a zstd frame holding the material catalogue. The
// provider keeps its own decompressed copy. An archive that does not decompress or parse
// (a null pointer included) is a PostconditionPanic.
MaterialProvider* createUbershaderProvider(Engine* engine, const void* archive,
        size_t archiveByteCount);

} // namespace filament::gltfio

#endif
