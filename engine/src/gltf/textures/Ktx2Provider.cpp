// KTX2 images: the container's levels go into the texture as they are, block-compressed or not.
#include "gltf/textures/DecodingProvider.h"
#include "gltf/textures/Ktx2Reader.h"

#include <filament/Engine.h>
#include <filament/Texture.h>

#include <cstring>
#include <string>

namespace filament::gltfio {

namespace {

// Turns a KTX2 file into a texture: readKtx2 checks and unpacks the container, then every level is
// uploaded from its own heap buffer. No mipmaps are generated, so the texture has just the levels
// that were stored.
class Ktx2Provider final : public DecodingProvider {
public:
    using DecodingProvider::DecodingProvider;

protected:
    Texture* decode(Engine& engine, const uint8_t* data, size_t byteCount, const char* mimeType,
            TextureFlags flags, std::string* error) override {
        if (strcmp(mimeType, "image/ktx2") != 0) {
            *error = std::string("Unsupported image type \"") + mimeType + "\"";
            return nullptr;
        }
        Ktx2Image image;
        // A file that is refused fails here, before a texture exists, so there is nothing to
        // destroy on this path.
        if (!readKtx2(data, byteCount, any(flags & TextureFlags::sRGB), &image, error)) {
            return nullptr;
        }
        Texture* texture = Texture::Builder()
                .width(image.width)
                .height(image.height)
                .levels(uint8_t(image.levels.size()))
                .sampler(Texture::Sampler::SAMPLER_2D)
                .format(image.format)
                .build(engine);
        // The engine may read the bytes after decode has returned and image is gone, so each level
        // needs storage that outlives this call.
        for (size_t level = 0; level < image.levels.size(); ++level) {
            // The level's bytes move to the heap and are freed by the descriptor's callback.
            auto* bytes = new std::vector<uint8_t>(std::move(image.levels[level]));
            auto release = [](void*, size_t, void* user) {
                delete static_cast<std::vector<uint8_t>*>(user);
            };
            // Block-compressed data is described by its block type and byte count, other data by
            // the format and type of its pixels.
            if (image.compressed) {
                texture->setImage(engine, level,
                        Texture::PixelBufferDescriptor(bytes->data(), bytes->size(),
                                image.compressedType, uint32_t(bytes->size()), release, bytes));
            } else {
                texture->setImage(engine, level,
                        Texture::PixelBufferDescriptor(bytes->data(), bytes->size(),
                                image.pixelFormat, image.pixelType, release, bytes));
            }
        }
        return texture;
    }
};

} // namespace

// The caller owns the result. A null engine is accepted here and reported by pushTexture.
TextureProvider* createKtx2Provider(Engine* engine) {
    return new Ktx2Provider(engine);
}

} // namespace filament::gltfio
