// Turns encoded images (PNG, JPEG, KTX2) into textures for the resource loader.
#ifndef VELKARI_GLTFIO_TEXTUREPROVIDER_H
#define VELKARI_GLTFIO_TEXTUREPROVIDER_H

#include <stddef.h>
#include <stdint.h>

namespace filament {
class Engine;
class Texture;
} // namespace filament

namespace filament::gltfio {

class TextureProvider {
public:
    using Texture = filament::Texture;
    using FlagBits = uint64_t;

    enum class TextureFlags : uint64_t {
        NONE = 0,
        sRGB = 1 << 0,   // colour data (base colour, emissive): pick an sRGB format
    };

    virtual ~TextureProvider() = default;

    // Creates the texture for an encoded image. The bytes are not kept. Returns null when the
    // image cannot be used; getPushMessage() then says why. The texture belongs to the caller
    // (destroy it with Engine::destroy) once pushed.
    virtual Texture* pushTexture(const uint8_t* data, size_t byteCount, const char* mimeType,
            TextureFlags flags) = 0;

    // A texture whose texels are complete, or null when none is ready. Textures may pop in
    // another order than pushed.
    virtual Texture* popTexture() = 0;

    // Moves finished decodes to the pop queue.
    virtual void updateQueue() = 0;

    // Why the last push, or the last decode, failed; null when it did not.
    virtual const char* getPushMessage() const = 0;
    virtual const char* getPopMessage() const = 0;

    virtual void waitForCompletion() = 0;
    // Drops decodes not yet finished; their textures keep whatever texels they have.
    virtual void cancelDecoding() = 0;

    virtual size_t getPushedCount() const = 0;
    virtual size_t getPoppedCount() const = 0;
    virtual size_t getDecodedCount() const = 0;
};

constexpr TextureProvider::TextureFlags operator|(TextureProvider::TextureFlags a,
        TextureProvider::TextureFlags b) noexcept {
    return TextureProvider::TextureFlags(uint64_t(a) | uint64_t(b));
}

constexpr TextureProvider::TextureFlags operator&(TextureProvider::TextureFlags a,
        TextureProvider::TextureFlags b) noexcept {
    return TextureProvider::TextureFlags(uint64_t(a) & uint64_t(b));
}

constexpr bool any(TextureProvider::TextureFlags flags) noexcept {
    return uint64_t(flags) != 0;
}

// "image/png" and "image/jpeg", decoded to RGBA8 (SRGB8_A8 with the sRGB flag) with a full
// mip chain.
TextureProvider* createStbProvider(Engine* engine);

// "image/ktx2": uncompressed and block-compressed (BCn, ETC2/EAC, ASTC) payloads, without
// supercompression or with zstd. Basis Universal payloads (BasisLZ, UASTC) are refused: no
// transcoder is available.
TextureProvider* createKtx2Provider(Engine* engine);

} // namespace filament::gltfio

#endif
