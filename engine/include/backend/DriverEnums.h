/*
 * Defines the limits and enumerations that describe vertices, primitives, samplers, pixels and
 * textures to a backend. Pixels in client memory are described by a PixelDataFormat with a
 * PixelDataType, or by a CompressedPixelDataType when they come in blocks, while TextureFormat
 * names how the texture itself stores them. The enums have fixed underlying types, and many number
 * their entries by position, so inserting or moving an entry changes the values after it.
 * TextureUsage is the one set of flags, and the trait specialisation near the end gives it its
 * bitwise operators.
 */
#ifndef TNT_FILAMENT_BACKEND_DRIVERENUMS_H
#define TNT_FILAMENT_BACKEND_DRIVERENUMS_H

#include <utils/BitmaskEnum.h>
#include <utils/compiler.h>

#include <cstddef>
#include <cstdint>

namespace filament::backend {

// Matches the VertexAttribute slots, which run from 0 to 15.
static constexpr size_t MAX_VERTEX_ATTRIBUTE_COUNT = 16;
static constexpr size_t MAX_VERTEX_BUFFER_COUNT = 16;
static constexpr size_t CONFIG_MAX_MORPH_TARGET_COUNT = 256;
static constexpr size_t CONFIG_MAX_BONE_COUNT = 256;

enum class Backend : uint8_t {
    DEFAULT = 0, // the platform's driver; headless here
    OPENGL = 1,
    VULKAN = 2,
    METAL = 3,
    NOOP = 4,    // a driver that does nothing, for tests
};

// DEFAULT has no case of its own and gives "Unknown", as does a value outside the enum. The
// results are string literals, so callers must not free them.
constexpr const char* backendToString(Backend backend) {
    switch (backend) {
        case Backend::NOOP: return "Noop";
        case Backend::OPENGL: return "OpenGL";
        case Backend::VULKAN: return "Vulkan";
        case Backend::METAL: return "Metal";
        default: return "Unknown";
    }
}

enum class FeatureLevel : uint8_t {
    FEATURE_LEVEL_0 = 0,
    FEATURE_LEVEL_1,
    FEATURE_LEVEL_2,
    FEATURE_LEVEL_3,
};

// Numbering starts at 1, so a zeroed value is neither model.
enum class ShaderModel : uint8_t {
    MOBILE = 1,
    DESKTOP = 2,
};

// The drawable types carry the same numbers as glTF primitive modes. The gaps at 2 and 6 are line
// loops and triangle fans, which have no entry here.
enum class PrimitiveType : uint8_t {
    POINTS = 0,
    LINES = 1,
    LINE_STRIP = 3,
    TRIANGLES = 4,
    TRIANGLE_STRIP = 5,
    NONE = 0xFF,
};

// Vertex attribute slots. A plain enum, so that slots can be used as indices.
enum VertexAttribute : uint8_t {
    POSITION = 0,
    TANGENTS = 1,
    COLOR = 2,
    UV0 = 3,
    UV1 = 4,
    BONE_INDICES = 5,
    BONE_WEIGHTS = 6,
    // slot 7 is unused
    CUSTOM0 = 8,
    CUSTOM1 = 9,
    CUSTOM2 = 10,
    CUSTOM3 = 11,
    CUSTOM4 = 12,
    CUSTOM5 = 13,
    CUSTOM6 = 14,
    CUSTOM7 = 15,

