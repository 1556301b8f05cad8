// Texture and sampler enums of the backend: pixel layouts, internal formats, sampler states.
#ifndef VELKARI_BACKEND_TEXTUREENUMS_H
#define VELKARI_BACKEND_TEXTUREENUMS_H

#include <stddef.h>
#include <stdint.h>

namespace filament::backend {

enum class SamplerType : uint8_t {
    SAMPLER_2D,
    SAMPLER_2D_ARRAY,
    SAMPLER_CUBEMAP,
    SAMPLER_EXTERNAL,
    SAMPLER_3D,
};

// Layout of the pixels handed to Texture::setImage.
enum class PixelDataFormat : uint8_t {
    R, R_INTEGER, RG, RG_INTEGER, RGB, RGB_INTEGER, RGBA, RGBA_INTEGER,
    UNUSED, DEPTH_COMPONENT, DEPTH_STENCIL, ALPHA,
};

enum class PixelDataType : uint8_t {
    UBYTE, BYTE, USHORT, SHORT, UINT, INT, HALF, FLOAT,
    COMPRESSED,
    UINT_10F_11F_11F_REV, USHORT_565, UINT_2_10_10_10_REV,
};

// Block-compressed payloads, one value per TextureFormat of the same name.
enum class CompressedPixelDataType : uint16_t {
    EAC_R11, EAC_R11_SIGNED, EAC_RG11, EAC_RG11_SIGNED,
    ETC2_RGB8, ETC2_SRGB8, ETC2_RGB8_A1, ETC2_SRGB8_A1, ETC2_EAC_RGBA8, ETC2_EAC_SRGBA8,
    DXT1_RGB, DXT1_RGBA, DXT3_RGBA, DXT5_RGBA, DXT1_SRGB, DXT1_SRGBA, DXT3_SRGBA, DXT5_SRGBA,
    RED_RGTC1, SIGNED_RED_RGTC1, RED_GREEN_RGTC2, SIGNED_RED_GREEN_RGTC2,
    RGB_BPTC_SIGNED_FLOAT, RGB_BPTC_UNSIGNED_FLOAT, RGBA_BPTC_UNORM, SRGB_ALPHA_BPTC_UNORM,
    RGBA_ASTC_4x4, RGBA_ASTC_5x4, RGBA_ASTC_5x5, RGBA_ASTC_6x5, RGBA_ASTC_6x6, RGBA_ASTC_8x5,
    RGBA_ASTC_8x6, RGBA_ASTC_8x8, RGBA_ASTC_10x5, RGBA_ASTC_10x6, RGBA_ASTC_10x8,
    RGBA_ASTC_10x10, RGBA_ASTC_12x10, RGBA_ASTC_12x12,
    SRGB8_ALPHA8_ASTC_4x4, SRGB8_ALPHA8_ASTC_5x4, SRGB8_ALPHA8_ASTC_5x5, SRGB8_ALPHA8_ASTC_6x5,
    SRGB8_ALPHA8_ASTC_6x6, SRGB8_ALPHA8_ASTC_8x5, SRGB8_ALPHA8_ASTC_8x6, SRGB8_ALPHA8_ASTC_8x8,
    SRGB8_ALPHA8_ASTC_10x5, SRGB8_ALPHA8_ASTC_10x6, SRGB8_ALPHA8_ASTC_10x8,
    SRGB8_ALPHA8_ASTC_10x10, SRGB8_ALPHA8_ASTC_12x10, SRGB8_ALPHA8_ASTC_12x12,
};

// How a texture stores its texels.
enum class TextureFormat : uint16_t {
    // 8 bits per component
    R8, R8_SNORM, R8UI, R8I, RG8, RG8_SNORM, RG8UI, RG8I,
    RGB8, SRGB8, RGB8_SNORM, RGB8UI, RGB8I,
    RGBA8, SRGB8_A8, RGBA8_SNORM, RGBA8UI, RGBA8I,
    // 16 and 32 bits per component
    R16F, R16UI, R16I, RG16F, RG16UI, RG16I, RGB16F, RGB16UI, RGB16I, RGBA16F, RGBA16UI, RGBA16I,
    R32F, R32UI, R32I, RG32F, RG32UI, RG32I, RGB32F, RGB32UI, RGB32I, RGBA32F, RGBA32UI, RGBA32I,
    // packed
    RGB565, RGB5_A1, RGBA4, RGB10_A2, R11F_G11F_B10F, RGB9_E5,
    // depth and stencil
    DEPTH16, DEPTH24, DEPTH32F, DEPTH24_STENCIL8, DEPTH32F_STENCIL8, STENCIL8,
    // block-compressed, in the order of CompressedPixelDataType
    EAC_R11, EAC_R11_SIGNED, EAC_RG11, EAC_RG11_SIGNED,
    ETC2_RGB8, ETC2_SRGB8, ETC2_RGB8_A1, ETC2_SRGB8_A1, ETC2_EAC_RGBA8, ETC2_EAC_SRGBA8,
    DXT1_RGB, DXT1_RGBA, DXT3_RGBA, DXT5_RGBA, DXT1_SRGB, DXT1_SRGBA, DXT3_SRGBA, DXT5_SRGBA,
    RED_RGTC1, SIGNED_RED_RGTC1, RED_GREEN_RGTC2, SIGNED_RED_GREEN_RGTC2,
    RGB_BPTC_SIGNED_FLOAT, RGB_BPTC_UNSIGNED_FLOAT, RGBA_BPTC_UNORM, SRGB_ALPHA_BPTC_UNORM,
    RGBA_ASTC_4x4, RGBA_ASTC_5x4, RGBA_ASTC_5x5, RGBA_ASTC_6x5, RGBA_ASTC_6x6, RGBA_ASTC_8x5,
    RGBA_ASTC_8x6, RGBA_ASTC_8x8, RGBA_ASTC_10x5, RGBA_ASTC_10x6, RGBA_ASTC_10x8,
    RGBA_ASTC_10x10, RGBA_ASTC_12x10, RGBA_ASTC_12x12,
    SRGB8_ALPHA8_ASTC_4x4, SRGB8_ALPHA8_ASTC_5x4, SRGB8_ALPHA8_ASTC_5x5, SRGB8_ALPHA8_ASTC_6x5,
    SRGB8_ALPHA8_ASTC_6x6, SRGB8_ALPHA8_ASTC_8x5, SRGB8_ALPHA8_ASTC_8x6, SRGB8_ALPHA8_ASTC_8x8,
    SRGB8_ALPHA8_ASTC_10x5, SRGB8_ALPHA8_ASTC_10x6, SRGB8_ALPHA8_ASTC_10x8,
    SRGB8_ALPHA8_ASTC_10x10, SRGB8_ALPHA8_ASTC_12x10, SRGB8_ALPHA8_ASTC_12x12,
};

enum class TextureUsage : uint16_t {
    NONE = 0x0,
    COLOR_ATTACHMENT = 0x1,
    DEPTH_ATTACHMENT = 0x2,
    STENCIL_ATTACHMENT = 0x4,
    UPLOADABLE = 0x8,
    SAMPLEABLE = 0x10,
    SUBPASS_INPUT = 0x20,
    DEFAULT = UPLOADABLE | SAMPLEABLE,
};

constexpr TextureUsage operator|(TextureUsage a, TextureUsage b) noexcept {
    return TextureUsage(uint16_t(a) | uint16_t(b));
}
constexpr TextureUsage operator&(TextureUsage a, TextureUsage b) noexcept {
    return TextureUsage(uint16_t(a) & uint16_t(b));
}

enum class TextureSwizzle : uint8_t {
    SUBSTITUTE_ZERO, SUBSTITUTE_ONE, CHANNEL_0, CHANNEL_1, CHANNEL_2, CHANNEL_3,
};

enum class SamplerWrapMode : uint8_t { CLAMP_TO_EDGE, REPEAT, MIRRORED_REPEAT };

enum class SamplerMinFilter : uint8_t {
    NEAREST, LINEAR,
    NEAREST_MIPMAP_NEAREST, LINEAR_MIPMAP_NEAREST, NEAREST_MIPMAP_LINEAR, LINEAR_MIPMAP_LINEAR,
};

enum class SamplerMagFilter : uint8_t { NEAREST, LINEAR };

enum class SamplerCompareMode : uint8_t { NONE, COMPARE_TO_TEXTURE };

enum class SamplerCompareFunc : uint8_t { LE, GE, L, G, E, NE, A, N };

struct SamplerParams {
    SamplerMagFilter filterMag = SamplerMagFilter::NEAREST;
    SamplerMinFilter filterMin = SamplerMinFilter::NEAREST;
    SamplerWrapMode wrapS = SamplerWrapMode::CLAMP_TO_EDGE;
    SamplerWrapMode wrapT = SamplerWrapMode::CLAMP_TO_EDGE;
    SamplerWrapMode wrapR = SamplerWrapMode::CLAMP_TO_EDGE;
    uint8_t anisotropyLog2 = 0;
    SamplerCompareMode compareMode = SamplerCompareMode::NONE;
    SamplerCompareFunc compareFunc = SamplerCompareFunc::LE;

