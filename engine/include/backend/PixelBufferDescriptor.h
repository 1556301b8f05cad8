// A BufferDescriptor that also says how its pixels are laid out.
#ifndef VELKARI_BACKEND_PIXELBUFFERDESCRIPTOR_H
#define VELKARI_BACKEND_PIXELBUFFERDESCRIPTOR_H

#include <backend/BufferDescriptor.h>
#include <backend/TextureFormats.h>

#include <stddef.h>
#include <stdint.h>

namespace filament::backend {

class PixelBufferDescriptor : public BufferDescriptor {
public:
    using PixelDataFormat = backend::PixelDataFormat;
    using PixelDataType = backend::PixelDataType;

    PixelBufferDescriptor() = default;

    // Uncompressed pixels. `stride` is the row length in pixels (0: the image width);
    // `alignment` is the row alignment in bytes; `left` and `top` skip into the buffer.
    PixelBufferDescriptor(void const* buffer, size_t size, PixelDataFormat format,
            PixelDataType type, uint8_t alignment = 1, uint32_t left = 0, uint32_t top = 0,
            uint32_t stride = 0, Callback callback = nullptr, void* user = nullptr) noexcept
        : BufferDescriptor(buffer, size, callback, user),
          left(left), top(top), stride(stride), format(format), type(type),
          alignment(alignment) {}

    PixelBufferDescriptor(void const* buffer, size_t size, PixelDataFormat format,
            PixelDataType type, Callback callback, void* user = nullptr) noexcept
        : BufferDescriptor(buffer, size, callback, user),
          format(format), type(type) {}

    // Block-compressed data: `imageSize` bytes of blocks for the whole image.
    PixelBufferDescriptor(void const* buffer, size_t size, CompressedPixelDataType format,
            uint32_t imageSize, Callback callback, void* user = nullptr) noexcept
        : BufferDescriptor(buffer, size, callback, user),
          imageSize(imageSize), compressedFormat(format), type(PixelDataType::COMPRESSED),
          alignment(1) {}

    PixelBufferDescriptor(PixelBufferDescriptor&&) noexcept = default;
    PixelBufferDescriptor& operator=(PixelBufferDescriptor&&) noexcept = default;

    // Bytes needed for `height` rows of `stride` pixels, each row padded to `alignment`.
    static size_t computeDataSize(PixelDataFormat format, PixelDataType type, size_t stride,
            size_t height, size_t alignment) noexcept {
        size_t const bpp = getPixelSize(format, type);
        size_t row = bpp * stride;
        if (alignment > 1) {
            row = (row + alignment - 1) / alignment * alignment;
        }
        return row * height;
    }

    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t stride = 0;           // uncompressed: row length in pixels, 0 for the image width
    uint32_t imageSize = 0;        // compressed: bytes of the whole image
    PixelDataFormat format = PixelDataFormat::RGBA;
    CompressedPixelDataType compressedFormat = CompressedPixelDataType::ETC2_RGB8;
    PixelDataType type = PixelDataType::UBYTE;
    uint8_t alignment = 1;
};

} // namespace filament::backend

#endif