    // The morph names are aliases, not extra slots: MORPH_POSITION_0 and CUSTOM0 are both 8, and
    // MORPH_TANGENTS_3 and CUSTOM7 are both 15. A mesh therefore cannot use a slot for morph data
    // and for a custom attribute at once.
    MORPH_POSITION_0 = CUSTOM0,
    MORPH_POSITION_1 = CUSTOM1,
    MORPH_POSITION_2 = CUSTOM2,
    MORPH_POSITION_3 = CUSTOM3,
    MORPH_TANGENTS_0 = CUSTOM4,
    MORPH_TANGENTS_1 = CUSTOM5,
    MORPH_TANGENTS_2 = CUSTOM6,
    MORPH_TANGENTS_3 = CUSTOM7,
};

// Types of vertex and index elements.
enum class ElementType : uint8_t {
    BYTE,
    BYTE2,
    BYTE3,
    BYTE4,
    UBYTE,
    UBYTE2,
    UBYTE3,
    UBYTE4,
    SHORT,
    SHORT2,
    SHORT3,
    SHORT4,
    USHORT,
    USHORT2,
    USHORT3,
    USHORT4,
    // The 32-bit integers come as scalars only, unlike the other component types, which have forms
    // of up to four components.
    INT,
    UINT,
    FLOAT,
    FLOAT2,
    FLOAT3,
    FLOAT4,
    HALF,
    HALF2,
    HALF3,
    HALF4,
};

enum class BufferObjectBinding : uint8_t {
    VERTEX,
    UNIFORM,
    SHADER_STORAGE,
};

enum class BufferUsage : uint8_t {
    STATIC,
    DYNAMIC,
};

// By position FRONT is 1 and BACK is 2, so FRONT_AND_BACK, 3, equals both bits together.
enum class CullingMode : uint8_t {
    NONE,
    FRONT,
    BACK,
    FRONT_AND_BACK,
};

enum class SamplerType : uint8_t {
    SAMPLER_2D,
    SAMPLER_2D_ARRAY,
    SAMPLER_CUBEMAP,
    SAMPLER_EXTERNAL,
    SAMPLER_3D,
    SAMPLER_CUBEMAP_ARRAY,
};

// For a coordinate of 1.25, clamping samples the edge at 1, repeating samples 0.25 and mirroring
// samples 0.75.
enum class SamplerWrapMode : uint8_t {
    CLAMP_TO_EDGE,
    REPEAT,
    MIRRORED_REPEAT,
};

// The first two values sample without mipmaps and agree with SamplerMagFilter. From 2 on, the
// first word is the filter within a level and the last the filter between levels.
enum class SamplerMinFilter : uint8_t {
    NEAREST = 0,
    LINEAR = 1,
    NEAREST_MIPMAP_NEAREST = 2,
    LINEAR_MIPMAP_NEAREST = 3,
    NEAREST_MIPMAP_LINEAR = 4,
    LINEAR_MIPMAP_LINEAR = 5,
};

enum class SamplerMagFilter : uint8_t {
    NEAREST = 0,
    LINEAR = 1,
};

enum class SamplerCompareMode : uint8_t {
    NONE = 0,
    COMPARE_TO_TEXTURE = 1,
};

enum class SamplerCompareFunction : uint8_t {
    LE = 0,
    GE,
    L,
    G,
    E,
    NE,
    A,
    N,
};

// Layout of pixels in client memory.
enum class PixelDataFormat : uint8_t {
    // In the first eight entries an odd value marks an integer format, and value / 2 + 1 is the
    // channel count: RGBA is 6, so 6 / 2 + 1 = 4.
    R,
    R_INTEGER,
    RG,
    RG_INTEGER,
    RGB,
    RGB_INTEGER,
    RGBA,
    RGBA_INTEGER,
    UNUSED,
    DEPTH_COMPONENT,
    DEPTH_STENCIL,
    ALPHA,
};

// Type of the components of pixels in client memory.
enum class PixelDataType : uint8_t {
    UBYTE,
    BYTE,
    USHORT,
    SHORT,
    UINT,
    INT,
    HALF,
    FLOAT,
    // PixelBufferDescriptor sets this type for block data and keeps the actual format in its
    // compressedFormat field.
    COMPRESSED,
    // Packed types hold a whole pixel in one value, so pixel size is not channels times component
    // size: USHORT_565 takes 5 + 6 + 5 = 16 bits.
    UINT_10F_11F_11F_REV,
    USHORT_565,
    UINT_2_10_10_10_REV,
};

// Block-compressed formats of pixels in client memory.
enum class CompressedPixelDataType : uint16_t {
    // The entries follow the order of the compressed ones in TextureFormat but count from 0:
    // EAC_R11 is 0 here and 55 there. A plain cast between the two enums therefore names the wrong
    // format.
    EAC_R11, EAC_R11_SIGNED, EAC_RG11, EAC_RG11_SIGNED,
    ETC2_RGB8, ETC2_SRGB8,
    ETC2_RGB8_A1, ETC2_SRGB8_A1,
    ETC2_EAC_RGBA8, ETC2_EAC_SRGBA8,

