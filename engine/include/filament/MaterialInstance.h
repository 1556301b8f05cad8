// The parameter values one surface uses with a material.
#ifndef VELKARI_FILAMENT_MATERIALINSTANCE_H
#define VELKARI_FILAMENT_MATERIALINSTANCE_H

#include <filament/Color.h>
#include <filament/FilamentAPI.h>

#include <math/mat3.h>
#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

namespace filament {

class Material;
class Texture;
class TextureSampler;

class MaterialInstance : public FilamentAPI {
    template<typename T>
    using is_supported_parameter_t = typename std::enable_if_t<
            std::is_same_v<float, T> || std::is_same_v<int32_t, T> ||
            std::is_same_v<uint32_t, T> || std::is_same_v<bool, T> ||
            std::is_same_v<math::float2, T> || std::is_same_v<math::float3, T> ||
            std::is_same_v<math::float4, T> || std::is_same_v<math::int2, T> ||
            std::is_same_v<math::int3, T> || std::is_same_v<math::int4, T> ||
            std::is_same_v<math::uint2, T> || std::is_same_v<math::uint3, T> ||
            std::is_same_v<math::uint4, T> || std::is_same_v<math::bool2, T> ||
            std::is_same_v<math::bool3, T> || std::is_same_v<math::bool4, T> ||
            std::is_same_v<math::mat3f, T> || std::is_same_v<math::mat4f, T>>;

public:
    // Creates a copy of `other` (same material, same values and textures), named `name`
    // or, when null, like `other`.
    static MaterialInstance* duplicate(MaterialInstance const* other,
            const char* name = nullptr) noexcept;

    Material const* getMaterial() const noexcept;
    const char* getName() const noexcept;

    // Sets a parameter of the material. A name the material does not declare, or a value type
    // that differs from the declared one, is a PreconditionPanic.
    template<typename T, typename = is_supported_parameter_t<T>>
    void setParameter(const char* name, size_t nameLength, T const& value);

    template<typename T, typename = is_supported_parameter_t<T>>
    void setParameter(const char* name, T const& value) {
        setParameter<T>(name, strlen(name), value);
    }

    // Sets elements 0..count-1 of an array parameter; more elements than declared panics.
    template<typename T, typename = is_supported_parameter_t<T>>
    void setParameter(const char* name, size_t nameLength, const T* values, size_t count);

    template<typename T, typename = is_supported_parameter_t<T>>
    void setParameter(const char* name, const T* values, size_t count) {
        setParameter<T>(name, strlen(name), values, count);
    }

    // Binds a texture (or unbinds it, with null) to a sampler parameter.
    void setParameter(const char* name, size_t nameLength, Texture const* texture,
            TextureSampler const& sampler);

    void setParameter(const char* name, Texture const* texture, TextureSampler const& sampler) {
        setParameter(name, strlen(name), texture, sampler);
    }

    // Stores Color::toLinear(type, color) into a float3 parameter.
    void setParameter(const char* name, size_t nameLength, RgbType type, math::float3 color);

    void setParameter(const char* name, RgbType type, math::float3 color) {
        setParameter(name, strlen(name), type, color);
    }

    // Stores Color::toLinear(type, color) into a float4 parameter: linear and premultiplied.
    void setParameter(const char* name, size_t nameLength, RgbaType type, math::float4 color);

    void setParameter(const char* name, RgbaType type, math::float4 color) {
        setParameter(name, strlen(name), type, color);
    }

    // Alpha-mask threshold, clamped to [0, 1].
    void setMaskThreshold(float threshold) noexcept;
    float getMaskThreshold() const noexcept;

    void setDoubleSided(bool doubleSided) noexcept;
    bool isDoubleSided() const noexcept;

protected:
    MaterialInstance() noexcept = default;
    ~MaterialInstance() = default;
};

} // namespace filament

#endif
