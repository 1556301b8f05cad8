#ifndef GLTFIO_MATH_H
#define GLTFIO_MATH_H

#include <math/mat3.h>
#include <math/mat4.h>
#include <math/quat.h>
#include <math/scalar.h>
#include <math/vec3.h>

#include <cmath>
#include <limits>

namespace filament::gltfio {

/**
 * Splits an affine matrix into translation, rotation and scale, the inverse of composeMatrix for
 * any T·R·S matrix. A mirrored matrix (negative determinant) gives all three scales negated; a
 * degenerate one (|det| at most the float epsilon) gives the identity rotation. Shear is lost.
 */
inline void decomposeMatrix(const math::mat4f& mat, math::float3* translation,
        math::quatf* rotation, math::float3* scale) {
    using namespace math;
    const float3 c0 = mat[0].xyz;
    const float3 c1 = mat[1].xyz;
    const float3 c2 = mat[2].xyz;

    *translation = mat[3].xyz;

    const float det = dot(c0, cross(c1, c2));
    float3 s = { length(c0), length(c1), length(c2) };
    if (det < 0.0f) {
        s = -s;
    }
    *scale = s;

    if (std::abs(det) > std::numeric_limits<float>::epsilon()) {
        const mat3f r{ c0 / s.x, c1 / s.y, c2 / s.z };
        *rotation = r.toQuaternion();
    } else {
        *rotation = quatf{ 1.0f, 0.0f, 0.0f, 0.0f };   // (w, x, y, z)
    }
}

/**
 * The matrix that scales, then rotates, then translates: T·R·S, built column by column. The
 * quaternion is read as (x, y, z, w) = rotation[0..3] and is used as given, not normalised.
 */
inline math::mat4f composeMatrix(const math::float3& translation, const math::quatf& rotation,
        const math::float3& scale) {
    using namespace math;
    const float x = rotation[0];
    const float y = rotation[1];
    const float z = rotation[2];
    const float w = rotation[3];
    mat4f m;
    m[0] = float4{ (1 - 2 * (y * y + z * z)) * scale.x,
                   (2 * (x * y + z * w)) * scale.x,
                   (2 * (x * z - y * w)) * scale.x, 0.0f };
    m[1] = float4{ (2 * (x * y - z * w)) * scale.y,
                   (1 - 2 * (x * x + z * z)) * scale.y,
                   (2 * (y * z + x * w)) * scale.y, 0.0f };
    m[2] = float4{ (2 * (x * z + y * w)) * scale.z,
                   (2 * (y * z - x * w)) * scale.z,
                   (1 - 2 * (x * x + y * y)) * scale.z, 0.0f };
    m[3] = float4{ translation, 1.0f };
    return m;
}

/**
 * Cubic Hermite spline between values v0 and v1 with tangents t0 and t1 (already scaled by the
 * keyframe interval), at t in [0, 1].
 */
template<typename T>
T cubicSpline(const T& v0, const T& t0, const T& v1, const T& t1, float t) {
    const float tt = t * t;
    const float ttt = tt * t;
    return (2.0f * ttt - 3.0f * tt + 1.0f) * v0
            + (ttt - 2.0f * tt + t) * t0
            + (-2.0f * ttt + 3.0f * tt) * v1
            + (ttt - tt) * t1;
}

/**
 * The UV matrix of KHR_texture_transform: translation · rotation · scale, with the extension's
 * rotation rows (cos, sin) and (-sin, cos).
 */
inline math::mat3f matrixFromUvTransform(const float offset[2], float rotation,
        const float scale[2]) {
    using namespace math;
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    return mat3f{
        float3{ c * scale[0], -s * scale[0], 0.0f },
        float3{ s * scale[1], c * scale[1], 0.0f },
        float3{ offset[0], offset[1], 1.0f } };
}

} // namespace filament::gltfio

#endif // GLTFIO_MATH_H
