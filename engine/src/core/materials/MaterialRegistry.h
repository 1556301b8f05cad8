// Per-engine bookkeeping of materials, material instances and textures, so that the engine can
// refuse pointers it did not make and free what the user leaked.
#ifndef VELKARI_CORE_MATERIALS_MATERIALREGISTRY_H
#define VELKARI_CORE_MATERIALS_MATERIALREGISTRY_H

#include <mutex>
#include <unordered_set>

namespace filament {

class Engine;
class FMaterial;
class FMaterialInstance;
class FTexture;

struct MaterialRegistry {
    std::mutex mutex;
    std::unordered_set<FMaterial*> materials;
    std::unordered_set<FMaterialInstance*> instances;    // default instances are not listed
    std::unordered_set<FTexture*> textures;
    FMaterial* defaultMaterial = nullptr;

    // The engine's registry, made on first use.
    static MaterialRegistry& of(Engine& engine);
    // The engine's registry, or null when none was made yet.
    static MaterialRegistry* find(Engine const& engine) noexcept;
};

} // namespace filament

#endif
