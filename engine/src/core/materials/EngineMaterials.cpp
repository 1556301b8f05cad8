// Engine's calls for materials, material instances and textures, and the registry behind them.
#include "core/materials/FMaterial.h"
#include "core/materials/FMaterialInstance.h"
#include "core/materials/FTexture.h"
#include "core/materials/MaterialRegistry.h"

#include "core/FEngine.h"

#include <filament/Engine.h>

#include <utils/Log.h>
#include <utils/Panic.h>

#include <string>

namespace filament {

namespace {

// What every engine offers before any archive is loaded: a plain lit material.
constexpr char DEFAULT_MATERIAL_PACKAGE[] = R"(
material DefaultMaterial
shading lit
blending opaque
parameter float4 baseColorFactor 1 1 1 1
parameter float metallicFactor 0
parameter float roughnessFactor 1
parameter float3 emissiveFactor 0 0 0
end
)";

// Guards the materialRegistry pointer of the engines; what a registry holds is guarded by its own
// mutex.
std::mutex gRegistryCreation;

// Instances go first, then the materials they refer to. The default material has its own pointer
// and is not part of the count; it is null if nobody asked for it, which delete accepts.
void destroyRegistry(MaterialRegistry* registry) {
    size_t const leaked = registry->instances.size() + registry->materials.size() +
            registry->textures.size();
    if (leaked > 0) {
        utils::slog.w << "Engine destroyed with " << registry->materials.size()
                      << " materials, " << registry->instances.size()
                      << " material instances and " << registry->textures.size()
                      << " textures still alive; freeing them" << utils::io::endl;
    }
    for (FMaterialInstance* instance : registry->instances) {
        delete instance;
    }
    for (FMaterial* material : registry->materials) {
        delete material;
    }
    for (FTexture* texture : registry->textures) {
        delete texture;
    }
    delete registry->defaultMaterial;
    delete registry;
}

} // namespace

// Creates the registry on first use, under the lock so that two threads cannot each make one. The
// engine is given the function that frees it at the same time.
MaterialRegistry& MaterialRegistry::of(Engine& engine) {
    FEngine& fe = downcast(engine);
    std::lock_guard<std::mutex> const lock(gRegistryCreation);
    if (!fe.materialRegistry) {
        fe.materialRegistry = new MaterialRegistry;
        fe.destroyMaterialRegistry = &destroyRegistry;
    }
    return *fe.materialRegistry;
}

// Unlike of, this does not create anything: null means that nothing has needed a registry on this
// engine yet.
MaterialRegistry* MaterialRegistry::find(Engine const& engine) noexcept {
    FEngine const& fe = downcast(engine);
    std::lock_guard<std::mutex> const lock(gRegistryCreation);
    return fe.materialRegistry;
}

// Returns false for null and for a pointer the registry does not list, such as a material already
// destroyed. The instances of a material have to be destroyed before it.
bool Engine::destroy(const Material* p) {
    MaterialRegistry* registry = p ? MaterialRegistry::find(*this) : nullptr;
    if (!registry) {
        return false;
    }
    auto* material = const_cast<FMaterial*>(static_cast<FMaterial const*>(p));
    {
        std::lock_guard<std::mutex> const lock(registry->mutex);
        // Only a pointer found here is known to be a live material.
        if (registry->materials.count(material) == 0) {
            return false;
        }
        // Checked before the erase, so a failure leaves the material registered.
        size_t const alive = material->getInstanceCount();
        ASSERT_PRECONDITION(alive == 0,
                "destroying material \"%s\" but %zu instances still alive",
                material->getDescription().name.c_str(), alive);
        registry->materials.erase(material);
    }
    delete material;
    return true;
}

bool Engine::destroy(const MaterialInstance* p) {
    MaterialRegistry* registry = p ? MaterialRegistry::find(*this) : nullptr;
    if (!registry) {
        return false;
    }
    auto* instance = const_cast<FMaterialInstance*>(static_cast<FMaterialInstance const*>(p));
    {
        std::lock_guard<std::mutex> const lock(registry->mutex);
        // Search and removal are one step under the lock, so of two calls with the same pointer
        // only one goes on to delete it.
        if (registry->instances.erase(instance) == 0) {
            return false;
        }
    }
    // The material is reached through the instance, so its count has to be lowered before the
    // delete.
    instance->getMaterial().onInstanceDestroyed();
    delete instance;
    return true;
}

bool Engine::destroy(const Texture* p) {
    MaterialRegistry* registry = p ? MaterialRegistry::find(*this) : nullptr;
    if (!registry) {
        return false;
    }
    auto* texture = const_cast<FTexture*>(static_cast<FTexture const*>(p));
    {
        std::lock_guard<std::mutex> const lock(registry->mutex);
        // The set is searched by pointer value, so an unlisted texture is turned away without
        // being touched.
        if (registry->textures.erase(texture) == 0) {
            return false;
        }
    }
    delete texture;
    return true;
}

// Built on the first call and then shared. The method is const, but creating the registry and the
// material needs a mutable engine, hence the cast.
Material const* Engine::getDefaultMaterial() const noexcept {
    Engine& engine = const_cast<Engine&>(*this);
    MaterialRegistry& registry = MaterialRegistry::of(engine);
    // Held from the test to the assignment so that only one material is made. The FMaterial
    // constructor runs under it and must not lock this mutex again, since std::mutex is not
    // recursive.
    std::lock_guard<std::mutex> const lock(registry.mutex);
    if (!registry.defaultMaterial) {
        MaterialDescription description;
        std::string error;
        parseMaterialDescription(DEFAULT_MATERIAL_PACKAGE, &description, &error);
        registry.defaultMaterial = new FMaterial(engine, std::move(description));
    }
    return registry.defaultMaterial;
}

} // namespace filament
