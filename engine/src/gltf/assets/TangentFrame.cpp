#include "gltf/assets/TangentFrame.h"

#include <math/mat3.h>

#include <cmath>

namespace filament::gltfio {

using namespace math;

quatf matrixFrame(float3 n, const float4* tangent) noexcept {
    if (!(dot(n, n) > 0.0f) || !std::isfinite(n.x + n.y + n.z)) n = { 0.0f, 0.0f, 1.0f };
    n = normalize(n);
    float3 t{ 0.0f };
    float handedness = 1.0f;
    if (tangent && std::isfinite(tangent->x + tangent->y + tangent->z)) {
        t = tangent->xyz - n * dot(n, tangent->xyz);
        handedness = tangent->w < 0.0f ? -1.0f : 1.0f;
    }
    if (!(dot(t, t) > 1e-12f)) {
        t = std::abs(n.x) < 0.9f ? cross(n, float3{ 1, 0, 0 }) : cross(n, float3{ 0, 1, 0 });
    }
    t = normalize(t);
    return mat3f::packTangentFrame(mat3f{ t, cross(n, t) * handedness, n }, sizeof(int16_t));
}

} // namespace filament::gltfio
