/*
 * Owns the state one engine works with: the component managers, held by value, and the scenes and
 * buffers made through it, held in maps of unique pointers. Callers work with raw pointers and
 * references and hand scenes and buffers back through the matching destroy overload. Backend,
 * platform, shared context and config are fixed at construction, while the feature level may
 * change later. Code that only has the public Engine type reaches all of this through the downcast
 * helpers.
 */
#ifndef VELKARI_ENGINE_CORE_FENGINE_H
#define VELKARI_ENGINE_CORE_FENGINE_H

#include <filament/Engine.h>

#include "FCamera.h"
#include "FIndexBuffer.h"
#include "FLightManager.h"
#include "FRenderableManager.h"
#include "FScene.h"
#include "FTransformManager.h"
#include "FVertexBuffer.h"

#include <utils/EntityManager.h>

#include <memory>
#include <unordered_map>

namespace filament {

// Per-engine state of materials, textures and material instances; defined with them.
struct MaterialRegistry;

class FEngine : public Engine {
public:
    FEngine(Backend backend, Platform* platform, void* sharedContext, Config const& config,
            FeatureLevel featureLevel) noexcept;
    ~FEngine();

    static FEngine* create(Backend backend, Platform* platform, void* sharedContext, Config const* config,
            FeatureLevel featureLevel);

    // These accessors return the implementation types and hide the public ones, so code holding an
    // FEngine needs no further downcast.
    utils::EntityManager& getEntityManager() noexcept { return mEntityManager; }
    FTransformManager& getTransformManager() noexcept { return mTransformManager; }
    FRenderableManager& getRenderableManager() noexcept { return mRenderableManager; }
    FLightManager& getLightManager() noexcept { return mLightManager; }
    FCameraManager& getCameraManager() noexcept { return mCameraManager; }
    FTransformManager const& getTransformManager() const noexcept { return mTransformManager; }
    FRenderableManager const& getRenderableManager() const noexcept { return mRenderableManager; }
    FLightManager const& getLightManager() const noexcept { return mLightManager; }

    Backend getBackend() const noexcept { return mBackend; }
    Platform* getPlatform() const noexcept { return mPlatform; }
    Config const& getConfig() const noexcept { return mConfig; }
    void* getSharedContext() const noexcept { return mSharedContext; }
    FeatureLevel getActiveFeatureLevel() const noexcept { return mActiveFeatureLevel; }
    FeatureLevel setActiveFeatureLevel(FeatureLevel level) noexcept;

    FScene* createScene();
    bool destroy(const FScene* scene);

    FVertexBuffer* createVertexBuffer(uint32_t vertexCount, uint8_t bufferCount,
            FVertexBuffer::Attributes const& attributes, bool bufferObjects, bool advancedSkinning);
    bool destroy(const FVertexBuffer* vb);
    FIndexBuffer* createIndexBuffer(uint32_t indexCount, IndexBuffer::IndexType type);
    bool destroy(const FIndexBuffer* ib);

    // Set by the material code when it first needs per-engine state; destroyed with the engine,
    // before anything else it owns.
    MaterialRegistry* materialRegistry = nullptr;
    // MaterialRegistry is only forward-declared here, so this header gives no way to delete it;
    // whoever sets the pointer has to set this function with it.
    void (*destroyMaterialRegistry)(MaterialRegistry*) = nullptr;

private:
    // Keyed by pointer to const, so a destroy call given a const pointer can look up its entry
    // directly; erasing the entry also deletes the object.
    template<typename T>
    using Owned = std::unordered_map<T const*, std::unique_ptr<T>>;

    Backend const mBackend;
    Platform* const mPlatform;
    void* const mSharedContext;
    Config const mConfig;
    FeatureLevel mActiveFeatureLevel;

    // A reference, not owned: the entity manager has to outlive the engine.
    utils::EntityManager& mEntityManager;
    FTransformManager mTransformManager;
    FRenderableManager mRenderableManager;
    FLightManager mLightManager;
    FCameraManager mCameraManager;

    // Members are destroyed in reverse order, so these maps go before the managers above.
    Owned<FScene> mScenes;
    Owned<FVertexBuffer> mVertexBuffers;
    Owned<FIndexBuffer> mIndexBuffers;
};

// Unchecked static casts: they hold only if the object really is an FEngine.
inline FEngine& downcast(Engine& e) noexcept { return static_cast<FEngine&>(e); }
inline FEngine const& downcast(Engine const& e) noexcept { return static_cast<FEngine const&>(e); }
inline FEngine* downcast(Engine* e) noexcept { return static_cast<FEngine*>(e); }
inline FEngine const* downcast(Engine const* e) noexcept { return static_cast<FEngine const*>(e); }

} // namespace filament

#endif // VELKARI_ENGINE_CORE_FENGINE_H
