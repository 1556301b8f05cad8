// The ParameterType of each C++ type a parameter can be set with.
#ifndef VELKARI_CORE_MATERIALS_PARAMETERTYPES_H
#define VELKARI_CORE_MATERIALS_PARAMETERTYPES_H

#include <filament/Material.h>

#include <math/mat3.h>
#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <stdint.h>

namespace filament {

using ParameterType = Material::ParameterType;

// Maps a C++ type to its enum value at compile time. The primary template has no body, so using a
// type without a specialization fails the build instead of picking some default. A new type needs
// a specialization here, an entry in the macro at the end of this header and a row in the package
// parser's type table.
template<typename T> constexpr ParameterType parameterTypeOf();
// Specializations declared constexpr are implicitly inline, so this header can be included in many
// source files without duplicate definitions.
template<> constexpr ParameterType parameterTypeOf<bool>() { return ParameterType::BOOL; }
template<> constexpr ParameterType parameterTypeOf<math::bool2>() { return ParameterType::BOOL2; }
template<> constexpr ParameterType parameterTypeOf<math::bool3>() { return ParameterType::BOOL3; }
template<> constexpr ParameterType parameterTypeOf<math::bool4>() { return ParameterType::BOOL4; }
// The match is on the exact type, without conversions: double has no specialization and does not
// turn into FLOAT.
template<> constexpr ParameterType parameterTypeOf<float>() { return ParameterType::FLOAT; }
template<> constexpr ParameterType parameterTypeOf<math::float2>() { return ParameterType::FLOAT2; }
template<> constexpr ParameterType parameterTypeOf<math::float3>() { return ParameterType::FLOAT3; }
template<> constexpr ParameterType parameterTypeOf<math::float4>() { return ParameterType::FLOAT4; }
template<> constexpr ParameterType parameterTypeOf<int32_t>() { return ParameterType::INT; }
template<> constexpr ParameterType parameterTypeOf<math::int2>() { return ParameterType::INT2; }
template<> constexpr ParameterType parameterTypeOf<math::int3>() { return ParameterType::INT3; }
template<> constexpr ParameterType parameterTypeOf<math::int4>() { return ParameterType::INT4; }
// Signed and unsigned integers are distinct types with distinct enum values, although both take 4
// bytes per component.
template<> constexpr ParameterType parameterTypeOf<uint32_t>() { return ParameterType::UINT; }
template<> constexpr ParameterType parameterTypeOf<math::uint2>() { return ParameterType::UINT2; }
template<> constexpr ParameterType parameterTypeOf<math::uint3>() { return ParameterType::UINT3; }
template<> constexpr ParameterType parameterTypeOf<math::uint4>() { return ParameterType::UINT4; }
// Only the float matrices are mapped; math::mat3 and math::mat4 hold doubles and have no
// specialization.
template<> constexpr ParameterType parameterTypeOf<math::mat3f>() { return ParameterType::MAT3; }
template<> constexpr ParameterType parameterTypeOf<math::mat4f>() { return ParameterType::MAT4; }

} // namespace filament

// Calls X(T) for every C++ type a parameter can be set with, for explicit instantiations.
#define VELKARI_FOR_EACH_PARAMETER_TYPE(X)                                                   \
    X(float) X(int32_t) X(uint32_t) X(bool)                                                 \
    X(filament::math::float2) X(filament::math::float3) X(filament::math::float4)           \
    X(filament::math::int2) X(filament::math::int3) X(filament::math::int4)                 \
    X(filament::math::uint2) X(filament::math::uint3) X(filament::math::uint4)              \
    X(filament::math::bool2) X(filament::math::bool3) X(filament::math::bool4)              \
    X(filament::math::mat3f) X(filament::math::mat4f)

#endif
