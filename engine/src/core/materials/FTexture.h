// The state of a Texture: its description and, per level, the texels given to setImage.
#ifndef VELKARI_CORE_MATERIALS_FTEXTURE_H
#define VELKARI_CORE_MATERIALS_FTEXTURE_H

#include "core/materials/TexelBuffer.h"

#include <filament/Texture.h>

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace filament {

class FTexture : public Texture {
public:
    using PixelDataFormat = backend::PixelDataFormat;
    using PixelDataType = backend::PixelDataType;
    using CompressedPixelDataType = backend::CompressedPixelDataType;

    // Both limits are enforced in Texture::Builder::build, not in the constructor.
    static constexpr uint32_t MAX_DIMENSION = 16384;
    static constexpr uint32_t MAX_DEPTH = 2048;

    struct Level {
        TexelBuffer data;                // tightly packed rows, faces or layers one after another
        PixelDataFormat format = PixelDataFormat::RGBA;
        PixelDataType type = PixelDataType::UBYTE;
        size_t pixelSize = 0;            // 0 until written; unused for compressed levels
    };

    FTexture(Engine& engine, uint32_t width, uint32_t height, uint32_t depth, uint8_t levels,
            Sampler target, InternalFormat format, Usage usage, intptr_t importedId) noexcept;

    Engine& getEngine() const noexcept { return mEngine; }
    size_t getWidth(size_t level) const noexcept;
    size_t getHeight(size_t level) const noexcept;
    size_t getDepth(size_t level) const noexcept;
    size_t getLevelCount() const noexcept { return mLevelCount; }
    Sampler getTarget() const noexcept { return mTarget; }
    InternalFormat getFormat() const noexcept { return mFormat; }
    Usage getUsage() const noexcept { return mUsage; }
    // An imported texture refuses setImage, so its levels stay empty here.
    bool isImported() const noexcept { return mImportedId != 0; }

    void setImage(size_t level, uint32_t xoffset, uint32_t yoffset, uint32_t zoffset,
            uint32_t width, uint32_t height, uint32_t depth, PixelBufferDescriptor&& buffer);
    // A whole uncompressed level, tightly packed, taken over instead of copied.
    void adoptImage(size_t level, PixelDataFormat format, PixelDataType type, TexelBuffer&& texels);
    void generateMipmaps() noexcept;

    // The pointer stays valid while the texture lives, because mLevels is sized once. The bytes
    // inside data may be replaced by a later generateMipmaps.
    Level const* getLevel(size_t level) const noexcept;

    // Levels of a full chain for a base of width x height.
    static uint8_t maxLevelCount(uint32_t width, uint32_t height) noexcept;

private:
    size_t getLayerCount() const noexcept;
    void setCompressedImage(size_t level, uint32_t xoffset, uint32_t yoffset, uint32_t zoffset,
            uint32_t width, uint32_t height, uint32_t depth, PixelBufferDescriptor const& buffer);

    Engine& mEngine;
    uint32_t mWidth;
    uint32_t mHeight;
    // Slices for a 3D texture; otherwise the number of faces or layers, which is 6 for a cubemap
    // and 1 for a 2D texture.
    uint32_t mDepth;
    uint8_t mLevelCount;
    Sampler mTarget;
    InternalFormat mFormat;
    Usage mUsage;
    intptr_t mImportedId;
    // Holds mLevelCount entries from the start, indexed by level, with no texels until written.
    std::vector<Level> mLevels;
};

// An unchecked cast: it is valid because Builder::build creates its textures as FTexture objects.
inline FTexture& downcast(Texture& t) noexcept { return static_cast<FTexture&>(t); }
inline FTexture const& downcast(Texture const& t) noexcept {
    return static_cast<FTexture const&>(t);
}

} // namespace filament

#endif
