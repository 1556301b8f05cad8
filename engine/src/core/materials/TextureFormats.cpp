/*
 * Answers layout questions about texture formats and about the pixel data that goes with them.
 * Compressed formats are described by one constant table of blocks, which the compression, sRGB,
 * block size and data type queries search. Uncompressed formats get a byte count per texel from a
 * switch, while pixel data is sized from its component count and component size. A zero or false
 * result marks a format the query does not cover. No state changes between calls, so the queries
 * can be made in any order.
 */
#include <backend/TextureFormats.h>

namespace filament::backend {

namespace {

// Describes one compressed format. width and height are the block's size in texels, and bytes is
// the size of the whole block, not of a texel. The table rows fill the fields by position, so
// reordering them here means reordering each row.
struct BlockFormat {
    TextureFormat format;
    CompressedPixelDataType type;
    uint8_t width;
    uint8_t height;
    uint8_t bytes;
    bool srgb;
};

using F = TextureFormat;
using C = CompressedPixelDataType;

// A format without a row counts as uncompressed in the queries below. The last field of a row is
// the only thing that makes a compressed format sRGB for isSRGBFormat.
constexpr BlockFormat BLOCK_FORMATS[] = {
    { F::EAC_R11, C::EAC_R11, 4, 4, 8, false },
    { F::EAC_R11_SIGNED, C::EAC_R11_SIGNED, 4, 4, 8, false },
    { F::EAC_RG11, C::EAC_RG11, 4, 4, 16, false },
    { F::EAC_RG11_SIGNED, C::EAC_RG11_SIGNED, 4, 4, 16, false },
    { F::ETC2_RGB8, C::ETC2_RGB8, 4, 4, 8, false },
    { F::ETC2_SRGB8, C::ETC2_SRGB8, 4, 4, 8, true },
    { F::ETC2_RGB8_A1, C::ETC2_RGB8_A1, 4, 4, 8, false },
    { F::ETC2_SRGB8_A1, C::ETC2_SRGB8_A1, 4, 4, 8, true },
    { F::ETC2_EAC_RGBA8, C::ETC2_EAC_RGBA8, 4, 4, 16, false },
    { F::ETC2_EAC_SRGBA8, C::ETC2_EAC_SRGBA8, 4, 4, 16, true },
    { F::DXT1_RGB, C::DXT1_RGB, 4, 4, 8, false },
    { F::DXT1_RGBA, C::DXT1_RGBA, 4, 4, 8, false },
    { F::DXT3_RGBA, C::DXT3_RGBA, 4, 4, 16, false },
    { F::DXT5_RGBA, C::DXT5_RGBA, 4, 4, 16, false },
    { F::DXT1_SRGB, C::DXT1_SRGB, 4, 4, 8, true },
    { F::DXT1_SRGBA, C::DXT1_SRGBA, 4, 4, 8, true },
    { F::DXT3_SRGBA, C::DXT3_SRGBA, 4, 4, 16, true },
    { F::DXT5_SRGBA, C::DXT5_SRGBA, 4, 4, 16, true },
    { F::RED_RGTC1, C::RED_RGTC1, 4, 4, 8, false },
    { F::SIGNED_RED_RGTC1, C::SIGNED_RED_RGTC1, 4, 4, 8, false },
    { F::RED_GREEN_RGTC2, C::RED_GREEN_RGTC2, 4, 4, 16, false },
    { F::SIGNED_RED_GREEN_RGTC2, C::SIGNED_RED_GREEN_RGTC2, 4, 4, 16, false },
    { F::RGB_BPTC_SIGNED_FLOAT, C::RGB_BPTC_SIGNED_FLOAT, 4, 4, 16, false },
    { F::RGB_BPTC_UNSIGNED_FLOAT, C::RGB_BPTC_UNSIGNED_FLOAT, 4, 4, 16, false },
    { F::RGBA_BPTC_UNORM, C::RGBA_BPTC_UNORM, 4, 4, 16, false },
    { F::SRGB_ALPHA_BPTC_UNORM, C::SRGB_ALPHA_BPTC_UNORM, 4, 4, 16, true },
    { F::RGBA_ASTC_4x4, C::RGBA_ASTC_4x4, 4, 4, 16, false },
    { F::RGBA_ASTC_5x4, C::RGBA_ASTC_5x4, 5, 4, 16, false },
    { F::RGBA_ASTC_5x5, C::RGBA_ASTC_5x5, 5, 5, 16, false },
    { F::RGBA_ASTC_6x5, C::RGBA_ASTC_6x5, 6, 5, 16, false },
    { F::RGBA_ASTC_6x6, C::RGBA_ASTC_6x6, 6, 6, 16, false },
    { F::RGBA_ASTC_8x5, C::RGBA_ASTC_8x5, 8, 5, 16, false },
    { F::RGBA_ASTC_8x6, C::RGBA_ASTC_8x6, 8, 6, 16, false },
    { F::RGBA_ASTC_8x8, C::RGBA_ASTC_8x8, 8, 8, 16, false },
    { F::RGBA_ASTC_10x5, C::RGBA_ASTC_10x5, 10, 5, 16, false },
    { F::RGBA_ASTC_10x6, C::RGBA_ASTC_10x6, 10, 6, 16, false },
    { F::RGBA_ASTC_10x8, C::RGBA_ASTC_10x8, 10, 8, 16, false },
    { F::RGBA_ASTC_10x10, C::RGBA_ASTC_10x10, 10, 10, 16, false },
    { F::RGBA_ASTC_12x10, C::RGBA_ASTC_12x10, 12, 10, 16, false },
    { F::RGBA_ASTC_12x12, C::RGBA_ASTC_12x12, 12, 12, 16, false },
    { F::SRGB8_ALPHA8_ASTC_4x4, C::SRGB8_ALPHA8_ASTC_4x4, 4, 4, 16, true },
    { F::SRGB8_ALPHA8_ASTC_5x4, C::SRGB8_ALPHA8_ASTC_5x4, 5, 4, 16, true },
    { F::SRGB8_ALPHA8_ASTC_5x5, C::SRGB8_ALPHA8_ASTC_5x5, 5, 5, 16, true },
    { F::SRGB8_ALPHA8_ASTC_6x5, C::SRGB8_ALPHA8_ASTC_6x5, 6, 5, 16, true },
    { F::SRGB8_ALPHA8_ASTC_6x6, C::SRGB8_ALPHA8_ASTC_6x6, 6, 6, 16, true },
    { F::SRGB8_ALPHA8_ASTC_8x5, C::SRGB8_ALPHA8_ASTC_8x5, 8, 5, 16, true },
    { F::SRGB8_ALPHA8_ASTC_8x6, C::SRGB8_ALPHA8_ASTC_8x6, 8, 6, 16, true },
    { F::SRGB8_ALPHA8_ASTC_8x8, C::SRGB8_ALPHA8_ASTC_8x8, 8, 8, 16, true },
    { F::SRGB8_ALPHA8_ASTC_10x5, C::SRGB8_ALPHA8_ASTC_10x5, 10, 5, 16, true },
    { F::SRGB8_ALPHA8_ASTC_10x6, C::SRGB8_ALPHA8_ASTC_10x6, 10, 6, 16, true },
    { F::SRGB8_ALPHA8_ASTC_10x8, C::SRGB8_ALPHA8_ASTC_10x8, 10, 8, 16, true },
    { F::SRGB8_ALPHA8_ASTC_10x10, C::SRGB8_ALPHA8_ASTC_10x10, 10, 10, 16, true },
    { F::SRGB8_ALPHA8_ASTC_12x10, C::SRGB8_ALPHA8_ASTC_12x10, 12, 10, 16, true },
    { F::SRGB8_ALPHA8_ASTC_12x12, C::SRGB8_ALPHA8_ASTC_12x12, 12, 12, 16, true },
};

// Returns null for a format that is not block-compressed, which includes those that getFormatSize
// gives a nonzero size.
BlockFormat const* findBlockFormat(TextureFormat format) noexcept {
    for (BlockFormat const& b : BLOCK_FORMATS) {
        if (b.format == format) {
            return &b;
        }
    }
    return nullptr;
}

} // namespace

bool isCompressedFormat(TextureFormat format) noexcept {
    return findBlockFormat(format) != nullptr;
}

bool isSRGBFormat(TextureFormat format) noexcept {
    // The two uncompressed sRGB formats have no table row, so they are tested by name before the
    // lookup.
    if (format == F::SRGB8 || format == F::SRGB8_A8) {
        return true;
    }
    BlockFormat const* b = findBlockFormat(format);
    return b && b->srgb;
}

size_t getFormatSize(TextureFormat format) noexcept {
    switch (format) {
        case F::R8: case F::R8_SNORM: case F::R8UI: case F::R8I: case F::STENCIL8:
            return 1;
        case F::R16F: case F::R16UI: case F::R16I: case F::RG8: case F::RG8_SNORM:
        case F::RG8UI: case F::RG8I: case F::RGB565: case F::RGB5_A1: case F::RGBA4:
        case F::DEPTH16:
            return 2;
        case F::RGB8: case F::SRGB8: case F::RGB8_SNORM: case F::RGB8UI: case F::RGB8I:
        case F::DEPTH24:
            return 3;
        case F::R32F: case F::R32UI: case F::R32I: case F::RG16F: case F::RG16UI:
        case F::RG16I: case F::R11F_G11F_B10F: case F::RGB9_E5: case F::RGBA8:
        case F::SRGB8_A8: case F::RGBA8_SNORM: case F::RGB10_A2: case F::RGBA8UI:
        case F::RGBA8I: case F::DEPTH32F: case F::DEPTH24_STENCIL8:
            return 4;
        // The sum of 4 depth bytes and 1 stencil byte, with no padding counted.
        case F::DEPTH32F_STENCIL8:
            return 5;
        case F::RGB16F: case F::RGB16UI: case F::RGB16I:
            return 6;
        case F::RG32F: case F::RG32UI: case F::RG32I: case F::RGBA16F: case F::RGBA16UI:
        case F::RGBA16I:
            return 8;
        case F::RGB32F: case F::RGB32UI: case F::RGB32I:
            return 12;
        case F::RGBA32F: case F::RGBA32UI: case F::RGBA32I:
            return 16;
        // Compressed formats end up here because their size is defined per block; getBlockInfo
        // gives the numbers for them.
        default:
            return 0;
    }
}

// The outputs are written only on success, and then all three, so none may be null. RGBA_ASTC_8x5
// gives 8, 5 and 16: an image of 20 by 10 texels then takes 3 by 2 blocks, with the partial column
// rounded up, or 6 * 16 = 96 bytes.
bool getBlockInfo(TextureFormat format, uint32_t* blockWidth, uint32_t* blockHeight,
        uint32_t* blockBytes) noexcept {
    BlockFormat const* b = findBlockFormat(format);
    if (!b) {
        return false;
    }
    *blockWidth = b->width;
    *blockHeight = b->height;
    *blockBytes = b->bytes;
    return true;
}

// *type is left as it was when the format is not compressed, so callers must check the result
// before using it.
bool getCompressedType(TextureFormat format, CompressedPixelDataType* type) noexcept {
    BlockFormat const* b = findBlockFormat(format);
    if (!b) {
        return false;
    }
    *type = b->type;
    return true;
}

size_t getComponentCount(PixelDataFormat format) noexcept {
    switch (format) {
        case PixelDataFormat::R: case PixelDataFormat::R_INTEGER:
        case PixelDataFormat::DEPTH_COMPONENT: case PixelDataFormat::ALPHA:
            return 1;
        case PixelDataFormat::RG: case PixelDataFormat::RG_INTEGER:
        case PixelDataFormat::DEPTH_STENCIL:
            return 2;
        case PixelDataFormat::RGB: case PixelDataFormat::RGB_INTEGER:
            return 3;
        case PixelDataFormat::RGBA: case PixelDataFormat::RGBA_INTEGER:
            return 4;
        case PixelDataFormat::UNUSED:
            break;
    }
    // Reached for UNUSED and for values outside the enum, which makes getPixelSize return zero for
    // unpacked types.
    return 0;
}

// For a packed type such as USHORT_565 the result is the size of the whole pixel, since one value
// holds all its components. getPixelSize relies on this.
size_t getComponentSize(PixelDataType type) noexcept {
    switch (type) {
        case PixelDataType::UBYTE: case PixelDataType::BYTE:
            return 1;
        case PixelDataType::USHORT: case PixelDataType::SHORT: case PixelDataType::HALF:
        case PixelDataType::USHORT_565:
            return 2;
        case PixelDataType::UINT: case PixelDataType::INT: case PixelDataType::FLOAT:
        case PixelDataType::UINT_10F_11F_11F_REV: case PixelDataType::UINT_2_10_10_10_REV:
            return 4;
        // Block data has no size per component, so it falls through to zero.
        case PixelDataType::COMPRESSED:
            break;
    }
    return 0;
}

size_t getPixelSize(PixelDataFormat format, PixelDataType type) noexcept {
    // A packed value already holds all components, so multiplying would count them again: RGB with
    // USHORT_565 is 2 bytes, not 3 * 2 = 6. Unpacked RGBA with HALF gives 4 * 2 = 8.
    bool const packed = type == PixelDataType::USHORT_565 ||
            type == PixelDataType::UINT_10F_11F_11F_REV ||
            type == PixelDataType::UINT_2_10_10_10_REV;
    return packed ? getComponentSize(type) : getComponentCount(format) * getComponentSize(type);
}

} // namespace filament::backend
