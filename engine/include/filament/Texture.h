// An image the materials sample. Headless: the texels stay on the CPU, level by level.
#ifndef VELKARI_FILAMENT_TEXTURE_H
#define VELKARI_FILAMENT_TEXTURE_H

#include <filament/FilamentAPI.h>

#include <backend/PixelBufferDescriptor.h>
#include <backend/TextureFormats.h>

#include <stddef.h>
#include <stdint.h>

namespace filament {

class Engine;

class Texture : public FilamentAPI {
    struct BuilderDetails;

public:
    static constexpr size_t BASE_LEVEL = 0;

    using PixelBufferDescriptor = backend::PixelBufferDescriptor;
    using Sampler = backend::SamplerType;
    using InternalFormat = backend::TextureFormat;
    using CompressedType = backend::CompressedPixelDataType;
    using Format = backend::PixelDataFormat;
    using Type = backend::PixelDataType;
    using Usage = backend::TextureUsage;
    using Swizzle = backend::TextureSwizzle;

    using CubemapFace = backend::TextureCubemapFace;

    static bool isTextureFormatSupported(Engine& engine, InternalFormat format) noexcept;
    static bool isTextureSwizzleSupported(Engine& engine) noexcept;

    // Bytes of an image of `height` rows of `stride` pixels with rows padded to `alignment`.
    static size_t computeTextureDataSize(Format format, Type type, size_t stride, size_t height,
            size_t alignment) noexcept;

    class Builder : public BuilderBase<BuilderDetails> {
        friend struct BuilderDetails;

    public:
        Builder() noexcept;
        Builder(Builder const& rhs) noexcept;
        Builder(Builder&& rhs) noexcept;
        ~Builder() noexcept;
        Builder& operator=(Builder const& rhs) noexcept;
        Builder& operator=(Builder&& rhs) noexcept;

        Builder& width(uint32_t width) noexcept;
        Builder& height(uint32_t height) noexcept;
        Builder& depth(uint32_t depth) noexcept;
        // Clamped to the length of the full mip chain.
        Builder& levels(uint8_t levels) noexcept;
        Builder& sampler(Sampler target) noexcept;
        Builder& format(InternalFormat format) noexcept;
        Builder& usage(Usage usage) noexcept;
        Builder& swizzle(Swizzle r, Swizzle g, Swizzle b, Swizzle a) noexcept;
        // An image owned elsewhere (a platform texture id); such a texture takes no setImage.
        Builder& import(intptr_t id) noexcept;

        // A zero dimension, or one above 16384, is a PreconditionPanic.
        Texture* build(Engine& engine);

    };

    size_t getWidth(size_t level = BASE_LEVEL) const noexcept;
    size_t getHeight(size_t level = BASE_LEVEL) const noexcept;
    size_t getDepth(size_t level = BASE_LEVEL) const noexcept;
    size_t getLevels() const noexcept;
    Sampler getTarget() const noexcept;
    InternalFormat getFormat() const noexcept;

    // Copies the pixels into `level` (the buffer's callback is called once the copy is made).
    // A level out of range, a buffer smaller than the level, or data whose kind does not match
    // the texture's format is a PreconditionPanic.
    void setImage(Engine& engine, size_t level, PixelBufferDescriptor&& buffer) const;

    // Copies a box of pixels; zoffset/depth select layers or cubemap faces.
    void setImage(Engine& engine, size_t level, uint32_t xoffset, uint32_t yoffset,
            uint32_t zoffset, uint32_t width, uint32_t height, uint32_t depth,
            PixelBufferDescriptor&& buffer) const;

    // Fills levels 1.. from level 0 with a box filter for 8-bit uncompressed formats;
    // does nothing for other formats.
    void generateMipmaps(Engine& engine) const noexcept;

protected:
    Texture() noexcept = default;
    ~Texture() = default;
};

} // namespace filament

#endif
