/*
 * Builds textures and keeps their texels in main memory, one buffer per mip level. The builder
 * collects settings, build checks and normalizes them, and the new texture is entered in the
 * engine's registry. The public Texture methods forward to FTexture, which does the work. A level
 * stays empty until setImage, adoptImage or generateMipmaps fills it, and the level sizes computed
 * from the base size fix how many bytes it takes. Texels are stored without row padding, slice
 * after slice, whatever the layout of the source buffer.
 */
#include "core/materials/FTexture.h"

#include "core/materials/MaterialRegistry.h"
#include "core/materials/MipFilter.h"

#include <utils/Panic.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace filament {

using namespace backend;

// Holds the settings between the setter calls and build. A builder on which no setter was called
// describes a 2D RGBA8 texture of 1x1 with one level. The setters store what they are given
// unchecked, and build does the checking, so they may be called in any order.
struct Texture::BuilderDetails {
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint8_t levels = 1;
    Sampler target = Sampler::SAMPLER_2D;
    InternalFormat format = InternalFormat::RGBA8;
    Usage usage = Usage::DEFAULT;
    intptr_t importedId = 0;
};

Texture::Builder::Builder() noexcept = default;
Texture::Builder::~Builder() noexcept = default;
Texture::Builder::Builder(Builder const& rhs) noexcept = default;
Texture::Builder::Builder(Builder&& rhs) noexcept = default;
Texture::Builder& Texture::Builder::operator=(Builder const& rhs) noexcept = default;
Texture::Builder& Texture::Builder::operator=(Builder&& rhs) noexcept = default;

Texture::Builder& Texture::Builder::width(uint32_t width) noexcept {
    mImpl->width = width;
    return *this;
}

Texture::Builder& Texture::Builder::height(uint32_t height) noexcept {
    mImpl->height = height;
    return *this;
}

Texture::Builder& Texture::Builder::depth(uint32_t depth) noexcept {
    mImpl->depth = depth;
    return *this;
}

Texture::Builder& Texture::Builder::levels(uint8_t levels) noexcept {
    mImpl->levels = levels;
    return *this;
}

Texture::Builder& Texture::Builder::sampler(Sampler target) noexcept {
    mImpl->target = target;
    return *this;
}

Texture::Builder& Texture::Builder::format(InternalFormat format) noexcept {
    mImpl->format = format;
    return *this;
}

Texture::Builder& Texture::Builder::usage(Usage usage) noexcept {
    mImpl->usage = usage;
    return *this;
}

Texture::Builder& Texture::Builder::swizzle(Swizzle, Swizzle, Swizzle, Swizzle) noexcept {
    // Nothing samples the texels here, so the swizzle has no observable effect.
    return *this;
}

Texture::Builder& Texture::Builder::import(intptr_t id) noexcept {
    mImpl->importedId = id;
    return *this;
}

