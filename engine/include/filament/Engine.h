#ifndef TNT_FILAMENT_ENGINE_H
#define TNT_FILAMENT_ENGINE_H

#include <filament/FilamentAPI.h>

#include <backend/DriverEnums.h>
#include <backend/Platform.h>

#include <utils/Entity.h>
#include <utils/Invocable.h>
#include <utils/compiler.h>

#include <cstddef>
#include <cstdint>

namespace utils {
class EntityManager;
} // namespace utils

namespace filament {

class Camera;
class IndexBuffer;
class LightManager;
class Material;
class MaterialInstance;
class RenderableManager;
class Scene;
class Texture;
class TransformManager;
class VertexBuffer;

// The engine: owns the managers and every object it creates. Headless: it keeps on the CPU
// everything a host can observe, and draws nothing.
class UTILS_PUBLIC Engine {
    struct BuilderDetails;
public:
    using Platform = backend::Platform;
    using Backend = backend::Backend;
    using DriverConfig = backend::Platform::DriverConfig;
    using FeatureLevel = backend::FeatureLevel;

    struct Config {
        uint32_t commandBufferSizeMB = 3;
        uint32_t perRenderPassArenaSizeMB = 3;
        uint32_t driverHandleArenaSizeMB = 0;
        uint32_t minCommandBufferSizeMB = 1;
        uint32_t perFrameCommandsSizeMB = 2;
        int32_t jobSystemThreadCount = 0;
    };

    class Builder : public BuilderBase<BuilderDetails> {
        friend struct BuilderDetails;
    public:
        Builder() noexcept;
        Builder(Builder const& rhs) noexcept;
        Builder(Builder&& rhs) noexcept;
        ~Builder() noexcept;
        Builder& operator=(Builder const& rhs) noexcept;
        Builder& operator=(Builder&& rhs) noexcept;

        Builder& backend(Backend backend) noexcept;
        Builder& platform(Platform* platform) noexcept;
        // nullptr means the defaults.
        Builder& config(const Config* config) noexcept;
        Builder& sharedContext(void* sharedContext) noexcept;
        Builder& featureLevel(FeatureLevel featureLevel) noexcept;

        // Null when the backend cannot be served: only DEFAULT and NOOP can be, headless.
        Engine* build() const;
        // Calls back at once with a token for getEngine().
        void build(utils::Invocable<void(void* token)>&& callback) const;
    };

    static Engine* create(Backend backend = Backend::DEFAULT, Platform* platform = nullptr,
            void* sharedContext = nullptr, const Config* config = nullptr) {
        return Engine::Builder()
                .backend(backend)
                .platform(platform)
                .sharedContext(sharedContext)
                .config(config)
                .build();
    }

    using CreateCallback = void(void* user, void* token);
    static void createAsync(CreateCallback callback, void* user, Backend backend = Backend::DEFAULT,
            Platform* platform = nullptr, void* sharedContext = nullptr, const Config* config = nullptr);
    static Engine* getEngine(void* token);

    // Frees what the engine still owns, then the engine. Both accept null.
    static void destroy(Engine** engine);
    static void destroy(Engine* engine);

    Backend getBackend() const noexcept;
    Platform* getPlatform() const noexcept;
    FeatureLevel getSupportedFeatureLevel() const noexcept;
    FeatureLevel setActiveFeatureLevel(FeatureLevel featureLevel);
    FeatureLevel getActiveFeatureLevel() const noexcept;

    utils::EntityManager& getEntityManager() noexcept;
    RenderableManager& getRenderableManager() noexcept;
    LightManager& getLightManager() noexcept;
    TransformManager& getTransformManager() noexcept;

    void enableAccurateTranslations() noexcept;

    Scene* createScene() noexcept;

    Camera* createCamera(utils::Entity entity) noexcept;
    // Null when the entity has no camera.
    Camera* getCameraComponent(utils::Entity entity) noexcept;
    void destroyCameraComponent(utils::Entity entity) noexcept;

    // Each returns false when the object is not one this engine owns (null included).
    bool destroy(const VertexBuffer* p);
    bool destroy(const IndexBuffer* p);
    bool destroy(const Scene* p);
    bool destroy(const Material* p);
    bool destroy(const MaterialInstance* p);
    bool destroy(const Texture* p);

    // Removes the renderable, light, transform and camera components; the entity itself stays.
    void destroy(utils::Entity e);

    // The material used when none is given.
    Material const* getDefaultMaterial() const noexcept;

    // Nothing is queued headless: these return at once.
    void flushAndWait();
    void flush();
    void pumpMessageQueues();

protected:
    Engine() noexcept = default;
    ~Engine() = default;

public:
    Engine(Engine const&) = delete;
    Engine(Engine&&) = delete;
    Engine& operator=(Engine const&) = delete;
    Engine& operator=(Engine&&) = delete;
};

} // namespace filament

#endif // TNT_FILAMENT_ENGINE_H
