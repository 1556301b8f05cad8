/*
 * Stores the parameter state of a material instance as raw bytes per parameter, plus a texture
 * binding per parameter. The public setParameter overloads check their pointers and forward to
 * setValues or setTexture, which look the name up in the material and check the declaration before
 * writing. The index from that lookup is shared by the material's declarations, mValues and
 * mBindings, so the three must keep the same length and order. Instances start either from the
 * material's declared defaults or as a copy of another instance.
 */
#include "core/materials/FMaterialInstance.h"

#include "core/materials/FMaterial.h"
#include "core/materials/MaterialRegistry.h"
#include "core/materials/ParameterTypes.h"

#include <utils/Panic.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace filament {

// Builds the initial state from the declarations; the FMaterial constructor uses it for the
// default instance. The material is held by reference and must outlive the instance.
FMaterialInstance::FMaterialInstance(FMaterial const& material, const char* name)
    : mMaskThreshold(material.getDescription().maskThreshold),
      mDoubleSided(material.getDescription().doubleSided),
      mMaterial(material), mName(name ? name : "") {
    auto const& parameters = material.getDescription().parameters;
    mValues.reserve(parameters.size());
    for (ParameterDecl const& p : parameters) {
        // Samplers get an entry here as well, so that positions in mValues match the parameter
        // indices.
        mValues.push_back(p.defaults);
    }
    mBindings.resize(parameters.size());
}

// Used by createInstance and duplicate. Value bytes are copied, so later writes to one instance do
// not show in the other, while textures are shared by pointer. A null name keeps the source's
// name.
FMaterialInstance::FMaterialInstance(FMaterialInstance const& other, const char* name)
    : MaterialInstance(), mMaskThreshold(other.mMaskThreshold),
      mDoubleSided(other.mDoubleSided), mMaterial(other.mMaterial),
      mName(name ? name : other.mName), mValues(other.mValues), mBindings(other.mBindings) {}

// Writing fewer elements than declared leaves the rest as they were: with 16-byte elements, a
// count of 2 on an array of 4 changes bytes 0 to 31 and keeps elements 2 and 3.
void FMaterialInstance::setValues(std::string_view name, Material::ParameterType type,
        void const* values, size_t count) {
    int const index = mMaterial.findParameter(name);
    // A string_view need not end in a zero byte, which the %s in the messages requires.
    std::string const n(name);
    ASSERT_PRECONDITION(index >= 0, "Material \"%s\" has no parameter \"%s\"",
            mMaterial.getDescription().name.c_str(), n.c_str());
    ParameterDecl const& p = mMaterial.getDescription().parameters[size_t(index)];
    ASSERT_PRECONDITION(!p.sampler, "Parameter \"%s\" is a sampler; set it with a texture",
            n.c_str());
    ASSERT_PRECONDITION(p.type == type, "Parameter \"%s\" is a %s, not a %s", n.c_str(),
            getParameterTypeName(p.type), getParameterTypeName(type));
    ASSERT_PRECONDITION(count <= p.count, "Parameter \"%s\" holds %u values, not %zu", n.c_str(),
            p.count, count);
    // With count 0 the pointer may be null, and memcpy must not be given a null pointer even for
    // zero bytes. The copy relies on the declared defaults having filled this entry with room for
    // p.count elements.
    if (count > 0) {
        memcpy(mValues[size_t(index)].data(), values, getParameterSize(type) * count);
    }
}

// Replaces the earlier binding. The texture is held as a plain pointer without ownership, and null
// is stored as it is.
void FMaterialInstance::setTexture(std::string_view name, Texture const* texture,
        TextureSampler const& sampler) {
    int const index = mMaterial.findParameter(name);
    std::string const n(name);
    ASSERT_PRECONDITION(index >= 0, "Material \"%s\" has no parameter \"%s\"",
            mMaterial.getDescription().name.c_str(), n.c_str());
    ASSERT_PRECONDITION(mMaterial.getDescription().parameters[size_t(index)].sampler,
            "Parameter \"%s\" is not a sampler", n.c_str());
    mBindings[size_t(index)] = { texture, sampler };
}

// Returns a pointer into the stored bytes: with 16-byte elements, index 2 starts at byte 32. Later
// setValues calls write in place, so the pointer shows new values and stays usable as long as the
// instance lives.
void const* FMaterialInstance::getValue(std::string_view name, Material::ParameterType type,
        size_t index) const noexcept {
    int const i = mMaterial.findParameter(name);
    if (i < 0) {
        return nullptr;
    }
    ParameterDecl const& p = mMaterial.getDescription().parameters[size_t(i)];
    if (p.sampler || p.type != type || index >= p.count) {
        return nullptr;
    }
    return mValues[size_t(i)].data() + index * getParameterSize(type);
}