    DXT1_RGB, DXT1_RGBA, DXT3_RGBA, DXT5_RGBA,
    DXT1_SRGB, DXT1_SRGBA, DXT3_SRGBA, DXT5_SRGBA,

    RED_RGTC1, SIGNED_RED_RGTC1, RED_GREEN_RGTC2, SIGNED_RED_GREEN_RGTC2,

    RGB_BPTC_SIGNED_FLOAT, RGB_BPTC_UNSIGNED_FLOAT, RGBA_BPTC_UNORM, SRGB_ALPHA_BPTC_UNORM,

    // An ASTC block takes 16 bytes whatever its footprint, so 4x4 costs 8 bits per pixel and 8x8
    // costs 2. Partial blocks at the edges count as whole ones.
    RGBA_ASTC_4x4, RGBA_ASTC_5x4, RGBA_ASTC_5x5, RGBA_ASTC_6x5, RGBA_ASTC_6x6, RGBA_ASTC_8x5,
    RGBA_ASTC_8x6, RGBA_ASTC_8x8, RGBA_ASTC_10x5, RGBA_ASTC_10x6, RGBA_ASTC_10x8, RGBA_ASTC_10x10,
    RGBA_ASTC_12x10, RGBA_ASTC_12x12,
    SRGB8_ALPHA8_ASTC_4x4, SRGB8_ALPHA8_ASTC_5x4, SRGB8_ALPHA8_ASTC_5x5, SRGB8_ALPHA8_ASTC_6x5,
    SRGB8_ALPHA8_ASTC_6x6, SRGB8_ALPHA8_ASTC_8x5, SRGB8_ALPHA8_ASTC_8x6, SRGB8_ALPHA8_ASTC_8x8,
    SRGB8_ALPHA8_ASTC_10x5, SRGB8_ALPHA8_ASTC_10x6, SRGB8_ALPHA8_ASTC_10x8, SRGB8_ALPHA8_ASTC_10x10,
    SRGB8_ALPHA8_ASTC_12x10, SRGB8_ALPHA8_ASTC_12x12,
};

// Internal formats of textures.
enum class TextureFormat : uint16_t {
    // 8 bits per pixel
    R8, R8_SNORM, R8UI, R8I, STENCIL8,

    // 16 bits per pixel
    R16F, R16UI, R16I,
    RG8, RG8_SNORM, RG8UI, RG8I,
    RGB565,
    RGB9_E5,
    RGB5_A1,
    RGBA4,
    DEPTH16,

    // 24 bits per pixel
    RGB8, SRGB8, RGB8_SNORM, RGB8UI, RGB8I,
    DEPTH24,

    // 32 bits per pixel
    R32F, R32UI, R32I,
    RG16F, RG16UI, RG16I,
    R11F_G11F_B10F,
    RGBA8, SRGB8_A8, RGBA8_SNORM,
    UNUSED,
    RGB10_A2, RGBA8UI, RGBA8I,
    DEPTH32F, DEPTH24_STENCIL8, DEPTH32F_STENCIL8,

    // 48 bits per pixel
    RGB16F, RGB16UI, RGB16I,

    // 64 bits per pixel
    RG32F, RG32UI, RG32I,
    RGBA16F, RGBA16UI, RGBA16I,

    // 96 bits per pixel
    RGB32F, RGB32UI, RGB32I,

    // 128 bits per pixel
    RGBA32F, RGBA32UI, RGBA32I,

    // compressed formats
    EAC_R11, EAC_R11_SIGNED, EAC_RG11, EAC_RG11_SIGNED,
    ETC2_RGB8, ETC2_SRGB8,
    ETC2_RGB8_A1, ETC2_SRGB8_A1,
    ETC2_EAC_RGBA8, ETC2_EAC_SRGBA8,

