// Shared queue and bookkeeping of the texture providers. Decoding happens inside pushTexture,
// so a pushed texture is complete at once and waits in the queue until popped.
#ifndef VELKARI_GLTF_TEXTURES_DECODINGPROVIDER_H
#define VELKARI_GLTF_TEXTURES_DECODINGPROVIDER_H

#include <gltfio/TextureProvider.h>

#include <deque>
#include <mutex>
#include <string>

namespace filament::gltfio {

class DecodingProvider : public TextureProvider {
public:
    explicit DecodingProvider(Engine* engine) noexcept : mEngine(engine) {}

    Texture* pushTexture(const uint8_t* data, size_t byteCount, const char* mimeType,
            TextureFlags flags) final;
    Texture* popTexture() final;
    void updateQueue() final {}
    const char* getPushMessage() const final;
    const char* getPopMessage() const final;
    void waitForCompletion() final {}
    void cancelDecoding() final {}
    size_t getPushedCount() const final;
    size_t getPoppedCount() const final;
    size_t getDecodedCount() const final;

protected:
    // Makes the texture with its texels, or returns null and says why in `error`.
    virtual Texture* decode(Engine& engine, const uint8_t* data, size_t byteCount,
            const char* mimeType, TextureFlags flags, std::string* error) = 0;

private:
    Engine* mEngine;
    mutable std::mutex mMutex;
    std::deque<Texture*> mReady;
    std::string mPushMessage;
    size_t mPushed = 0;
    size_t mPopped = 0;
    size_t mDecoded = 0;
};

} // namespace filament::gltfio

#endif
