// PNG and JPEG through stb_image, decoded to RGBA8 on the CPU.
#include "gltf/textures/DecodingProvider.h"

#include "core/materials/FTexture.h"

#include <filament/Engine.h>
#include <filament/Texture.h>

#include <stb/stb_image.h>

#include <climits>
#include <cstring>
#include <string>

namespace filament::gltfio {

namespace {

// Bounds the memory a small, hostile image can ask for (64 Mpixels: 256 MiB of RGBA8).
constexpr uint64_t MAX_PIXELS = uint64_t(1) << 26;

// Turns PNG or JPEG bytes into a mipmapped 2D texture. The header is read first and its size
// checked against the limits, and only then are the pixels decoded and handed over to a new
// texture. Each rejected input returns null with a message in `error`, before a texture is built.
class StbProvider final : public DecodingProvider {
public:
    using DecodingProvider::DecodingProvider;

protected:
    Texture* decode(Engine& engine, const uint8_t* data, size_t byteCount, const char* mimeType,
            TextureFlags flags, std::string* error) override {
        if (strcmp(mimeType, "image/png") != 0 && strcmp(mimeType, "image/jpeg") != 0) {
            *error = std::string("Unsupported image type \"") + mimeType + "\"";
            return nullptr;
        }
        // stb_image takes the length as an int, so a larger count would change value in the casts
        // below.
        if (byteCount > size_t(INT_MAX)) {
            *error = "The image is too large";
            return nullptr;
        }
        int width = 0, height = 0, components = 0;
        // Reads only the header, so the size can be refused before memory for the pixels is
        // allocated.
        if (!stbi_info_from_memory(data, int(byteCount), &width, &height, &components)) {
            *error = std::string("Unable to parse the image: ") + stbi_failure_reason();
            return nullptr;
        }
        // The product is taken in 64 bits, where two ints cannot overflow it. The pixel limit is
        // inclusive: 8192 x 8192 is exactly 1 << 26 and passes that test.
        if (width <= 0 || height <= 0 || width > int(FTexture::MAX_DIMENSION) ||
                height > int(FTexture::MAX_DIMENSION) ||
                uint64_t(width) * uint64_t(height) > MAX_PIXELS) {
            *error = "The image size " + std::to_string(width) + "x" + std::to_string(height) +
                    " is out of range";
            return nullptr;
        }
        // The final 4 forces RGBA output whatever the file holds, which is what makes width *
        // height * 4 the buffer's size. `components` still reports the file's own channel count.
        stbi_uc* pixels = stbi_load_from_memory(data, int(byteCount), &width, &height,
                &components, 4);
        if (!pixels) {
            *error = std::string("Unable to decode the image: ") + stbi_failure_reason();
            return nullptr;
        }
        bool const srgb = any(flags & TextureFlags::sRGB);
        Texture* texture = Texture::Builder()
                .width(uint32_t(width))
                .height(uint32_t(height))
                .levels(0xff)
                .sampler(Texture::Sampler::SAMPLER_2D)
                .format(srgb ? Texture::InternalFormat::SRGB8_A8 : Texture::InternalFormat::RGBA8)
                .build(engine);
        // The decoder's buffer becomes the base level as it is: the texels are not copied.
        size_t const size = size_t(width) * size_t(height) * 4;
        FTexture& stored = downcast(*texture);
        stored.adoptImage(0, Texture::Format::RGBA, Texture::Type::UBYTE,
                TexelBuffer(pixels, size, stbi_image_free));
        // Must come after the base level is set, since the smaller levels are derived from it.
        stored.generateMipmaps();
        return texture;
    }
};

} // namespace

TextureProvider* createStbProvider(Engine* engine) {
    return new StbProvider(engine);
}

} // namespace filament::gltfio