    DXT1_RGB, DXT1_RGBA, DXT3_RGBA, DXT5_RGBA,
    DXT1_SRGB, DXT1_SRGBA, DXT3_SRGBA, DXT5_SRGBA,

    RED_RGTC1, SIGNED_RED_RGTC1, RED_GREEN_RGTC2, SIGNED_RED_GREEN_RGTC2,

    RGB_BPTC_SIGNED_FLOAT, RGB_BPTC_UNSIGNED_FLOAT, RGBA_BPTC_UNORM, SRGB_ALPHA_BPTC_UNORM,

    RGBA_ASTC_4x4, RGBA_ASTC_5x4, RGBA_ASTC_5x5, RGBA_ASTC_6x5, RGBA_ASTC_6x6, RGBA_ASTC_8x5,
    RGBA_ASTC_8x6, RGBA_ASTC_8x8, RGBA_ASTC_10x5, RGBA_ASTC_10x6, RGBA_ASTC_10x8, RGBA_ASTC_10x10,
    RGBA_ASTC_12x10, RGBA_ASTC_12x12,
    SRGB8_ALPHA8_ASTC_4x4, SRGB8_ALPHA8_ASTC_5x4, SRGB8_ALPHA8_ASTC_5x5, SRGB8_ALPHA8_ASTC_6x5,
    SRGB8_ALPHA8_ASTC_6x6, SRGB8_ALPHA8_ASTC_8x5, SRGB8_ALPHA8_ASTC_8x6, SRGB8_ALPHA8_ASTC_8x8,
    SRGB8_ALPHA8_ASTC_10x5, SRGB8_ALPHA8_ASTC_10x6, SRGB8_ALPHA8_ASTC_10x8, SRGB8_ALPHA8_ASTC_10x10,
    SRGB8_ALPHA8_ASTC_12x10, SRGB8_ALPHA8_ASTC_12x12,
};

enum class TextureUsage : uint16_t {
    NONE = 0x0000,
    COLOR_ATTACHMENT = 0x0001,
    DEPTH_ATTACHMENT = 0x0002,
    STENCIL_ATTACHMENT = 0x0004,
    UPLOADABLE = 0x0008,
    SAMPLEABLE = 0x0010,
    SUBPASS_INPUT = 0x0020,
    BLIT_SRC = 0x0040,
    BLIT_DST = 0x0080,
    PROTECTED = 0x0100,
    // Gives 0x0008 | 0x0010 = 0x0018. Inside the braces the entries still have the integer type,
    // so this works before the enum's own operators are enabled.
    DEFAULT = UPLOADABLE | SAMPLEABLE,
};

enum class TextureSwizzle : uint8_t {
    SUBSTITUTE_ZERO,
    SUBSTITUTE_ONE,
    // Channels start at value 2, after the two constants, so a channel index needs an offset of
    // CHANNEL_0 and a zeroed swizzle reads as constant zero.
    CHANNEL_0,
    CHANNEL_1,
    CHANNEL_2,
    CHANNEL_3,
};

// Value / 2 gives the axis and an odd value the negative side: NEGATIVE_Y is 3, so axis 1,
// negative.
enum class TextureCubemapFace : uint8_t {
    POSITIVE_X = 0,
    NEGATIVE_X = 1,
    POSITIVE_Y = 2,
    NEGATIVE_Y = 3,
    POSITIVE_Z = 4,
    NEGATIVE_Z = 5,
};

} // namespace filament::backend

// Stands outside filament::backend because a specialisation of a utils template must be declared
// in a namespace enclosing utils. Without it, combining two usages with | would not compile, as
// scoped enums have no bitwise operators.
template<>
struct utils::EnableBitMaskOperators<filament::backend::TextureUsage> : public std::true_type {};

namespace filament {
// Vertex attributes are named in the filament namespace as well.
using VertexAttribute = backend::VertexAttribute;
} // namespace filament

#endif // TNT_FILAMENT_BACKEND_DRIVERENUMS_H
