/*
 * Turns the bytes of a KTX2 file into a checked list of 2D levels ready for upload. The fixed
 * header is read first, then payloads, schemes, formats and shapes that cannot be used are
 * refused, each with its own message. The format and size give the exact byte count of every
 * level, which the level index and the unpacked data must both match. Levels are copied as stored
 * or go through decompressZstdFrame. The caller's image is assigned only after the last level has
 * passed.
 */
#include "gltf/textures/Ktx2Reader.h"

#include "gltf/materials/ZstdFrame.h"

#include <backend/TextureFormats.h>

#include <cstring>

namespace filament::gltfio {

namespace {

using backend::CompressedPixelDataType;
using backend::PixelDataFormat;
using backend::PixelDataType;
using backend::TextureFormat;

constexpr uint8_t IDENTIFIER[12] = { 0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB,
        0x0D, 0x0A, 0x1A, 0x0A };
// The smallest file readKtx2 looks into; the level index starts right behind these bytes.
constexpr size_t HEADER_SIZE = 80;      // identifier, header and index
// Three 64-bit values: offset, stored length and uncompressed length.
constexpr size_t LEVEL_ENTRY_SIZE = 24;
// Also bounds the arithmetic below: a side of 16384 allows at most 15 levels, so shifting a 32-bit
// size by the level number stays defined.
constexpr uint32_t MAX_DIMENSION = 16384;

// Supercompression schemes.
constexpr uint32_t SCHEME_NONE = 0;
constexpr uint32_t SCHEME_BASISLZ = 1;
constexpr uint32_t SCHEME_ZSTD = 2;
constexpr uint32_t SCHEME_ZLIB = 3;

// Colour models of the data format descriptor's basic block.
constexpr uint8_t MODEL_ETC1S = 163;
constexpr uint8_t MODEL_UASTC = 166;

// Ties a Vulkan format number to the engine's formats. Where no sRGB variant is listed, as for R8,
// linear and srgb are equal and asking for sRGB changes nothing.
struct VkFormat {
    uint32_t vk;
    TextureFormat linear;
    TextureFormat srgb;
    PixelDataFormat pixelFormat;
    // COMPRESSED here is also what marks a row as block-compressed; readKtx2 branches on it.
    PixelDataType pixelType;
};

using F = TextureFormat;
using P = PixelDataFormat;
using T = PixelDataType;

// Vulkan format numbers of the formats a texture can hold. Compressed ones have no pixel
// layout (the last two columns are unused for them).
constexpr VkFormat VK_FORMATS[] = {
    { 9, F::R8, F::R8, P::R, T::UBYTE },
    { 16, F::RG8, F::RG8, P::RG, T::UBYTE },
    { 23, F::RGB8, F::SRGB8, P::RGB, T::UBYTE },
    { 29, F::RGB8, F::SRGB8, P::RGB, T::UBYTE },
    { 37, F::RGBA8, F::SRGB8_A8, P::RGBA, T::UBYTE },
    { 43, F::RGBA8, F::SRGB8_A8, P::RGBA, T::UBYTE },
    { 76, F::R16F, F::R16F, P::R, T::HALF },
    { 83, F::RG16F, F::RG16F, P::RG, T::HALF },
    { 90, F::RGB16F, F::RGB16F, P::RGB, T::HALF },
    { 97, F::RGBA16F, F::RGBA16F, P::RGBA, T::HALF },
    { 100, F::R32F, F::R32F, P::R, T::FLOAT },
    { 103, F::RG32F, F::RG32F, P::RG, T::FLOAT },
    { 106, F::RGB32F, F::RGB32F, P::RGB, T::FLOAT },
    { 109, F::RGBA32F, F::RGBA32F, P::RGBA, T::FLOAT },
    { 131, F::DXT1_RGB, F::DXT1_SRGB, P::RGBA, T::COMPRESSED },
    { 132, F::DXT1_RGB, F::DXT1_SRGB, P::RGBA, T::COMPRESSED },
    { 133, F::DXT1_RGBA, F::DXT1_SRGBA, P::RGBA, T::COMPRESSED },
    { 134, F::DXT1_RGBA, F::DXT1_SRGBA, P::RGBA, T::COMPRESSED },
    { 135, F::DXT3_RGBA, F::DXT3_SRGBA, P::RGBA, T::COMPRESSED },
    { 136, F::DXT3_RGBA, F::DXT3_SRGBA, P::RGBA, T::COMPRESSED },
    { 137, F::DXT5_RGBA, F::DXT5_SRGBA, P::RGBA, T::COMPRESSED },
    { 138, F::DXT5_RGBA, F::DXT5_SRGBA, P::RGBA, T::COMPRESSED },
    { 139, F::RED_RGTC1, F::RED_RGTC1, P::RGBA, T::COMPRESSED },
    { 140, F::SIGNED_RED_RGTC1, F::SIGNED_RED_RGTC1, P::RGBA, T::COMPRESSED },
    { 141, F::RED_GREEN_RGTC2, F::RED_GREEN_RGTC2, P::RGBA, T::COMPRESSED },
    { 142, F::SIGNED_RED_GREEN_RGTC2, F::SIGNED_RED_GREEN_RGTC2, P::RGBA, T::COMPRESSED },
    { 143, F::RGB_BPTC_UNSIGNED_FLOAT, F::RGB_BPTC_UNSIGNED_FLOAT, P::RGBA, T::COMPRESSED },
    { 144, F::RGB_BPTC_SIGNED_FLOAT, F::RGB_BPTC_SIGNED_FLOAT, P::RGBA, T::COMPRESSED },
    { 145, F::RGBA_BPTC_UNORM, F::SRGB_ALPHA_BPTC_UNORM, P::RGBA, T::COMPRESSED },
    { 146, F::RGBA_BPTC_UNORM, F::SRGB_ALPHA_BPTC_UNORM, P::RGBA, T::COMPRESSED },
    { 147, F::ETC2_RGB8, F::ETC2_SRGB8, P::RGBA, T::COMPRESSED },
    { 148, F::ETC2_RGB8, F::ETC2_SRGB8, P::RGBA, T::COMPRESSED },
    { 149, F::ETC2_RGB8_A1, F::ETC2_SRGB8_A1, P::RGBA, T::COMPRESSED },
    { 150, F::ETC2_RGB8_A1, F::ETC2_SRGB8_A1, P::RGBA, T::COMPRESSED },
    { 151, F::ETC2_EAC_RGBA8, F::ETC2_EAC_SRGBA8, P::RGBA, T::COMPRESSED },
    { 152, F::ETC2_EAC_RGBA8, F::ETC2_EAC_SRGBA8, P::RGBA, T::COMPRESSED },
    { 153, F::EAC_R11, F::EAC_R11, P::RGBA, T::COMPRESSED },
    { 154, F::EAC_R11_SIGNED, F::EAC_R11_SIGNED, P::RGBA, T::COMPRESSED },
    { 155, F::EAC_RG11, F::EAC_RG11, P::RGBA, T::COMPRESSED },
    { 156, F::EAC_RG11_SIGNED, F::EAC_RG11_SIGNED, P::RGBA, T::COMPRESSED },
    { 157, F::RGBA_ASTC_4x4, F::SRGB8_ALPHA8_ASTC_4x4, P::RGBA, T::COMPRESSED },
    { 158, F::RGBA_ASTC_4x4, F::SRGB8_ALPHA8_ASTC_4x4, P::RGBA, T::COMPRESSED },
    { 159, F::RGBA_ASTC_5x4, F::SRGB8_ALPHA8_ASTC_5x4, P::RGBA, T::COMPRESSED },
    { 160, F::RGBA_ASTC_5x4, F::SRGB8_ALPHA8_ASTC_5x4, P::RGBA, T::COMPRESSED },
    { 161, F::RGBA_ASTC_5x5, F::SRGB8_ALPHA8_ASTC_5x5, P::RGBA, T::COMPRESSED },
    { 162, F::RGBA_ASTC_5x5, F::SRGB8_ALPHA8_ASTC_5x5, P::RGBA, T::COMPRESSED },
    { 163, F::RGBA_ASTC_6x5, F::SRGB8_ALPHA8_ASTC_6x5, P::RGBA, T::COMPRESSED },
    { 164, F::RGBA_ASTC_6x5, F::SRGB8_ALPHA8_ASTC_6x5, P::RGBA, T::COMPRESSED },
    { 165, F::RGBA_ASTC_6x6, F::SRGB8_ALPHA8_ASTC_6x6, P::RGBA, T::COMPRESSED },
    { 166, F::RGBA_ASTC_6x6, F::SRGB8_ALPHA8_ASTC_6x6, P::RGBA, T::COMPRESSED },
    { 167, F::RGBA_ASTC_8x5, F::SRGB8_ALPHA8_ASTC_8x5, P::RGBA, T::COMPRESSED },
    { 168, F::RGBA_ASTC_8x5, F::SRGB8_ALPHA8_ASTC_8x5, P::RGBA, T::COMPRESSED },
    { 169, F::RGBA_ASTC_8x6, F::SRGB8_ALPHA8_ASTC_8x6, P::RGBA, T::COMPRESSED },
    { 170, F::RGBA_ASTC_8x6, F::SRGB8_ALPHA8_ASTC_8x6, P::RGBA, T::COMPRESSED },
    { 171, F::RGBA_ASTC_8x8, F::SRGB8_ALPHA8_ASTC_8x8, P::RGBA, T::COMPRESSED },
    { 172, F::RGBA_ASTC_8x8, F::SRGB8_ALPHA8_ASTC_8x8, P::RGBA, T::COMPRESSED },
    { 173, F::RGBA_ASTC_10x5, F::SRGB8_ALPHA8_ASTC_10x5, P::RGBA, T::COMPRESSED },
    { 174, F::RGBA_ASTC_10x5, F::SRGB8_ALPHA8_ASTC_10x5, P::RGBA, T::COMPRESSED },
    { 175, F::RGBA_ASTC_10x6, F::SRGB8_ALPHA8_ASTC_10x6, P::RGBA, T::COMPRESSED },
    { 176, F::RGBA_ASTC_10x6, F::SRGB8_ALPHA8_ASTC_10x6, P::RGBA, T::COMPRESSED },
    { 177, F::RGBA_ASTC_10x8, F::SRGB8_ALPHA8_ASTC_10x8, P::RGBA, T::COMPRESSED },
    { 178, F::RGBA_ASTC_10x8, F::SRGB8_ALPHA8_ASTC_10x8, P::RGBA, T::COMPRESSED },
    { 179, F::RGBA_ASTC_10x10, F::SRGB8_ALPHA8_ASTC_10x10, P::RGBA, T::COMPRESSED },
    { 180, F::RGBA_ASTC_10x10, F::SRGB8_ALPHA8_ASTC_10x10, P::RGBA, T::COMPRESSED },
    { 181, F::RGBA_ASTC_12x10, F::SRGB8_ALPHA8_ASTC_12x10, P::RGBA, T::COMPRESSED },
    { 182, F::RGBA_ASTC_12x10, F::SRGB8_ALPHA8_ASTC_12x10, P::RGBA, T::COMPRESSED },
    { 183, F::RGBA_ASTC_12x12, F::SRGB8_ALPHA8_ASTC_12x12, P::RGBA, T::COMPRESSED },
    { 184, F::RGBA_ASTC_12x12, F::SRGB8_ALPHA8_ASTC_12x12, P::RGBA, T::COMPRESSED },
};

// Returns null for a number that is not in the table, which readKtx2 reports as an unsupported
// format.
VkFormat const* findVkFormat(uint32_t vk) noexcept {
    for (VkFormat const& f : VK_FORMATS) {
        if (f.vk == vk) {
            return &f;
        }
    }
    return nullptr;
}

// Builds the little-endian value byte by byte, so neither the host's byte order nor the alignment
// of p matters: 00 01 00 00 gives 256. The casts come before the shifts to keep the top byte out
// of the sign bit of an int.
uint32_t readU32(const uint8_t* p) noexcept {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The low word comes first; both halves are widened before they are joined, as a 32-bit value
// cannot be shifted by 32.
uint64_t readU64(const uint8_t* p) noexcept {
    return uint64_t(readU32(p)) | uint64_t(readU32(p + 4)) << 32;
}

// True when [offset, offset + length) lies inside a file of `size` bytes.
bool inFile(uint64_t offset, uint64_t length, size_t size) noexcept {
    // Adding offset and length could wrap around in 64 bits, so length is compared with what
    // remains. The first test has to come first, since it keeps size - offset from wrapping. With
    // size 100 and offset 90, a length of 10 passes and 11 fails.
    return offset <= size && length <= size - offset;
}

} // namespace

// The order of the checks matters: offsets are tested before anything is read through them, and
// the level count before the index is walked. On failure *image keeps its earlier value.
bool readKtx2(const uint8_t* data, size_t size, bool srgb, Ktx2Image* image,
        std::string* error) {
    // The size test precedes memcmp and covers all the fixed reads below, the last of which ends
    // at byte 80.
    if (!data || size < HEADER_SIZE || memcmp(data, IDENTIFIER, sizeof(IDENTIFIER)) != 0) {
        *error = "Not a KTX2 file";
        return false;
    }
    // Fields sit at fixed offsets behind the 12-byte identifier. The word at offset 16 is not
    // read.
    uint32_t const vkFormat = readU32(data + 12);
    uint32_t const width = readU32(data + 20);
    uint32_t const height = readU32(data + 24);
    uint32_t const depth = readU32(data + 28);
    uint32_t const layerCount = readU32(data + 32);
    uint32_t const faceCount = readU32(data + 36);
    uint32_t const levelCountField = readU32(data + 40);
    uint32_t const scheme = readU32(data + 44);
    uint32_t const dfdOffset = readU32(data + 48);
    uint32_t const dfdLength = readU32(data + 52);
    uint32_t const kvdOffset = readU32(data + 56);
    uint32_t const kvdLength = readU32(data + 60);
    uint64_t const sgdOffset = readU64(data + 64);
    uint64_t const sgdLength = readU64(data + 72);

    // A Basis Universal payload is recognised first, so that it gets its own message.
    if (scheme == SCHEME_BASISLZ) {
        *error = "KTX2 image holds a Basis Universal payload (BasisLZ/ETC1S); "
                 "no Basis Universal transcoder is available";
        return false;
    }
    if (!inFile(dfdOffset, dfdLength, size)) {
        *error = "KTX2 data format descriptor lies outside the file";
        return false;
    }
    // dfdTotalSize, then the basic block: two header words and the colour model.
    if (dfdLength >= 4 + 12) {
        // UASTC data can come with scheme 0 or 2, so the scheme test above does not catch it. The
        // model is the byte at dfdOffset + 12, inside the range just checked. A shorter descriptor
        // skips this test and is judged by its format number alone.
        uint8_t const model = data[dfdOffset + 4 + 8];
        if (model == MODEL_UASTC || model == MODEL_ETC1S) {
            *error = std::string("KTX2 image holds a Basis Universal payload (") +
                    (model == MODEL_UASTC ? "UASTC" : "ETC1S") +
                    "); no Basis Universal transcoder is available";
            return false;
        }
    }
    // These two sections are only checked for their bounds; their contents are not used. An absent
    // one with offset 0 and length 0 passes.
    if (!inFile(kvdOffset, kvdLength, size) || !inFile(sgdOffset, sgdLength, size)) {
        *error = "KTX2 key/value or global data lies outside the file";
        return false;
    }
    // Past this point the scheme is none or zstd, which lets the level loop treat everything but
    // SCHEME_NONE as zstd.
    if (scheme != SCHEME_NONE && scheme != SCHEME_ZSTD) {
        *error = scheme == SCHEME_ZLIB ? "KTX2 zlib supercompression is not supported"
                                       : "KTX2 supercompression scheme " +
                        std::to_string(scheme) + " is unknown";
        return false;
    }
    VkFormat const* format = findVkFormat(vkFormat);
    if (!format) {
        *error = "KTX2 format " + std::to_string(vkFormat) + " is not supported";
        return false;
    }
    // Height 0 is how KTX2 marks a 1D texture, so those are refused here too.
    if (width == 0 || height == 0 || width > MAX_DIMENSION || height > MAX_DIMENSION) {
        *error = "KTX2 image size " + std::to_string(width) + "x" + std::to_string(height) +
                " is out of range";
        return false;
    }
    // KTX2 writes depth 0 for an image that is not 3D and layerCount 0 for one that is not an
    // array; 1 is accepted as well. A cubemap has six faces.
    if (depth > 1 || layerCount > 1 || faceCount != 1) {
        *error = "KTX2 image is not a plain 2D image (3D, array or cubemap)";
        return false;
    }
    // Counts the halvings of the longer side down to 1. For 1000x600 the side goes 1000, 500, 250,
    // 125, 62, 31, 15, 7, 3, 1, so ten levels are allowed.
    uint32_t maxLevels = 1;
    for (uint32_t s = width > height ? width : height; s > 1; s >>= 1) {
        ++maxLevels;
    }
    // 0 asks for mipmaps to be generated: one level is stored.
    uint32_t const levelCount = levelCountField == 0 ? 1 : levelCountField;
    if (levelCount > maxLevels) {
        *error = "KTX2 level count " + std::to_string(levelCountField) +
                " exceeds the mip chain of the image";
        return false;
    }
    // Three levels need 80 + 3 * 24 = 152 bytes. After this test the loop can read every index
    // entry without checking again.
    if (HEADER_SIZE + size_t(levelCount) * LEVEL_ENTRY_SIZE > size) {
        *error = "KTX2 level index is truncated";
        return false;
    }

    bool const compressed = format->pixelType == T::COMPRESSED;
    // The caller's flag decides, not the variant named in the file: numbers 37 and 43 both give
    // SRGB8_A8 with srgb set and RGBA8 without.
    TextureFormat const textureFormat = srgb ? format->srgb : format->linear;
    // An uncompressed pixel counts as a 1x1 block, so one size formula serves both kinds of
    // format.
    uint32_t blockWidth = 1, blockHeight = 1, blockBytes = 0;
    if (compressed) {
        backend::getBlockInfo(textureFormat, &blockWidth, &blockHeight, &blockBytes);
    } else {
        // Bytes per pixel, for example 8 for RGBA with HALF.
        blockBytes = uint32_t(backend::getPixelSize(format->pixelFormat, format->pixelType));
    }

    // Filled locally, so a failure in a later level leaves no half-read image with the caller.
    Ktx2Image result;
    result.width = width;
    result.height = height;
    result.format = textureFormat;
    result.compressed = compressed;
    if (compressed) {
        backend::getCompressedType(textureFormat, &result.compressedType);
    }
    result.pixelFormat = format->pixelFormat;
    result.pixelType = format->pixelType;
    result.levels.resize(levelCount);

    size_t total = 0;
    for (uint32_t level = 0; level < levelCount; ++level) {
        // Index entries run from the largest level down. The order of the data in the file does
        // not matter, because each entry carries its own offset.
        const uint8_t* entry = data + HEADER_SIZE + size_t(level) * LEVEL_ENTRY_SIZE;
        uint64_t const offset = readU64(entry);
        uint64_t const length = readU64(entry + 8);
        uint64_t const uncompressedLength = readU64(entry + 16);
        // The shorter side reaches 0 before the longer one reaches 1 and is held at 1: a 16x4
        // image has 2x1 at level 3.
        uint32_t const w = width >> level ? width >> level : 1;
        uint32_t const h = height >> level ? height >> level : 1;
        // Partly covered blocks count in full. A 10x6 level in 4x4 blocks of 16 bytes takes 3 * 2
        // * 16 = 96 bytes. Rows are taken as tightly packed.
        size_t const expected = size_t((w + blockWidth - 1) / blockWidth) *
                ((h + blockHeight - 1) / blockHeight) * blockBytes;
        std::string const where = "KTX2 level " + std::to_string(level);
        // The running sum is tested before this level's bytes are allocated. An 8192x8192 RGBA32F
        // image needs 1 GiB for level 0 alone and stops here.
        total += expected;
        if (total > MAX_KTX2_IMAGE_BYTES) {
            *error = "KTX2 image is too large";
            return false;
        }
        if (!inFile(offset, length, size)) {
            *error = where + " lies outside the file";
            return false;
        }
        std::vector<uint8_t>& bytes = result.levels[level];
        if (scheme == SCHEME_NONE) {
            // Without supercompression the stored bytes are the texels, so the stored length must
            // match exactly; uncompressedLength is not consulted.
            if (length != expected) {
                *error = where + " holds " + std::to_string(length) + " bytes instead of " +
                        std::to_string(expected);
                return false;
            }
            bytes.assign(data + offset, data + offset + length);
        } else {
            // Compares the index's own claim first, so a mismatch is reported without
            // decompressing anything.
            if (uncompressedLength != expected) {
                *error = where + " decompresses to " + std::to_string(uncompressedLength) +
                        " bytes instead of " + std::to_string(expected);
                return false;
            }
            std::string reason;
            // Passing expected as the limit keeps a frame from producing more than the level
            // holds, whatever its header says.
            if (!decompressZstdFrame(data + offset, size_t(length), expected, &bytes, &reason)) {
                *error = where + ": " + reason;
                return false;
            }
            // The limit only stops frames that are too long. One that ends early still returns
            // true, and its level would be short of texels.
            if (bytes.size() != expected) {
                *error = where + " decompresses to " + std::to_string(bytes.size()) +
                        " bytes instead of " + std::to_string(expected);
                return false;
            }
        }
    }
    *image = std::move(result);
    return true;
}

} // namespace filament::gltfio
