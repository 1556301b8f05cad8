/*
 * Runs the subclass's decode inside the push and hands finished textures out in push order. The
 * queue, the counters and the last error message share one mutex; a failed push changes only the
 * message.
 */
#include "gltf/textures/DecodingProvider.h"

namespace filament::gltfio {

TextureProvider::Texture* DecodingProvider::pushTexture(const uint8_t* data, size_t byteCount,
        const char* mimeType, TextureFlags flags) {
    std::string error;
    Texture* texture = nullptr;
    if (!mEngine) {
        error = "The texture provider has no engine";
    } else if (!data || byteCount == 0) {
        error = "The image has no data";
    } else {
        texture = decode(*mEngine, data, byteCount, mimeType ? mimeType : "", flags, &error);
    }
    // Taken after decode, so a slow image does not block pops or counter reads on other threads.
    std::lock_guard<std::mutex> const lock(mMutex);
    if (!texture) {
        mPushMessage = error;
        return nullptr;
    }
    mPushMessage.clear();
    ++mPushed;
    // Rises together with mPushed, because a texture enters the queue already decoded.
    ++mDecoded;
    mReady.push_back(texture);
    return texture;
}

TextureProvider::Texture* DecodingProvider::popTexture() {
    std::lock_guard<std::mutex> const lock(mMutex);
    if (mReady.empty()) {
        return nullptr;
    }
    Texture* texture = mReady.front();
    mReady.pop_front();
    ++mPopped;
    return texture;
}

const char* DecodingProvider::getPushMessage() const {
    std::lock_guard<std::mutex> const lock(mMutex);
    // Null means the last push succeeded or none was made. The pointer refers to mPushMessage
    // itself, so it holds only until the next push.
    return mPushMessage.empty() ? nullptr : mPushMessage.c_str();
}

const char* DecodingProvider::getPopMessage() const {
    // Decoding is finished when a push succeeds, so nothing can fail later.
    return nullptr;
}

size_t DecodingProvider::getPushedCount() const {
    std::lock_guard<std::mutex> const lock(mMutex);
    return mPushed;
}

size_t DecodingProvider::getPoppedCount() const {
    std::lock_guard<std::mutex> const lock(mMutex);
    return mPopped;
}

size_t DecodingProvider::getDecodedCount() const {
    std::lock_guard<std::mutex> const lock(mMutex);
    return mDecoded;
}

} // namespace filament::gltfio
