// The tangent frame of a vertex as the engine's vertex format keeps it.
#pragma once

#include <math/quat.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cmath>
#include <cstddef>

namespace filament::gltfio {

// The same frame built as a matrix and packed by the engine's mat3f::packTangentFrame: what the
// function below falls back to where the normal's or the tangent's length overflowed or vanished.
math::quatf matrixFrame(math::float3 normal, const math::float4* tangent) noexcept;

// The unit quaternion of the frame {t, n x t, n}: n the normalised normal (+Z when it has no
// direction), t the tangent made orthogonal to it, or n crossed with +X (+Y when n is close to
// X) when there is no usable tangent. Packed for 16-bit storage: w at least 1/32767, and the
// whole quaternion negated unless the tangent's w is negative (the engine's handedness sign).
// Inline, as a mesh packs one per vertex.
inline math::quatf packedTangentFrame(math::float3 normal, const math::float4* tangent) noexcept {
    using namespace math;
    constexpr float kBias = 1.0f / 32767.0f;
    float x = normal.x, y = normal.y, z = normal.z;
    const float nn = x * x + y * y + z * z;
    if (!(nn > 0.0f) || !std::isfinite(x + y + z)) {
        x = 0.0f;
        y = 0.0f;
        z = 1.0f;
    }
    const float length2 = x * x + y * y + z * z;
    const float ni = 1.0f / std::sqrt(length2);
    const float nx = x * ni, ny = y * ni, nz = z * ni;

    float tx = 0.0f, ty = 0.0f, tz = 0.0f;
    float handedness = 1.0f;
    if (tangent && std::isfinite(tangent->x + tangent->y + tangent->z)) {
        const float d = nx * tangent->x + ny * tangent->y + nz * tangent->z;
        tx = tangent->x - nx * d;
        ty = tangent->y - ny * d;
        tz = tangent->z - nz * d;
        handedness = tangent->w < 0.0f ? -1.0f : 1.0f;
    }
    const bool fixedAxis = !(tx * tx + ty * ty + tz * tz > 1e-12f);
    if (fixedAxis && std::abs(nx) < 0.9f && length2 > 1e-15f && length2 < 1e15f) {
        // t = n x +X. With L = |n| and S = |(0, y, z)|, the rotation of {t, n x t, n} times
        // 4wLS is (LS + xy + zS, xz - yS, xS + yL, zL + S^2), straight from the normal as
        // given. Used while the turn is at most a quarter (w >= 1/2, xy + zS >= 0), where
        // it is well conditioned; larger turns take the matrix path below.
        const float side = std::sqrt(y * y + z * z);
        const float length = std::sqrt(length2);
        const float cosine = x * y + z * side;
        if (cosine >= 0.0f) {
            quatf q{ length * side + cosine, x * z - y * side, x * side + y * length,
                    z * length + side * side };
            q *= 1.0f / std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
            return handedness > 0.0f ? -q : q;
        }
    }
    if (fixedAxis) {
        // n x +X, or n x +Y when n is close to X. From the normalised normal: near a half turn
        // the sign of w, which picks one of the two packings, comes from b.z - n.y.
        if (std::abs(nx) < 0.9f) {
            tx = 0.0f;
            ty = nz;
            tz = -ny;
        } else {
            tx = -nz;
            ty = 0.0f;
            tz = nx;
        }
    }
    const float ti = 1.0f / std::sqrt(tx * tx + ty * ty + tz * tz);
    tx *= ti;
    ty *= ti;
    tz *= ti;
    // b = n x t
    const float bx = ny * tz - nz * ty;
    const float by = nz * tx - nx * tz;
    const float bz = nx * ty - ny * tx;

    const float nLength2 = nx * nx + ny * ny + nz * nz;
    const float tLength2 = tx * tx + ty * ty + tz * tz;
    if (!(std::abs(nLength2 - 1.0f) < 1e-3f) || !(std::abs(tLength2 - 1.0f) < 1e-3f)) {
        return matrixFrame(normal, tangent);
    }

    // The rotation of the matrix with columns t, b, n, up to a positive factor: the branch of
    // the largest of 1 + trace and the diagonal's terms keeps that term at 1 or more.
    quatf q;
    const float trace = tx + by + nz;
    if (trace > 0.0f) {
        q = { trace + 1.0f, bz - ny, nx - tz, ty - bx };
    } else if (by > tx && by >= nz) {
        q = { nx - tz, ty + bx, by - (nz + tx) + 1.0f, bz + ny };
    } else if (nz > tx) {
        q = { ty - bx, nx + tz, bz + ny, nz - (tx + by) + 1.0f };
    } else {
        q = { bz - ny, tx - (by + nz) + 1.0f, ty + bx, nx + tz };
    }
    q *= 1.0f / std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (q.w < 0.0f) q = -q;
    if (q.w < kBias) {
        static const float factor = float(std::sqrt(1.0 - double(kBias) * double(kBias)));
        q.w = kBias;
        q.xyz *= factor;
    }
    // The engine's sign: (t x n) . (b * handedness) < 0, which is handedness > 0 here.
    return handedness > 0.0f ? -q : q;
}

// packedTangentFrame for `count` vertices, the same values bit for bit; `tangents` may be null.
// Four vertices without tangents at a time where each takes the closed form above.
void packTangentFrames(const math::float3* normals, const math::float4* tangents, size_t count,
        math::quatf* out) noexcept;

} // namespace filament::gltfio
