/*
 * Attaches lights to entities and lets a host read and change them afterwards. A Builder gathers
 * the settings and its build() ties the resulting light to an entity. From then on getInstance()
 * turns the entity into an Instance, the handle that the getters and setters take, while destroy()
 * and hasComponent() work on the entity itself. The type tests are computed here from getType().
 */
#ifndef TNT_FILAMENT_LIGHTMANAGER_H
#define TNT_FILAMENT_LIGHTMANAGER_H

#include <filament/FilamentAPI.h>

#include <utils/Entity.h>
#include <utils/EntityInstance.h>
#include <utils/compiler.h>

#include <math/vec3.h>

#include <cstddef>
#include <cstdint>

namespace filament {

class Engine;

// Light components.
class UTILS_PUBLIC LightManager : public FilamentAPI {
    struct BuilderDetails;
public:
    using Instance = utils::EntityInstance<LightManager>;

    enum class Type : uint8_t {
        SUN,
        DIRECTIONAL,
        POINT,
        FOCUSED_SPOT,
        SPOT,
    };

    // Ratios for the efficiency argument of Builder::intensity(watts, efficiency), not lumens per
    // watt.
    static constexpr float EFFICIENCY_INCANDESCENT = 0.0220f;
    static constexpr float EFFICIENCY_HALOGEN = 0.0707f;
    static constexpr float EFFICIENCY_FLUORESCENT = 0.0878f;
    static constexpr float EFFICIENCY_LED = 0.1171f;

    size_t getComponentCount() const noexcept;
    bool hasComponent(utils::Entity e) const noexcept;
    // The invalid instance (0) when the entity has no light.
    Instance getInstance(utils::Entity e) const noexcept;

    class Builder : public BuilderBase<BuilderDetails> {
        friend struct BuilderDetails;
    public:
        // The type is fixed here: the manager has no setter for it, so changing it means building
        // again, which replaces the light.
        explicit Builder(Type type) noexcept;
        Builder(Builder const& rhs) noexcept;
        Builder(Builder&& rhs) noexcept;
        // Defined out of line because the base destructor deletes a BuilderDetails, which is still
        // an incomplete type in this header.
        ~Builder() noexcept;
        Builder& operator=(Builder const& rhs) noexcept;
        Builder& operator=(Builder&& rhs) noexcept;

        Builder& castShadows(bool enable) noexcept;
        // Has no setter on the manager, and neither do the light channels and the three sun
        // settings: changing one after build() takes a new build.
        Builder& castLight(bool enable) noexcept;
        Builder& lightChannel(unsigned int channel, bool enable = true) noexcept;
        Builder& position(const math::float3& position) noexcept;
        Builder& direction(const math::float3& direction) noexcept;
        // Linear RGB.
        Builder& color(const math::float3& color) noexcept;
        // Lux for directional lights, lumens otherwise.
        Builder& intensity(float intensity) noexcept;
        Builder& intensity(float watts, float efficiency) noexcept;
        Builder& intensityCandela(float intensity) noexcept;
        Builder& falloff(float radius) noexcept;
        // Radians.
        Builder& spotLightCone(float inner, float outer) noexcept;
        Builder& sunAngularRadius(float angularRadius) noexcept;
        Builder& sunHaloSize(float haloSize) noexcept;
        Builder& sunHaloFalloff(float haloFalloff) noexcept;

        // Replaces any light the entity had. Error for the null entity.
        enum Result { Error = -1, Success = 0 };
        // Compare the result with Success: Error is -1 and Success is 0, so a plain truth test
        // would read a failure as true.
        Result build(Engine& engine, utils::Entity entity);
    };

    // Removes the light alone, whereas Engine::destroy(Entity) also takes the renderable,
    // transform and camera.
    void destroy(utils::Entity e) noexcept;

    // Each getter gives a default for the invalid instance; each setter ignores it.
    Type getType(Instance i) const noexcept;
    bool isDirectional(Instance i) const noexcept {
        Type const type = getType(i);
        return type == Type::DIRECTIONAL || type == Type::SUN;
    }
    bool isPointLight(Instance i) const noexcept { return getType(i) == Type::POINT; }
    // With the two tests above, this covers each Type once: SUN and DIRECTIONAL, POINT, then SPOT
    // and FOCUSED_SPOT. The invalid instance gets a default type, so check the instance before
    // relying on a test.
    bool isSpotLight(Instance i) const noexcept {
        Type const type = getType(i);
        return type == Type::SPOT || type == Type::FOCUSED_SPOT;
    }

    void setPosition(Instance i, const math::float3& position) noexcept;
    const math::float3& getPosition(Instance i) const noexcept;
    void setDirection(Instance i, const math::float3& direction) noexcept;
    const math::float3& getDirection(Instance i) const noexcept;
    void setColor(Instance i, const math::float3& color) noexcept;
    const math::float3& getColor(Instance i) const noexcept;
    void setIntensity(Instance i, float intensity) noexcept;
    // No getter tells which unit was last used, so a caller mixing this with setIntensity() must
    // keep track itself.
    void setIntensityCandela(Instance i, float intensity) noexcept;
    // As it was given.
    float getIntensity(Instance i) const noexcept;
    void setFalloff(Instance i, float radius) noexcept;
    float getFalloff(Instance i) const noexcept;
    void setSpotLightCone(Instance i, float inner, float outer) noexcept;
    float getSpotLightInnerCone(Instance i) const noexcept;
    float getSpotLightOuterCone(Instance i) const noexcept;
    void setShadowCaster(Instance i, bool shadowCaster) noexcept;
    bool isShadowCaster(Instance i) const noexcept;

protected:
    // Hosts can neither construct nor delete a manager; they reach it through
    // Engine::getLightManager().
    LightManager() noexcept = default;
    ~LightManager() = default;
};

} // namespace filament

#endif // TNT_FILAMENT_LIGHTMANAGER_H
