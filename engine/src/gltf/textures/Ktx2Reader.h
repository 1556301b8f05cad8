// Reads a KTX2 container (Khronos KTX 2.0) into the levels of a 2D texture: uncompressed and
// block-compressed formats, without supercompression or with zstd per level.
#ifndef VELKARI_GLTF_TEXTURES_KTX2READER_H
#define VELKARI_GLTF_TEXTURES_KTX2READER_H

#include <backend/DriverEnums.h>

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace filament::gltfio {

struct Ktx2Image {
    uint32_t width = 0;
    uint32_t height = 0;
    backend::TextureFormat format = backend::TextureFormat::RGBA8;
    bool compressed = false;
    backend::CompressedPixelDataType compressedType = backend::CompressedPixelDataType::ETC2_RGB8;
    backend::PixelDataFormat pixelFormat = backend::PixelDataFormat::RGBA;  // uncompressed only
    backend::PixelDataType pixelType = backend::PixelDataType::UBYTE;       // uncompressed only
    std::vector<std::vector<uint8_t>> levels;   // level 0 (the largest) first
};

// Bounds the memory one image may take once decompressed.
constexpr size_t MAX_KTX2_IMAGE_BYTES = size_t(512) << 20;

// Parses and checks every offset and length of the container. `srgb` picks the sRGB or the
// linear variant of formats that have both. False, with the reason in `error`, for a
// malformed file or one this reader cannot use (Basis Universal payloads, cubemaps, arrays,
// 3D images, unknown formats).
bool readKtx2(const uint8_t* data, size_t size, bool srgb, Ktx2Image* image,
        std::string* error);

} // namespace filament::gltfio

#endif