// Works on a local depth and level count and leaves the settings as they were. The dimension
// checks come before the depth is adapted to the target, so a depth of 0 is refused even for a 2D
// texture, where the value would be replaced by 1.
Texture* Texture::Builder::build(Engine& engine) {
    BuilderDetails const& d = *mImpl;
    ASSERT_PRECONDITION(d.width > 0 && d.height > 0 && d.depth > 0,
            "Texture dimensions must be at least 1 (width=%u, height=%u, depth=%u)",
            d.width, d.height, d.depth);
    ASSERT_PRECONDITION(d.width <= FTexture::MAX_DIMENSION && d.height <= FTexture::MAX_DIMENSION,
            "Texture dimensions %ux%u exceed %u", d.width, d.height, FTexture::MAX_DIMENSION);
    ASSERT_PRECONDITION(d.depth <= FTexture::MAX_DEPTH, "Texture depth %u exceeds %u", d.depth,
            FTexture::MAX_DEPTH);
    ASSERT_PRECONDITION(d.format != InternalFormat::UNUSED, "Texture format UNUSED");
    uint32_t depth = d.depth;
    if (d.target == Sampler::SAMPLER_CUBEMAP) {
        ASSERT_PRECONDITION(d.width == d.height, "Cubemap faces must be square (%ux%u)",
                d.width, d.height);
        // For a cubemap the depth counts faces, so it is 6 whatever was asked for. Targets that
        // match neither branch keep the requested depth.
        depth = 6;
    } else if (d.target == Sampler::SAMPLER_2D || d.target == Sampler::SAMPLER_EXTERNAL) {
        depth = 1;
    }
    uint8_t const maxLevels = FTexture::maxLevelCount(d.width, d.height);
    // A request outside the possible range is adjusted silently: 0 levels becomes 1, and 12 levels
    // on a 256x256 texture becomes 9.
    uint8_t const levels = std::clamp<uint8_t>(d.levels, 1, maxLevels);
    FTexture* texture = new FTexture(engine, d.width, d.height, depth, levels, d.target, d.format,
            d.usage, d.importedId);
    MaterialRegistry& registry = MaterialRegistry::of(engine);
    // The set of textures belongs to the engine's registry, so the insertion happens under its
    // mutex. The texture is constructed before the lock is taken, which keeps the locked section
    // short.
    std::lock_guard<std::mutex> const lock(registry.mutex);
    registry.textures.insert(texture);
    return texture;
}

// Agrees with build, which refuses no format other than UNUSED.
bool Texture::isTextureFormatSupported(Engine&, InternalFormat format) noexcept {
    return format != InternalFormat::UNUSED;
}

bool Texture::isTextureSwizzleSupported(Engine&) noexcept {
    return true;
}

size_t Texture::computeTextureDataSize(Format format, Type type, size_t stride, size_t height,
        size_t alignment) noexcept {
    return PixelBufferDescriptor::computeDataSize(format, type, stride, height, alignment);
}

size_t Texture::getWidth(size_t level) const noexcept { return downcast(*this).getWidth(level); }
size_t Texture::getHeight(size_t level) const noexcept {
    return downcast(*this).getHeight(level);
}
size_t Texture::getDepth(size_t level) const noexcept { return downcast(*this).getDepth(level); }
size_t Texture::getLevels() const noexcept { return downcast(*this).getLevelCount(); }
Texture::Sampler Texture::getTarget() const noexcept { return downcast(*this).getTarget(); }
Texture::InternalFormat Texture::getFormat() const noexcept {
    return downcast(*this).getFormat();
}

// Covers the full level, including every slice, layer or face. For a cubemap the depth passed on
// is 6, so the one buffer must hold all six faces in a row.
void Texture::setImage(Engine& engine, size_t level, PixelBufferDescriptor&& buffer) const {
    // The public method is const although it changes the stored texels. Casting the const away is
    // valid because build creates the object as a non-const FTexture.
    FTexture& self = const_cast<FTexture&>(downcast(*this));
    ASSERT_PRECONDITION(level < self.getLevelCount(), "level=%zu is >= to levels=%zu", level,
            self.getLevelCount());
    self.setImage(level, 0, 0, 0, uint32_t(self.getWidth(level)), uint32_t(self.getHeight(level)),
            uint32_t(self.getDepth(level)), std::move(buffer));
}

void Texture::setImage(Engine& engine, size_t level, uint32_t xoffset, uint32_t yoffset,
        uint32_t zoffset, uint32_t width, uint32_t height, uint32_t depth,
        PixelBufferDescriptor&& buffer) const {
    FTexture& self = const_cast<FTexture&>(downcast(*this));
    self.setImage(level, xoffset, yoffset, zoffset, width, height, depth, std::move(buffer));
}

void Texture::generateMipmaps(Engine&) const noexcept {
    const_cast<FTexture&>(downcast(*this)).generateMipmaps();
}

