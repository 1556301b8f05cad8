/*
 * Keeps one Light per entity in a component array and gives the public LightManager its
 * implementation. An entity is mapped to an Instance, and find or get turns that Instance into the
 * light's data; create and destroy change which instances exist.
 */
#ifndef VELKARI_ENGINE_CORE_FLIGHTMANAGER_H
#define VELKARI_ENGINE_CORE_FLIGHTMANAGER_H

#include <filament/LightManager.h>

#include <utils/Entity.h>
#include <utils/SingleInstanceComponentManager.h>

#include <math/vec3.h>

namespace filament {

class FLightManager : public LightManager {
public:
    using Instance = LightManager::Instance;

    struct Light {
        Type type = Type::POINT;
        math::float3 position = { 0, 0, 0 };
        math::float3 direction = { 0, -1, 0 };
        math::float3 color = { 1, 1, 1 };
        float intensity = 100000.0f;
        float falloff = 1.0f;
        float innerCone = 0.0f;
        float outerCone = 0.7853982f; // pi/4
        float sunAngularRadius = 0.00951f;
        float sunHaloSize = 10.0f;
        float sunHaloFalloff = 80.0f;
        bool castShadows = false;
        bool castLight = true;
        // One bit per channel; 1 means channel 0 only.
        uint8_t lightChannels = 1;
    };

    FLightManager() noexcept;
    ~FLightManager();

    bool hasComponent(utils::Entity e) const noexcept { return mManager.hasComponent(e); }
    Instance getInstance(utils::Entity e) const noexcept { return Instance(mManager.getInstance(e)); }
    size_t getComponentCount() const noexcept { return mManager.getComponentCount(); }

    void create(utils::Entity entity, Light const& light);
    // create calls this for entities that may have no light yet, so removal has to accept those
    // too.
    void destroy(utils::Entity e) noexcept { mManager.removeComponent(e); }

    // Null for the invalid instance or one past the count.
    Light* find(Instance i) noexcept { return isValid(i) ? &mManager.elementAt<0>(i) : nullptr; }
    Light const* find(Instance i) const noexcept { return isValid(i) ? &mManager.elementAt<0>(i) : nullptr; }
    // What getters read for the invalid instance.
    Light const& get(Instance i) const noexcept {
        // The fallback is a member, so the returned reference does not dangle after the call.
        Light const* l = find(i);
        return l ? *l : mDefault;
    }

private:
    // Instances count from 1: with three lights, 1 to 3 pass while 0 and 4 fail. An out-of-date
    // instance still in that range passes and reaches whichever light is there now.
    bool isValid(Instance i) const noexcept { return i && i <= mManager.getComponentCount(); }

    utils::SingleInstanceComponentManager<Light> mManager;
    Light const mDefault{};
};

inline FLightManager& downcast(LightManager& m) noexcept { return static_cast<FLightManager&>(m); }
inline FLightManager const& downcast(LightManager const& m) noexcept { return static_cast<FLightManager const&>(m); }

} // namespace filament

#endif // VELKARI_ENGINE_CORE_FLIGHTMANAGER_H
