// Test-only read-back of what materials, material instances and textures hold. The real engine
// keeps these on the GPU; the system's own code never calls them.
#ifndef VELKARI_HEADLESS_INSPECTMATERIALS_H
#define VELKARI_HEADLESS_INSPECTMATERIALS_H

#include <filament/MaterialInstance.h>
#include <filament/TextureSampler.h>

#include <stddef.h>
#include <stdint.h>

namespace filament {
class Engine;
class Texture;
} // namespace filament

namespace filament::headless {

// Copies the current value of a parameter (element `index` of an array). False when the
// instance has no such parameter, the type differs or the index is out of range.
template<typename T>
bool getParameter(MaterialInstance const* instance, const char* name, T* value,
        size_t index = 0) noexcept;

// The texture bound to a sampler parameter, null when none is (or no such sampler exists).
Texture const* getTexture(MaterialInstance const* instance, const char* name) noexcept;
// The sampler of that binding; the default sampler when nothing is bound.
TextureSampler getSampler(MaterialInstance const* instance, const char* name) noexcept;

// The texels stored for `level` (for a cubemap the six faces one after the other), null with
// size 0 when the level was never set or is out of range.
uint8_t const* getTextureData(Texture const* texture, size_t level, size_t* size) noexcept;

// Number of live materials, material instances (default instances not counted) and textures
// of an engine.
size_t getMaterialCount(Engine const& engine) noexcept;
size_t getMaterialInstanceCount(Engine const& engine) noexcept;
size_t getTextureCount(Engine const& engine) noexcept;

} // namespace filament::headless

#endif
