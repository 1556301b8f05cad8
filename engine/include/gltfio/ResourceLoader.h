#ifndef GLTFIO_RESOURCELOADER_H
#define GLTFIO_RESOURCELOADER_H

#include <backend/BufferDescriptor.h>

#include <cstddef>

namespace filament {
class Engine;
}

namespace filament::gltfio {

class FilamentAsset;
class TextureProvider;

struct ResourceConfiguration {
    Engine* engine;
    // Only used to resolve relative URIs; not retained. Files are never opened.
    const char* gltfPath;
    // Scales each vertex's four weights so they add up to one.
    bool normalizeSkinningWeights;
};

/**
 * Turns an asset's buffers, accessors and images into engine data: vertex and index buffers,
 * renderables, material instances, textures and animation clips. External resources come only
 * from addResourceData.
 */
class ResourceLoader {
public:
    using BufferDescriptor = backend::BufferDescriptor;

    explicit ResourceLoader(const ResourceConfiguration& config);
    ~ResourceLoader();

    ResourceLoader(ResourceLoader const&) = delete;
    ResourceLoader& operator=(ResourceLoader const&) = delete;

    void setConfiguration(const ResourceConfiguration& config);

    // Keeps the descriptor (the bytes are not copied) until evicted or the loader goes.
    void addResourceData(const char* uri, BufferDescriptor&& buffer);
    bool hasResourceData(const char* uri) const;
    void evictResourceData();

    // The provider stays the caller's and must outlive the loader.
    void addTextureProvider(const char* mimeType, TextureProvider* provider);

    // Synchronous. False when the asset was loaded already or any resource failed (with a
    // message on standard error); the asset stays destroyable either way.
    bool loadResources(FilamentAsset* asset);

    // The asynchronous path loads everything in asyncBeginLoad.
    bool asyncBeginLoad(FilamentAsset* asset);
    float asyncGetLoadProgress() const;
    void asyncUpdateLoad();
    void asyncCancelLoad();

private:
    bool loadResourcesOnce(FilamentAsset* asset);
    struct Impl;
    Impl* mImpl;
};

} // namespace filament::gltfio

#endif // GLTFIO_RESOURCELOADER_H
