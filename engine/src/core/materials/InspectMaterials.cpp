/*
 * Answers read-only queries on material instances, textures and the number of objects registered
 * with an engine. Values and bindings are looked up by name in the downcast implementation object,
 * and a null argument or failed lookup becomes false, null, a default sampler or zero. The counts
 * are the sizes of the registry's sets, read under the registry's mutex.
 */
#include <headless/InspectMaterials.h>

#include "core/materials/FMaterial.h"
#include "core/materials/FMaterialInstance.h"
#include "core/materials/FTexture.h"
#include "core/materials/MaterialRegistry.h"
#include "core/materials/ParameterTypes.h"

#include <cstring>

namespace filament::headless {

template<typename T>
bool getParameter(MaterialInstance const* instance, const char* name, T* value,
        size_t index) noexcept {
    if (!instance || !name || !value) {
        return false;
    }
    // T selects the ParameterType handed to the lookup: a math::float3 target asks for FLOAT3 and
    // receives 12 bytes. When nothing is found, *value keeps its old content.
    void const* stored = downcast(*instance).getValue(name, parameterTypeOf<T>(), index);
    if (!stored) {
        return false;
    }
    memcpy(static_cast<void*>(value), stored, sizeof(T));
    return true;
}

Texture const* getTexture(MaterialInstance const* instance, const char* name) noexcept {
    if (!instance || !name) {
        return nullptr;
    }
    auto const* binding = downcast(*instance).getBinding(name);
    return binding ? binding->texture : nullptr;
}

TextureSampler getSampler(MaterialInstance const* instance, const char* name) noexcept {
    if (!instance || !name) {
        return {};
    }
    auto const* binding = downcast(*instance).getBinding(name);
    // A binding without a texture reports a default sampler, the same result as an unknown name.
    return binding && binding->texture ? binding->sampler : TextureSampler{};
}

uint8_t const* getTextureData(Texture const* texture, size_t level, size_t* size) noexcept {
    FTexture::Level const* stored = texture ? downcast(*texture).getLevel(level) : nullptr;
    // Written even when the level is missing, so a caller sees zero together with the null
    // pointer.
    if (size) {
        *size = stored ? stored->data.size() : 0;
    }
    return stored ? stored->data.data() : nullptr;
}

size_t getMaterialCount(Engine const& engine) noexcept {
    MaterialRegistry* registry = MaterialRegistry::find(engine);
    if (!registry) {
        return 0;
    }
    std::lock_guard<std::mutex> const lock(registry->mutex);
    return registry->materials.size();
}

size_t getMaterialInstanceCount(Engine const& engine) noexcept {
    MaterialRegistry* registry = MaterialRegistry::find(engine);
    if (!registry) {
        return 0;
    }
    std::lock_guard<std::mutex> const lock(registry->mutex);
    return registry->instances.size();
}

size_t getTextureCount(Engine const& engine) noexcept {
    MaterialRegistry* registry = MaterialRegistry::find(engine);
    if (!registry) {
        return 0;
    }
    std::lock_guard<std::mutex> const lock(registry->mutex);
    return registry->textures.size();
}

// The body of getParameter lives in this source file, so callers elsewhere can link only against
// the types instantiated here.
#define VELKARI_INSTANTIATE(T) \
    template bool getParameter<T>(MaterialInstance const*, const char*, T*, size_t) noexcept;

VELKARI_FOR_EACH_PARAMETER_TYPE(VELKARI_INSTANTIATE)

#undef VELKARI_INSTANTIATE

} // namespace filament::headless
