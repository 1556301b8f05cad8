// The tangent frame of a vertex as the engine's vertex format keeps it.
#pragma once

#include <math/quat.h>
#include <math/vec3.h>
#include <math/vec4.h>

namespace filament::gltfio {

// The unit quaternion of the frame {t, n x t, n}: n the normalised normal (+Z when it has no
// direction), t the tangent made orthogonal to it, or n crossed with +X (+Y when n is close to
// X) when there is no usable tangent. Packed for 16-bit storage: w at least 1/32767, and the
// whole quaternion negated unless the tangent's w is negative (the engine's handedness sign).
math::quatf packedTangentFrame(math::float3 normal, const math::float4* tangent) noexcept;

} // namespace filament::gltfio
