/*
 * Builds lights and serves the public light API on top of FLightManager's component storage.
 * Builder calls fill one Light value, and build copies it into the manager under an entity. After
 * that, callers turn the entity into an Instance: setters go through find and do nothing for an
 * invalid instance, while getters go through get and read a default light instead. Candela and
 * watt inputs are converted on the way in, so a single intensity figure is stored.
 */
#include "FLightManager.h"

#include <filament/Engine.h>

#include <math/vec3.h>

#include <algorithm>
#include <cmath>

namespace filament {

using namespace math;
using utils::Entity;

FLightManager::FLightManager() noexcept = default;
FLightManager::~FLightManager() = default;

void FLightManager::create(Entity entity, Light const& light) {
    // A light replaces the one the entity had.
    destroy(entity);
    // Adding or removing a component can move others in storage, so an Instance obtained before
    // this call should be looked up again.
    auto const i = mManager.addComponent(entity);
    mManager.elementAt<0>(i) = light;
}

// Only the type is set up front; a property the caller leaves alone keeps its default from
// FLightManager::Light.
struct LightManager::BuilderDetails {
    explicit BuilderDetails(Type type) noexcept { light.type = type; }
    FLightManager::Light light;
};

LightManager::Builder::Builder(Type type) noexcept : BuilderBase<BuilderDetails>(type) {}
// Defaulted here because copying or destroying the details needs their full type, which the public
// header does not have.
LightManager::Builder::Builder(Builder const& rhs) noexcept = default;
LightManager::Builder::Builder(Builder&& rhs) noexcept = default;
LightManager::Builder::~Builder() noexcept = default;
LightManager::Builder& LightManager::Builder::operator=(Builder const& rhs) noexcept = default;
LightManager::Builder& LightManager::Builder::operator=(Builder&& rhs) noexcept = default;

LightManager::Builder& LightManager::Builder::castShadows(bool enable) noexcept {
    mImpl->light.castShadows = enable;
    return *this;
}
LightManager::Builder& LightManager::Builder::castLight(bool enable) noexcept {
    mImpl->light.castLight = enable;
    return *this;
}
LightManager::Builder& LightManager::Builder::lightChannel(unsigned int channel, bool enable) noexcept {
    // Channels 8 and up are ignored, as the mask has eight bits. From the default mask 0x01,
    // enabling channel 3 gives 0x09, and then disabling channel 0 gives 0x08.
    if (channel < 8) {
        uint8_t const bit = uint8_t(1u << channel);
        auto& channels = mImpl->light.lightChannels;
        channels = uint8_t(enable ? (channels | bit) : (channels & ~bit));
    }
    return *this;
}
LightManager::Builder& LightManager::Builder::position(const float3& position) noexcept {
    mImpl->light.position = position;
    return *this;
}
LightManager::Builder& LightManager::Builder::direction(const float3& direction) noexcept {
    mImpl->light.direction = direction;
    return *this;
}
LightManager::Builder& LightManager::Builder::color(const float3& color) noexcept {
    mImpl->light.color = color;
    return *this;
}
LightManager::Builder& LightManager::Builder::intensity(float intensity) noexcept {
    mImpl->light.intensity = intensity;
    return *this;
}
// efficiency is a fraction, not a percentage: 10 W at 0.1 is stored as 683 lm.
LightManager::Builder& LightManager::Builder::intensity(float watts, float efficiency) noexcept {
    // 683 lm/W is the luminous efficacy of an ideal source.
    mImpl->light.intensity = efficiency * 683.0f * watts;
    return *this;
}
// 100 cd is stored as about 1256.6, which is also what getIntensity returns later.
LightManager::Builder& LightManager::Builder::intensityCandela(float intensity) noexcept {
    // Candela to lumens, for a source radiating in all directions.
    mImpl->light.intensity = intensity * float(4.0 * M_PI);
    return *this;
}
LightManager::Builder& LightManager::Builder::falloff(float radius) noexcept {
    mImpl->light.falloff = radius;
    return *this;
}
// Angles are in radians, like the pi/4 default of the outer cone.
LightManager::Builder& LightManager::Builder::spotLightCone(float inner, float outer) noexcept {
    mImpl->light.innerCone = inner;
    mImpl->light.outerCone = outer;
    return *this;
}
LightManager::Builder& LightManager::Builder::sunAngularRadius(float angularRadius) noexcept {
    mImpl->light.sunAngularRadius = angularRadius;
    return *this;
}
LightManager::Builder& LightManager::Builder::sunHaloSize(float haloSize) noexcept {
    mImpl->light.sunHaloSize = haloSize;
    return *this;
}
LightManager::Builder& LightManager::Builder::sunHaloFalloff(float haloFalloff) noexcept {
    mImpl->light.sunHaloFalloff = haloFalloff;
    return *this;
}

LightManager::Builder::Result LightManager::Builder::build(Engine& engine, Entity entity) {
    // A null entity is refused before the manager is touched.
    if (entity.isNull()) {
        return Error;
    }
    // The light is copied, so one builder can build several entities, and later builder calls do
    // not reach lights already built.
    downcast(engine.getLightManager()).create(entity, mImpl->light);
    return Success;
}

// The public class forwards to the implementation.

size_t LightManager::getComponentCount() const noexcept { return downcast(*this).getComponentCount(); }
// These calls resolve to the FLightManager methods that hide the public ones. If such a method
// were removed there, the call would find this function again and recurse without end.
bool LightManager::hasComponent(Entity e) const noexcept { return downcast(*this).hasComponent(e); }
LightManager::Instance LightManager::getInstance(Entity e) const noexcept { return downcast(*this).getInstance(e); }
void LightManager::destroy(Entity e) noexcept { downcast(*this).destroy(e); }

// POINT for an invalid instance, so test the instance first to tell a real point light apart.
LightManager::Type LightManager::getType(Instance i) const noexcept { return downcast(*this).get(i).type; }

void LightManager::setPosition(Instance i, const float3& position) noexcept {
    if (auto* l = downcast(*this).find(i)) {
        l->position = position;
    }
}
// The reference points into component storage, or at the shared default, so copy the value if
// lights may be created or destroyed while it is in use.
const float3& LightManager::getPosition(Instance i) const noexcept { return downcast(*this).get(i).position; }
void LightManager::setDirection(Instance i, const float3& direction) noexcept {
    if (auto* l = downcast(*this).find(i)) {
        l->direction = direction;
    }
}
const float3& LightManager::getDirection(Instance i) const noexcept { return downcast(*this).get(i).direction; }
void LightManager::setColor(Instance i, const float3& color) noexcept {
    if (auto* l = downcast(*this).find(i)) {
        l->color = color;
    }
}
const float3& LightManager::getColor(Instance i) const noexcept { return downcast(*this).get(i).color; }
void LightManager::setIntensity(Instance i, float intensity) noexcept {
    if (auto* l = downcast(*this).find(i)) {
        l->intensity = intensity;
    }
}
// Same conversion as the builder's intensityCandela, so both routes store comparable figures.
void LightManager::setIntensityCandela(Instance i, float intensity) noexcept {
    if (auto* l = downcast(*this).find(i)) {
        l->intensity = intensity * float(4.0 * M_PI);
    }
}
float LightManager::getIntensity(Instance i) const noexcept { return downcast(*this).get(i).intensity; }
void LightManager::setFalloff(Instance i, float radius) noexcept {
    if (auto* l = downcast(*this).find(i)) {
        l->falloff = radius;
    }
}
float LightManager::getFalloff(Instance i) const noexcept { return downcast(*this).get(i).falloff; }
void LightManager::setSpotLightCone(Instance i, float inner, float outer) noexcept {
    if (auto* l = downcast(*this).find(i)) {
        l->innerCone = inner;
        l->outerCone = outer;
    }
}
float LightManager::getSpotLightInnerCone(Instance i) const noexcept { return downcast(*this).get(i).innerCone; }
float LightManager::getSpotLightOuterCone(Instance i) const noexcept { return downcast(*this).get(i).outerCone; }
void LightManager::setShadowCaster(Instance i, bool shadowCaster) noexcept {
    if (auto* l = downcast(*this).find(i)) {
        l->castShadows = shadowCaster;
    }
}
// False for an invalid instance, which is the default light's value.
bool LightManager::isShadowCaster(Instance i) const noexcept { return downcast(*this).get(i).castShadows; }

} // namespace filament
