// The state behind a FilamentAsset: the parsed document until its source data is released,
// the instances, the entity lists, and what loadResources produced.
#pragma once

#include <gltfio/FilamentAsset.h>

#include "core/utils/LargeArray.h"
#include "gltf/animation/AnimatorShared.h"
#include "gltf/assets/FFilamentInstance.h"
#include "gltf/document/Document.h"

#include <filament/Box.h>
#include <utils/Entity.h>

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace utils {
class EntityManager;
class NameComponentManager;
}

namespace filament {
class Engine;
class IndexBuffer;
class Texture;
class VertexBuffer;
}

namespace filament::gltfio {

class FAssetLoader;
class TextureSet;

// One glTF primitive after decoding. The decoded arrays belong to its vertex and index buffers
// (released through their descriptors' callbacks): the one copy of the data. The pointers here
// read them back for bounding boxes.
struct LoadedPrimitive {
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    uint32_t vertexCount = 0;
    const math::float3* positions = nullptr;
    const math::ushort4* joints = nullptr;              // null when unskinned
    const math::float4* weights = nullptr;
    const uint32_t* indices = nullptr;
    size_t indexCount = 0;
    std::vector<std::vector<math::float3>> morphDeltas; // POSITION deltas per target (empty: none)
    uint8_t primitiveType = 0;                          // backend::PrimitiveType
    Aabb box;                                           // referenced vertices, morphs widened
    int32_t material = doc::kNone;
};

struct LoadedMesh {
    std::vector<LoadedPrimitive> primitives;
    std::vector<std::string> targetNames;
    size_t targetCount = 0;
};

class FFilamentAsset : public FilamentAsset {
public:
    FFilamentAsset(FAssetLoader* loader, Engine* engine) noexcept;
    ~FFilamentAsset();

    // Node entity -> (instance, node index), for names, extras and morph queries.
    struct NodeRef {
        FFilamentInstance* instance = nullptr;
        uint32_t node = 0;
    };

    FAssetLoader* mLoader;
    Engine* mEngine;
    utils::Entity mRoot;

    // Source data: the file's bytes (a GLB's BIN chunk is read from them) and the document.
    // Vertex and index buffers whose data the BIN chunk holds as they are refer to these bytes
    // and share them, so they outlive releaseSourceData while such a buffer lives.
    std::shared_ptr<const LargeArray<uint8_t>> mSourceBytes;
    std::unique_ptr<doc::Document> mDocument;
    bool mSourceReleased = false;

    std::vector<FilamentInstance*> mInstances;        // FFilamentInstance each
    std::vector<utils::Entity> mEntities;
    std::vector<utils::Entity> mLightEntities;
    std::vector<utils::Entity> mRenderableEntities;
    std::vector<utils::Entity> mCameraEntities;
    std::unordered_map<uint32_t, NodeRef> mNodeOf;      // by entity id

    std::vector<std::string> mResourceUris;
    std::vector<const char*> mResourceUriPointers;

    // Kept past releaseSourceData: they are read by queries.
    std::vector<std::string> mSceneNames;
    std::vector<std::string> mNodeExtras;               // by node index
    std::string mExtras;
    std::vector<int32_t> mNodeMesh;                     // by node index
    std::vector<int32_t> mNodeSkin;                     // by node index
    std::vector<uint32_t> mSceneNodes;                  // the roots every instance is built from

    Aabb mBoundingBox;

    // What loadResources produced.
    bool mResourcesLoaded = false;
    std::vector<LoadedMesh> mMeshes;
    std::vector<std::vector<math::mat4f>> mInverseBindMatrices;     // by skin
    std::vector<Texture*> mTextures;
    std::unique_ptr<TextureSet> mTextureSet;
    std::unique_ptr<AnimationData> mAnimationData;      // clips shared by every instance's animator
    // Their plans and the memory of their per-frame state; goes after the instances.
    std::unique_ptr<AnimatorShared> mAnimatorShared;

    bool mDetached = false;
    size_t mPopIndex = 0;

    // Renderables, skins' targets and the animator of one instance, once resources are loaded.
    bool buildInstanceComponents(FFilamentInstance* instance, std::string& error);
    void rebuildResourceUris();
    const NodeRef* nodeOf(utils::Entity e) const noexcept;
};

inline FFilamentAsset* downcast(FilamentAsset* p) noexcept {
    return static_cast<FFilamentAsset*>(p);
}
inline const FFilamentAsset* downcast(const FilamentAsset* p) noexcept {
    return static_cast<const FFilamentAsset*>(p);
}

} // namespace filament::gltfio
