// What the texture code needs to know about formats, and the sampler state a binding keeps.
#ifndef VELKARI_BACKEND_TEXTUREFORMATS_H
#define VELKARI_BACKEND_TEXTUREFORMATS_H

#include <backend/DriverEnums.h>

#include <stddef.h>
#include <stdint.h>

namespace filament::backend {

struct SamplerParams {
    SamplerMagFilter filterMag = SamplerMagFilter::NEAREST;
    SamplerMinFilter filterMin = SamplerMinFilter::NEAREST;
    SamplerWrapMode wrapS = SamplerWrapMode::CLAMP_TO_EDGE;
    SamplerWrapMode wrapT = SamplerWrapMode::CLAMP_TO_EDGE;
    SamplerWrapMode wrapR = SamplerWrapMode::CLAMP_TO_EDGE;
    uint8_t anisotropyLog2 = 0;
    SamplerCompareMode compareMode = SamplerCompareMode::NONE;
    SamplerCompareFunction compareFunc = SamplerCompareFunction::LE;

    friend bool operator==(SamplerParams const& a, SamplerParams const& b) noexcept {
        return a.filterMag == b.filterMag && a.filterMin == b.filterMin && a.wrapS == b.wrapS &&
               a.wrapT == b.wrapT && a.wrapR == b.wrapR && a.anisotropyLog2 == b.anisotropyLog2 &&
               a.compareMode == b.compareMode && a.compareFunc == b.compareFunc;
    }
    friend bool operator!=(SamplerParams const& a, SamplerParams const& b) noexcept {
        return !(a == b);
    }
};

bool isCompressedFormat(TextureFormat format) noexcept;
bool isSRGBFormat(TextureFormat format) noexcept;
// Bytes per texel of an uncompressed colour format; 0 for compressed and depth formats.
size_t getFormatSize(TextureFormat format) noexcept;
// Block footprint and bytes per block of a compressed format; false for an uncompressed one.
bool getBlockInfo(TextureFormat format, uint32_t* blockWidth, uint32_t* blockHeight,
        uint32_t* blockBytes) noexcept;
// The client-memory type matching a compressed format; false for an uncompressed one.
bool getCompressedType(TextureFormat format, CompressedPixelDataType* type) noexcept;
// Components per pixel of a data format (RGBA: 4); 0 for UNUSED.
size_t getComponentCount(PixelDataFormat format) noexcept;
// Bytes per component of a data type; for packed types the bytes of a whole pixel; 0 for
// COMPRESSED.
size_t getComponentSize(PixelDataType type) noexcept;
// Bytes per pixel of a layout.
size_t getPixelSize(PixelDataFormat format, PixelDataType type) noexcept;

} // namespace filament::backend

#endif