// Checks nothing and relies on build for valid dimensions and a clamped level count. It creates
// one empty Level per mip level and allocates no texels.
FTexture::FTexture(Engine& engine, uint32_t width, uint32_t height, uint32_t depth,
        uint8_t levels, Sampler target, InternalFormat format, Usage usage,
        intptr_t importedId) noexcept
    : mEngine(engine), mWidth(width), mHeight(height), mDepth(depth), mLevelCount(levels),
      mTarget(target), mFormat(format), mUsage(usage), mImportedId(importedId),
      mLevels(levels) {}

// Counts the halvings of the larger side down to 1, plus the base level. For 300x200 the sizes are
// 300, 150, 75, 37, 18, 9, 4, 2 and 1, which makes 9 levels.
uint8_t FTexture::maxLevelCount(uint32_t width, uint32_t height) noexcept {
    uint32_t size = std::max(width, height);
    uint8_t levels = 1;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

size_t FTexture::getWidth(size_t level) const noexcept {
    // Shifting a 32-bit value by 32 or more is undefined, hence the test on the level. The minimum
    // of 1 serves the shorter side, which reaches 1 first: a width of 5 gives 5, 2, 1 and then
    // stays at 1.
    return level < 32 ? std::max<size_t>(1, mWidth >> level) : 1;
}

size_t FTexture::getHeight(size_t level) const noexcept {
    return level < 32 ? std::max<size_t>(1, mHeight >> level) : 1;
}

// Only a 3D texture shrinks in depth from level to level. For the other targets the depth is a
// number of layers or faces, which is the same at every level.
size_t FTexture::getDepth(size_t level) const noexcept {
    if (mTarget == Sampler::SAMPLER_3D) {
        return level < 32 ? std::max<size_t>(1, mDepth >> level) : 1;
    }
    return mDepth;
}

size_t FTexture::getLayerCount() const noexcept {
    return mDepth;
}

// Null means either that the level does not exist or that nothing has been stored in it yet.
FTexture::Level const* FTexture::getLevel(size_t level) const noexcept {
    if (level >= mLevels.size() || mLevels[level].data.empty()) {
        return nullptr;
    }
    return &mLevels[level];
}

void FTexture::setImage(size_t level, uint32_t xoffset, uint32_t yoffset, uint32_t zoffset,
        uint32_t width, uint32_t height, uint32_t depth, PixelBufferDescriptor&& buffer) {
    // The descriptor is released (its callback called) when this function returns.
    PixelBufferDescriptor const source = std::move(buffer);
    ASSERT_PRECONDITION(!isImported(), "setImage on an imported texture");
    ASSERT_PRECONDITION(level < mLevelCount, "level=%zu is >= to levels=%zu", level,
            size_t(mLevelCount));
    size_t const levelWidth = getWidth(level);
    size_t const levelHeight = getHeight(level);
    size_t const levelDepth = getDepth(level);
    // The offsets are widened to size_t before the addition, so that with a 64-bit size_t a large
    // offset plus a size cannot wrap around and pass the check.
    ASSERT_PRECONDITION(size_t(xoffset) + width <= levelWidth &&
            size_t(yoffset) + height <= levelHeight && size_t(zoffset) + depth <= levelDepth,
            "region (%u,%u,%u)+(%u,%u,%u) exceeds level %zu of %zux%zux%zu", xoffset, yoffset,
            zoffset, width, height, depth, level, levelWidth, levelHeight, levelDepth);
    ASSERT_PRECONDITION(source.buffer != nullptr || source.size == 0, "null pixel buffer");

    if (isCompressedFormat(mFormat)) {
        setCompressedImage(level, xoffset, yoffset, zoffset, width, height, depth, source);
        return;
    }

    ASSERT_PRECONDITION(source.type != PixelDataType::COMPRESSED,
            "compressed data for an uncompressed texture");
    size_t const pixelSize = getPixelSize(source.format, source.type);
    ASSERT_PRECONDITION(pixelSize > 0, "unusable pixel layout");
    // A stride of 0 means the source rows are exactly as wide as the region. Otherwise the stride
    // is in pixels, and the left margin and the region must both fit in it.
    size_t const stride = source.stride ? source.stride : width;
    ASSERT_PRECONDITION(size_t(source.left) + width <= stride,
            "left=%u plus width=%u exceeds stride=%zu", source.left, width, stride);
    size_t const alignment = source.alignment ? source.alignment : 1;
    size_t rowBytes = stride * pixelSize;
    // Rounds the row up to a multiple of the alignment. Three pixels of 3 bytes with an alignment
    // of 4 take (9 + 3) / 4 * 4 = 12 bytes.
    rowBytes = (rowBytes + alignment - 1) / alignment * alignment;
    // The skipped top rows count in every slice, not just the first. With rows of 12 bytes, top =
    // 1 and height = 2, each slice takes 36 bytes.
    size_t const imageBytes = rowBytes * (size_t(source.top) + height);
    ASSERT_PRECONDITION(source.size >= imageBytes * depth,
            "buffer of %zu bytes is smaller than the %zu bytes of the image", source.size,
            imageBytes * depth);

    Level& dst = mLevels[level];
    if (dst.data.empty()) {
        bool const whole = xoffset == 0 && yoffset == 0 && zoffset == 0 &&
                width == levelWidth && height == levelHeight && depth == levelDepth;
        dst.format = source.format;
        dst.type = source.type;
        dst.pixelSize = pixelSize;
        // What a region leaves unwritten reads as zero; a whole level is written over at once.
        dst.data = TexelBuffer::allocate(levelWidth * levelHeight * levelDepth * pixelSize, !whole);
    } else {
        // The position of each stored texel depends on the pixel size, so a later region must have
        // the same size as the data already there.
        ASSERT_PRECONDITION(dst.pixelSize == pixelSize,
                "pixel layout differs from the one level %zu was first set with", level);
        dst.format = source.format;
        dst.type = source.type;
    }
    auto const* src = static_cast<uint8_t const*>(source.buffer);
    for (uint32_t z = 0; z < depth; ++z) {
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t const* from = src + imageBytes * z + rowBytes * (source.top + y) +
                    pixelSize * source.left;
            // The destination is addressed by the level's own dimensions, not the region's. In a
            // 4x4 level with 4-byte pixels, a region at (1,2) puts its row y = 1 of slice 0 at ((0
            // + 2 + 1) * 4 + 1) * 4 = 52 bytes.
            uint8_t* to = dst.data.data() +
                    ((size_t(zoffset + z) * levelHeight + yoffset + y) * levelWidth + xoffset) *
                            pixelSize;
            memcpy(to, from, width * pixelSize);
        }
    }
}

