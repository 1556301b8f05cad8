/*
 * Implements the headless engine: its creation, its ownership of scenes and buffers, and the
 * forwarding from the public Engine. Builder setters collect options in BuilderDetails, build()
 * hands them to FEngine::create, and public methods downcast to the FEngine made there. Scenes and
 * buffers live in maps keyed by their own address, which lets destroy() test a pointer by lookup.
 * Cameras, lights, renderables and transforms belong to entities and go through their managers.
 */
#include "FEngine.h"

#include <utils/Log.h>

namespace filament {

using utils::Entity;

FEngine::FEngine(Backend backend, Platform* platform, void* sharedContext, Config const& config,
        FeatureLevel featureLevel) noexcept
        : mBackend(backend), mPlatform(platform), mSharedContext(sharedContext), mConfig(config),
          mActiveFeatureLevel(featureLevel), mEntityManager(utils::EntityManager::get()) {}

// Reports only: the objects are freed after the destructor body, when the maps themselves are
// destroyed.
template<typename T>
static void reportLeaks(const char* type, T const& owned) {
    if (!owned.empty()) {
        utils::slog.w << "destroying " << owned.size() << " leaked " << type << " objects" << utils::io::endl;
    }
}

FEngine::~FEngine() {
    // Material instances go first: renderables and scenes only point at them.
    if (materialRegistry && destroyMaterialRegistry) {
        destroyMaterialRegistry(materialRegistry);
    }
    materialRegistry = nullptr;
    reportLeaks("Scene", mScenes);
    reportLeaks("VertexBuffer", mVertexBuffers);
    reportLeaks("IndexBuffer", mIndexBuffers);
}

// Returns null for a backend other than DEFAULT or NOOP, so callers must check the result. A null
// config means default settings.
FEngine* FEngine::create(Backend backend, Platform* platform, void* sharedContext, Config const* config,
        FeatureLevel featureLevel) {
    // Headless: there is no GPU driver to start, so only the default and the no-op backend exist.
    if (backend != Backend::DEFAULT && backend != Backend::NOOP) {
        utils::slog.e << "Backend " << backend::backendToString(backend)
                      << " is not available in the headless engine" << utils::io::endl;
        return nullptr;
    }
    Config const cfg = config ? *config : Config{};
    // DEFAULT is resolved here, so mBackend holds NOOP for either accepted value.
    return new FEngine(Backend::NOOP, platform, sharedContext, cfg, featureLevel);
}

Engine::FeatureLevel FEngine::setActiveFeatureLevel(FeatureLevel level) noexcept {
    mActiveFeatureLevel = level;
    return mActiveFeatureLevel;
}

FScene* FEngine::createScene() {
    auto scene = std::make_unique<FScene>(*this);
    // Taken before the move below leaves scene null; the address is both the map key and the
    // handle returned.
    FScene* const p = scene.get();
    mScenes.emplace(p, std::move(scene));
    return p;
}

bool FEngine::destroy(const FScene* scene) {
    // The pointer serves only as a key and is not read, so one that was already destroyed yields
    // false unless its address is in use again.
    return scene && mScenes.erase(scene) > 0;
}

FVertexBuffer* FEngine::createVertexBuffer(uint32_t vertexCount, uint8_t bufferCount,
        FVertexBuffer::Attributes const& attributes, bool bufferObjects, bool advancedSkinning) {
    auto vb = std::make_unique<FVertexBuffer>(vertexCount, bufferCount, attributes, bufferObjects, advancedSkinning);
    FVertexBuffer* const p = vb.get();
    mVertexBuffers.emplace(p, std::move(vb));
    return p;
}

bool FEngine::destroy(const FVertexBuffer* vb) {
    return vb && mVertexBuffers.erase(vb) > 0;
}

FIndexBuffer* FEngine::createIndexBuffer(uint32_t indexCount, IndexBuffer::IndexType type) {
    auto ib = std::make_unique<FIndexBuffer>(indexCount, type);
    FIndexBuffer* const p = ib.get();
    mIndexBuffers.emplace(p, std::move(ib));
    return p;
}

bool FEngine::destroy(const FIndexBuffer* ib) {
    return ib && mIndexBuffers.erase(ib) > 0;
}

// Builder

struct Engine::BuilderDetails {
    Backend backend = Backend::DEFAULT;
    Platform* platform = nullptr;
    Config config{};
    // Tells an explicit config from none, so build() can pass null and leave the defaults to
    // create().
    bool hasConfig = false;
    void* sharedContext = nullptr;
    FeatureLevel featureLevel = FeatureLevel::FEATURE_LEVEL_1;
};

// Defaulted below the definition of BuilderDetails, because creating or deleting the details needs
// the complete type.
Engine::Builder::Builder() noexcept = default;
Engine::Builder::Builder(Builder const& rhs) noexcept = default;
Engine::Builder::Builder(Builder&& rhs) noexcept = default;
Engine::Builder::~Builder() noexcept = default;
Engine::Builder& Engine::Builder::operator=(Builder const& rhs) noexcept = default;
Engine::Builder& Engine::Builder::operator=(Builder&& rhs) noexcept = default;

Engine::Builder& Engine::Builder::backend(Backend backend) noexcept {
    mImpl->backend = backend;
    return *this;
}
Engine::Builder& Engine::Builder::platform(Platform* platform) noexcept {
    mImpl->platform = platform;
    return *this;
}
Engine::Builder& Engine::Builder::config(const Config* config) noexcept {
    // Null resets an earlier config to the defaults.
    mImpl->config = config ? *config : Config{};
    mImpl->hasConfig = config != nullptr;
    return *this;
}
Engine::Builder& Engine::Builder::sharedContext(void* sharedContext) noexcept {
    mImpl->sharedContext = sharedContext;
    return *this;
}
Engine::Builder& Engine::Builder::featureLevel(FeatureLevel featureLevel) noexcept {
    mImpl->featureLevel = featureLevel;
    return *this;
}

// Leaves the details unchanged, so one builder can build several engines.
Engine* Engine::Builder::build() const {
    return FEngine::create(mImpl->backend, mImpl->platform, mImpl->sharedContext,
            mImpl->hasConfig ? &mImpl->config : nullptr, mImpl->featureLevel);
}

// Runs the callback before returning, on the calling thread. The token is the engine pointer
// itself and is null when creation failed; getEngine() turns it back.
void Engine::Builder::build(utils::Invocable<void(void* token)>&& callback) const {
    Engine* const engine = build();
    if (callback) {
        callback(engine);
    }
}

// Engine

void Engine::createAsync(CreateCallback callback, void* user, Backend backend, Platform* platform,
        void* sharedContext, const Config* config) {
    // Creation completes here on the caller's thread. The callback then receives user first and
    // the engine as its token, null on failure.
    Engine* const engine = create(backend, platform, sharedContext, config);
    if (callback) {
        callback(user, engine);
    }
}

// Valid only for a token that came from an Engine pointer, since the cast back from void* is
// unchecked.
Engine* Engine::getEngine(void* token) { return static_cast<Engine*>(token); }

// Clears the caller's pointer, so it does not keep the address of the deleted engine.
void Engine::destroy(Engine** engine) {
    if (engine) {
        destroy(*engine);
        *engine = nullptr;
    }
}

void Engine::destroy(Engine* engine) {
    // Deletes as FEngine so that its destructor reports and frees what is left.
    delete downcast(engine);
}

Engine::Backend Engine::getBackend() const noexcept { return downcast(*this).getBackend(); }
Engine::Platform* Engine::getPlatform() const noexcept { return downcast(*this).getPlatform(); }
Engine::FeatureLevel Engine::getSupportedFeatureLevel() const noexcept { return FeatureLevel::FEATURE_LEVEL_3; }
Engine::FeatureLevel Engine::setActiveFeatureLevel(FeatureLevel featureLevel) {
    return downcast(*this).setActiveFeatureLevel(featureLevel);
}
Engine::FeatureLevel Engine::getActiveFeatureLevel() const noexcept { return downcast(*this).getActiveFeatureLevel(); }

utils::EntityManager& Engine::getEntityManager() noexcept { return downcast(*this).getEntityManager(); }
RenderableManager& Engine::getRenderableManager() noexcept { return downcast(*this).getRenderableManager(); }
LightManager& Engine::getLightManager() noexcept { return downcast(*this).getLightManager(); }
TransformManager& Engine::getTransformManager() noexcept { return downcast(*this).getTransformManager(); }

void Engine::enableAccurateTranslations() noexcept {
    downcast(*this).getTransformManager().setAccurateTranslationsEnabled(true);
}

Scene* Engine::createScene() noexcept { return downcast(*this).createScene(); }

// Null for the null entity; calling it again for an entity replaces that entity's camera.
Camera* Engine::createCamera(Entity entity) noexcept { return downcast(*this).getCameraManager().create(entity); }
Camera* Engine::getCameraComponent(Entity entity) noexcept { return downcast(*this).getCameraManager().get(entity); }
void Engine::destroyCameraComponent(Entity entity) noexcept { downcast(*this).getCameraManager().destroy(entity); }

bool Engine::destroy(const VertexBuffer* p) {
    // The cast picks the FEngine overload for this type and does not read the object.
    return downcast(*this).destroy(static_cast<FVertexBuffer const*>(p));
}
bool Engine::destroy(const IndexBuffer* p) {
    return downcast(*this).destroy(static_cast<FIndexBuffer const*>(p));
}
bool Engine::destroy(const Scene* p) {
    return downcast(*this).destroy(static_cast<FScene const*>(p));
}

// Removes the components held by the four managers below. The entity itself is not destroyed here,
// so it can be given new components.
void Engine::destroy(Entity e) {
    FEngine& engine = downcast(*this);
    engine.getRenderableManager().destroy(e);
    engine.getLightManager().destroy(e);
    engine.getTransformManager().destroy(e);
    engine.getCameraManager().destroy(e);
}

// Without a GPU driver there are no queued commands, so this call and the two below have nothing
// to do.
void Engine::flushAndWait() {}
void Engine::flush() {}
void Engine::pumpMessageQueues() {}

} // namespace filament