    friend bool operator==(SamplerParams const& a, SamplerParams const& b) noexcept {
        return a.filterMag == b.filterMag && a.filterMin == b.filterMin && a.wrapS == b.wrapS &&
               a.wrapT == b.wrapT && a.wrapR == b.wrapR && a.anisotropyLog2 == b.anisotropyLog2 &&
               a.compareMode == b.compareMode && a.compareFunc == b.compareFunc;
    }
    friend bool operator!=(SamplerParams const& a, SamplerParams const& b) noexcept {
        return !(a == b);
    }
};

// Format queries shared by textures and pixel buffers.
bool isCompressedFormat(TextureFormat format) noexcept;
bool isSRGBFormat(TextureFormat format) noexcept;
// Bytes per texel of an uncompressed format; 0 for a compressed one.
size_t getFormatSize(TextureFormat format) noexcept;
// Block footprint and bytes per block of a compressed format; false for an uncompressed one.
bool getBlockInfo(TextureFormat format, uint32_t* blockWidth, uint32_t* blockHeight,
        uint32_t* blockBytes) noexcept;
// Components per pixel of a data format (RGBA: 4), 0 for UNUSED and depth-stencil.
size_t getComponentCount(PixelDataFormat format) noexcept;
// Bytes per component of a data type; for packed types the bytes of a whole pixel; 0 for COMPRESSED.
size_t getComponentSize(PixelDataType type) noexcept;

} // namespace filament::backend

#endif
