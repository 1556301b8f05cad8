/*
 * Turns the bytes of a material package into a Material and answers questions about it. The
 * builder keeps a copy of the bytes; build parses them into a MaterialDescription, moves that into
 * a new FMaterial and enters the material in the engine's registry. The public Material methods
 * downcast to FMaterial and read that description. New instances are copied from the default
 * instance, which the FMaterial constructor makes. Insertions into the registry's sets happen
 * under its mutex.
 */
#include "core/materials/FMaterial.h"

#include "core/materials/FMaterialInstance.h"
#include "core/materials/MaterialRegistry.h"

#include <utils/Log.h>

#include <algorithm>
#include <string>
#include <utility>

namespace filament {

struct Material::BuilderDetails {
    std::string package;
    bool hasPackage = false;
};

Material::Builder::Builder() noexcept = default;
Material::Builder::~Builder() noexcept = default;
Material::Builder::Builder(Builder const& rhs) noexcept = default;
Material::Builder::Builder(Builder&& rhs) noexcept = default;
Material::Builder& Material::Builder::operator=(Builder const& rhs) noexcept = default;
Material::Builder& Material::Builder::operator=(Builder&& rhs) noexcept = default;

// Copies the bytes, so the caller may free the payload once this returns. The explicit size keeps
// zero bytes inside the package intact. A non-null payload of size 0 still counts as given and is
// left for the parser to judge; a null one clears any earlier package.
Material::Builder& Material::Builder::package(const void* payload, size_t size) {
    mImpl->hasPackage = payload != nullptr;
    mImpl->package = payload ? std::string(static_cast<const char*>(payload), size) : "";
    return *this;
}

// Returns null after logging when no package was given or parsing fails; nothing is registered in
// either case. The stored package is left in place, so the same builder can build again.
Material* Material::Builder::build(Engine& engine) {
    if (!mImpl->hasPackage) {
        utils::slog.e << "Material::Builder: no package given" << utils::io::endl;
        return nullptr;
    }
    MaterialDescription description;
    std::string error;
    if (!parseMaterialDescription(mImpl->package, &description, &error)) {
        utils::slog.e << "Material::Builder: the package does not parse: " << error
                      << utils::io::endl;
        return nullptr;
    }
    auto* material = new FMaterial(engine, std::move(description));
    MaterialRegistry& registry = MaterialRegistry::of(engine);
    std::lock_guard<std::mutex> const lock(registry.mutex);
    registry.materials.insert(material);
    return material;
}

FMaterial::FMaterial(Engine& engine, MaterialDescription description)
    : mEngine(engine), mDescription(std::move(description)) {
    // Made in the body because the instance reads the description, which must already have been
    // moved into mDescription. It bypasses createInstance, so it is neither registered nor counted
    // by getInstanceCount.
    mDefaultInstance = std::make_unique<FMaterialInstance>(*this, mDescription.name.c_str());
}

// Defined here, where FMaterialInstance is a complete type; the header only forward-declares it,
// and unique_ptr needs the full type to delete it.
FMaterial::~FMaterial() = default;

// Linear search in which the first match wins. The index found here also addresses the value and
// binding vectors of this material's instances.
int FMaterial::findParameter(std::string_view name) const noexcept {
    auto const& parameters = mDescription.parameters;
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name == name) {
            return int(i);
        }
    }
    return -1;
}

// The new instance starts from what the default instance holds now, including changes made to it
// since the material was built. A null name falls back to the material's name.
MaterialInstance* Material::createInstance(const char* name) const noexcept {
    FMaterial const& self = downcast(*this);
    auto* instance = new FMaterialInstance(*self.getDefaultInstance(),
            name ? name : self.getDescription().name.c_str());
    MaterialRegistry& registry = MaterialRegistry::of(self.getEngine());
    std::lock_guard<std::mutex> const lock(registry.mutex);
    registry.instances.insert(instance);
    self.onInstanceCreated();
    return instance;
}

const char* Material::getName() const noexcept {
    return downcast(*this).getDescription().name.c_str();
}

Material::Shading Material::getShading() const noexcept {
    return downcast(*this).getDescription().shading;
}

Material::BlendingMode Material::getBlendingMode() const noexcept {
    return downcast(*this).getDescription().blending;
}

bool Material::isDoubleSided() const noexcept {
    return downcast(*this).getDescription().doubleSided;
}

float Material::getMaskThreshold() const noexcept {
    return downcast(*this).getDescription().maskThreshold;
}

size_t Material::getParameterCount() const noexcept {
    return downcast(*this).getDescription().parameters.size();
}

// Fills at most count entries and returns how many were written: with 5 declared and count 3 it
// writes 3, and a null array gives 0. The name pointers refer to strings inside the description,
// so they must not be used after the material is gone.
size_t Material::getParameters(ParameterInfo* parameters, size_t count) const noexcept {
    auto const& declared = downcast(*this).getDescription().parameters;
    size_t const n = parameters ? std::min(count, declared.size()) : 0;
    for (size_t i = 0; i < n; ++i) {
        ParameterDecl const& p = declared[i];
        parameters[i].name = p.name.c_str();
        parameters[i].isSampler = p.sampler;
        parameters[i].type = p.type;
        parameters[i].samplerType = SamplerType::SAMPLER_2D;
        parameters[i].count = p.count;
    }
    return n;
}

bool Material::hasParameter(const char* name) const noexcept {
    // The null test must come first, because a string_view cannot be made from a null pointer.
    return name && downcast(*this).findParameter(name) >= 0;
}

bool Material::isSampler(const char* name) const noexcept {
    if (!name) {
        return false;
    }
    FMaterial const& self = downcast(*this);
    int const index = self.findParameter(name);
    return index >= 0 && self.getDescription().parameters[size_t(index)].sampler;
}

MaterialInstance* Material::getDefaultInstance() noexcept {
    return downcast(*this).getDefaultInstance();
}

MaterialInstance const* Material::getDefaultInstance() const noexcept {
    return downcast(*this).getDefaultInstance();
}

} // namespace filament
