// The state of a MaterialInstance: one value per parameter of its material, one binding per
// sampler.
#ifndef VELKARI_CORE_MATERIALS_FMATERIALINSTANCE_H
#define VELKARI_CORE_MATERIALS_FMATERIALINSTANCE_H

#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/TextureSampler.h>

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace filament {

class FMaterial;

class FMaterialInstance : public MaterialInstance {
public:
    struct Binding {
        Texture const* texture = nullptr;
        TextureSampler sampler;
    };

    FMaterialInstance(FMaterial const& material, const char* name);
    FMaterialInstance(FMaterialInstance const& other, const char* name);

    FMaterial const& getMaterial() const noexcept { return mMaterial; }
    const char* getName() const noexcept { return mName.c_str(); }

    // Writes `count` values of `type` from element 0 of the named parameter; panics when the
    // parameter is unknown, of another type, or shorter than `count`.
    void setValues(std::string_view name, Material::ParameterType type, void const* values,
            size_t count);
    void setTexture(std::string_view name, Texture const* texture, TextureSampler const& sampler);

    // Null when the parameter is unknown, a sampler, of another type or shorter than index+1.
    void const* getValue(std::string_view name, Material::ParameterType type,
            size_t index) const noexcept;
    Binding const* getBinding(std::string_view name) const noexcept;

    float getMaskThreshold() const noexcept { return mMaskThreshold; }
    void setMaskThreshold(float threshold) noexcept { mMaskThreshold = threshold; }
    bool isDoubleSided() const noexcept { return mDoubleSided; }
    void setDoubleSided(bool doubleSided) noexcept { mDoubleSided = doubleSided; }

private:
    float mMaskThreshold;
    bool mDoubleSided;
    FMaterial const& mMaterial;
    std::string mName;
    std::vector<std::vector<uint8_t>> mValues;   // by parameter index; empty for samplers
    std::vector<Binding> mBindings;              // by parameter index
};

inline FMaterialInstance& downcast(MaterialInstance& m) noexcept {
    return static_cast<FMaterialInstance&>(m);
}
inline FMaterialInstance const& downcast(MaterialInstance const& m) noexcept {
    return static_cast<FMaterialInstance const&>(m);
}

} // namespace filament

#endif