// Null means the name is unknown or not a sampler. A sampler that has not been set yet still gives
// a Binding, with a null texture.
FMaterialInstance::Binding const* FMaterialInstance::getBinding(
        std::string_view name) const noexcept {
    int const i = mMaterial.findParameter(name);
    if (i < 0 || !mMaterial.getDescription().parameters[size_t(i)].sampler) {
        return nullptr;
    }
    return &mBindings[size_t(i)];
}

// ---- public API ----

MaterialInstance* MaterialInstance::duplicate(MaterialInstance const* other,
        const char* name) noexcept {
    // A null source gives null. Otherwise the copy is registered and counted under the registry
    // lock, as in Material::createInstance, which keeps the material's instance count in step with
    // the registry.
    if (!other) {
        return nullptr;
    }
    FMaterialInstance const& source = downcast(*other);
    auto* instance = new FMaterialInstance(source, name);
    FMaterial const& material = source.getMaterial();
    MaterialRegistry& registry = MaterialRegistry::of(material.getEngine());
    std::lock_guard<std::mutex> const lock(registry.mutex);
    registry.instances.insert(instance);
    material.onInstanceCreated();
    return instance;
}

Material const* MaterialInstance::getMaterial() const noexcept {
    return &downcast(*this).getMaterial();
}

const char* MaterialInstance::getName() const noexcept {
    return downcast(*this).getName();
}

// The type tag comes from T at compile time, and setValues compares it with the declared type, so
// a float passed to a parameter of another type panics instead of being converted. The name is
// taken by length and needs no terminator.
template<typename T, typename>
void MaterialInstance::setParameter(const char* name, size_t nameLength, T const& value) {
    ASSERT_PRECONDITION(name != nullptr, "null parameter name");
    downcast(*this).setValues({ name, nameLength }, parameterTypeOf<T>(), &value, 1);
}

template<typename T, typename>
void MaterialInstance::setParameter(const char* name, size_t nameLength, const T* values,
        size_t count) {
    ASSERT_PRECONDITION(name != nullptr, "null parameter name");
    // Null values are accepted only together with a count of 0, where setValues copies nothing.
    ASSERT_PRECONDITION(values != nullptr || count == 0, "null values for \"%.*s\"",
            int(nameLength), name);
    downcast(*this).setValues({ name, nameLength }, parameterTypeOf<T>(), values, count);
}

void MaterialInstance::setParameter(const char* name, size_t nameLength, Texture const* texture,
        TextureSampler const& sampler) {
    ASSERT_PRECONDITION(name != nullptr, "null parameter name");
    downcast(*this).setTexture({ name, nameLength }, texture, sampler);
}

// The colour is converted to linear before it is stored, and the RgbType is not kept. The
// parameter must therefore be declared with the type that matches float3.
void MaterialInstance::setParameter(const char* name, size_t nameLength, RgbType type,
        math::float3 color) {
    setParameter<math::float3>(name, nameLength, Color::toLinear(type, color));
}

void MaterialInstance::setParameter(const char* name, size_t nameLength, RgbaType type,
        math::float4 color) {
    setParameter<math::float4>(name, nameLength, Color::toLinear(type, color));
}

void MaterialInstance::setMaskThreshold(float threshold) noexcept {
    // Clamping happens here and not in the FMaterialInstance setter: 1.5 is stored as 1.0 and -0.2
    // as 0.0.
    downcast(*this).setMaskThreshold(std::clamp(threshold, 0.0f, 1.0f));
}

float MaterialInstance::getMaskThreshold() const noexcept {
    return downcast(*this).getMaskThreshold();
}

void MaterialInstance::setDoubleSided(bool doubleSided) noexcept {
    downcast(*this).setDoubleSided(doubleSided);
}

bool MaterialInstance::isDoubleSided() const noexcept {
    return downcast(*this).isDoubleSided();
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here. A new parameter type has to be in the list below, or callers using it fail at
// link time.
#define VELKARI_INSTANTIATE(T)                                                            \
    template void MaterialInstance::setParameter<T, void>(const char*, size_t, T const&); \
    template void MaterialInstance::setParameter<T, void>(const char*, size_t, const T*, size_t);

VELKARI_FOR_EACH_PARAMETER_TYPE(VELKARI_INSTANTIATE)

#undef VELKARI_INSTANTIATE

} // namespace filament
