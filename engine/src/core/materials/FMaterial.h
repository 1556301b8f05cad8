// The state of a Material: its parsed description and its default instance.
#ifndef VELKARI_CORE_MATERIALS_FMATERIAL_H
#define VELKARI_CORE_MATERIALS_FMATERIAL_H

#include "core/materials/MaterialDescription.h"

#include <filament/Material.h>

#include <atomic>
#include <memory>
#include <string_view>

namespace filament {

class FMaterialInstance;

class FMaterial : public Material {
public:
    FMaterial(Engine& engine, MaterialDescription description);
    ~FMaterial();

    Engine& getEngine() const noexcept { return mEngine; }
    MaterialDescription const& getDescription() const noexcept { return mDescription; }

    // Index of a parameter in the description, or -1.
    int findParameter(std::string_view name) const noexcept;

    FMaterialInstance* getDefaultInstance() const noexcept { return mDefaultInstance.get(); }

    // Instances other than the default one that are alive.
    size_t getInstanceCount() const noexcept { return mInstanceCount.load(); }
    void onInstanceCreated() const noexcept { ++mInstanceCount; }
    void onInstanceDestroyed() const noexcept { --mInstanceCount; }

private:
    Engine& mEngine;
    MaterialDescription mDescription;
    std::unique_ptr<FMaterialInstance> mDefaultInstance;
    mutable std::atomic<size_t> mInstanceCount{ 0 };
};

inline FMaterial& downcast(Material& m) noexcept { return static_cast<FMaterial&>(m); }
inline FMaterial const& downcast(Material const& m) noexcept {
    return static_cast<FMaterial const&>(m);
}

} // namespace filament

#endif