// Takes over a finished buffer for a whole level without copying texels. The buffer replaces
// whatever the level held, so unlike in setImage the pixel size may change.
void FTexture::adoptImage(size_t level, PixelDataFormat format, PixelDataType type,
        TexelBuffer&& texels) {
    TexelBuffer bytes = std::move(texels);
    ASSERT_PRECONDITION(!isImported(), "setImage on an imported texture");
    ASSERT_PRECONDITION(level < mLevelCount, "level=%zu is >= to levels=%zu", level,
            size_t(mLevelCount));
    ASSERT_PRECONDITION(!isCompressedFormat(mFormat) && type != PixelDataType::COMPRESSED,
            "only uncompressed levels can be taken over");
    size_t const pixelSize = getPixelSize(format, type);
    ASSERT_PRECONDITION(pixelSize > 0, "unusable pixel layout");
    size_t const levelBytes = getWidth(level) * getHeight(level) * getDepth(level) * pixelSize;
    // The size must match exactly, since the buffer becomes the storage as it is: there is no
    // later step that could drop row padding or extra bytes.
    ASSERT_PRECONDITION(bytes.size() == levelBytes,
            "buffer of %zu bytes is not the %zu bytes of level %zu", bytes.size(), levelBytes,
            level);
    Level& dst = mLevels[level];
    dst.format = format;
    dst.type = type;
    dst.pixelSize = pixelSize;
    dst.data = std::move(bytes);
}

