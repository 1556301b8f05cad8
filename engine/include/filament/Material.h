// A material: how a surface is shaded and which parameters its instances take.
//
// Headless: there are no shaders. A material is built from a package, our own text
// description of one material (see engine/materials/README.md for its grammar):
//
//   material <name>
//   shading lit|unlit
//   blending opaque|masked|transparent|fade
//   doubleSided true|false
//   maskThreshold <float>
//   feature <name> required|optional|unsupported
//   parameter <type> <name>[<count>] [default values]
//   end
//
// Parameter types: float float2 float3 float4 int int2 int3 int4 uint uint2 uint3 uint4
// bool bool2 bool3 bool4 mat3 mat4 sampler2d.
#ifndef VELKARI_FILAMENT_MATERIAL_H
#define VELKARI_FILAMENT_MATERIAL_H

#include <filament/FilamentAPI.h>

#include <stddef.h>
#include <stdint.h>

namespace filament {

class Engine;
class MaterialInstance;

class Material : public FilamentAPI {
    struct BuilderDetails;

public:
    enum class Shading : uint8_t {
        UNLIT,
        LIT,
        SUBSURFACE,
        CLOTH,
        SPECULAR_GLOSSINESS,
    };

    enum class BlendingMode : uint8_t {
        OPAQUE,
        TRANSPARENT,
        ADD,
        MASKED,
        FADE,
        MULTIPLY,
        SCREEN,
    };

    enum class ParameterType : uint8_t {
        BOOL, BOOL2, BOOL3, BOOL4,
        FLOAT, FLOAT2, FLOAT3, FLOAT4,
        INT, INT2, INT3, INT4,
        UINT, UINT2, UINT3, UINT4,
        MAT3, MAT4,
    };

    enum class SamplerType : uint8_t {
        SAMPLER_2D,
    };

    struct ParameterInfo {
        const char* name = nullptr;
        bool isSampler = false;
        ParameterType type = ParameterType::FLOAT;       // when not a sampler
        SamplerType samplerType = SamplerType::SAMPLER_2D;
        uint32_t count = 1;                               // > 1 for arrays
    };

    class Builder : public BuilderBase<BuilderDetails> {
        friend struct BuilderDetails;

    public:
        Builder() noexcept;
        Builder(Builder const& rhs) noexcept;
        Builder(Builder&& rhs) noexcept;
        ~Builder() noexcept;
        Builder& operator=(Builder const& rhs) noexcept;
        Builder& operator=(Builder&& rhs) noexcept;

        // The material description; the bytes are read by build(), not kept.
        Builder& package(const void* payload, size_t size);

        // Null, with the reason on stderr, when the package is missing or does not parse.
        Material* build(Engine& engine);

    };

    // Instances start with the material's default parameter values; the name defaults to
    // the material's.
    MaterialInstance* createInstance(const char* name = nullptr) const noexcept;

    const char* getName() const noexcept;
    Shading getShading() const noexcept;
    BlendingMode getBlendingMode() const noexcept;
    bool isDoubleSided() const noexcept;
    float getMaskThreshold() const noexcept;

    size_t getParameterCount() const noexcept;
    // Writes up to `count` entries; returns how many it wrote. Names live as long as the material.
    size_t getParameters(ParameterInfo* parameters, size_t count) const noexcept;
    bool hasParameter(const char* name) const noexcept;
    bool isSampler(const char* name) const noexcept;

    // The instance holding the defaults; destroyed with the material.
    MaterialInstance* getDefaultInstance() noexcept;
    MaterialInstance const* getDefaultInstance() const noexcept;

protected:
    Material() noexcept = default;
    ~Material() = default;
};

} // namespace filament

#endif