void FTexture::setCompressedImage(size_t level, uint32_t xoffset, uint32_t yoffset,
        uint32_t zoffset, uint32_t width, uint32_t height, uint32_t depth,
        PixelBufferDescriptor const& source) {
    CompressedPixelDataType expected{};
    getCompressedType(mFormat, &expected);
    ASSERT_PRECONDITION(source.type == PixelDataType::COMPRESSED &&
            source.compressedFormat == expected,
            "compressed data of another format than the texture's");
    size_t const levelWidth = getWidth(level);
    size_t const levelHeight = getHeight(level);
    ASSERT_PRECONDITION(xoffset == 0 && yoffset == 0 && width == levelWidth &&
            height == levelHeight, "compressed images are set whole");
    uint32_t bw = 0, bh = 0, bytes = 0;
    getBlockInfo(mFormat, &bw, &bh, &bytes);
    // A partly covered block takes up a whole one, so both block counts are rounded up. With 4x4
    // blocks of 16 bytes, a 10x6 face takes 3 * 2 * 16 = 96 bytes.
    size_t const faceBytes = size_t((width + bw - 1) / bw) * ((height + bh - 1) / bh) * bytes;
    ASSERT_PRECONDITION(source.imageSize >= faceBytes * depth && source.size >= source.imageSize,
            "compressed image of %u bytes (buffer %zu) is smaller than the %zu bytes of the level",
            source.imageSize, source.size, faceBytes * depth);
    Level& dst = mLevels[level];
    if (dst.data.empty()) {
        // Space for all faces is allocated and zeroed on the first write, because the call may
        // bring only some of them. Later calls fill in the others at faceBytes * zoffset.
        dst.data = TexelBuffer::allocate(faceBytes * getDepth(level), true);
    }
    dst.type = PixelDataType::COMPRESSED;
    memcpy(dst.data.data() + faceBytes * zoffset, source.buffer, faceBytes * depth);
}

// Fills every level above 0 from the one below it, replacing what was set there. Does nothing when
// level 0 is empty, is not stored as UBYTE (which also leaves out compressed data) or belongs to a
// 3D texture. A later setImage on level 0 does not update the derived levels, so this has to be
// called again.
void FTexture::generateMipmaps() noexcept {
    Level const* base = getLevel(0);
    if (!base || base->type != PixelDataType::UBYTE || mTarget == Sampler::SAMPLER_3D) {
        return;
    }
    // With UBYTE data each component is one byte, so the pixel size is also the number of
    // components.
    size_t const components = base->pixelSize;
    size_t const layers = getLayerCount();
    // The levels must go upwards, as each one reads the result of the step before.
    for (size_t level = 1; level < mLevelCount; ++level) {
        Level const& src = mLevels[level - 1];
        Level& dst = mLevels[level];
        size_t const sw = getWidth(level - 1), sh = getHeight(level - 1);
        size_t const dw = getWidth(level), dh = getHeight(level);
        dst.format = src.format;
        dst.type = src.type;
        dst.pixelSize = src.pixelSize;
        // The memory is not cleared, so the downsampling has to write every byte. Level 1 of a 4x4
        // RGBA cubemap takes 2 * 2 * 6 * 4 = 96 bytes.
        dst.data = TexelBuffer::allocate(dw * dh * layers * components, false);
        for (size_t layer = 0; layer < layers; ++layer) {
            // Layers are filtered one at a time, so texels of neighbouring faces or layers never
            // mix.
            uint8_t const* s = src.data.data() + layer * sw * sh * components;
            uint8_t* d = dst.data.data() + layer * dw * dh * components;
            if (components == 4) {
                downsampleBoxRgba8(s, sw, sh, d);
            } else {
                downsampleBox(s, sw, sh, components, d);
            }
        }
    }
}

} // namespace filament
