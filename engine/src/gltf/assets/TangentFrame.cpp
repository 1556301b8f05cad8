#include "gltf/assets/TangentFrame.h"

#include <math/mat3.h>

#include <cmath>

namespace filament::gltfio {

using namespace math;

namespace {

constexpr float kBias = 1.0f / 32767.0f;

// Frames whose normal or tangent lost its length (overflow, underflow) take the engine's general
// packing of whatever is left; kept out of line so the common path stays small.
[[gnu::noinline]] quatf generalFrame(float3 t, float3 b, float3 n) noexcept {
    return mat3f::packTangentFrame(mat3f{ t, b, n }, sizeof(int16_t));
}

} // namespace

quatf packedTangentFrame(float3 normal, const float4* tangent) noexcept {
    float nx = normal.x, ny = normal.y, nz = normal.z;
    float nn = nx * nx + ny * ny + nz * nz;
    if (!(nn > 0.0f) || !std::isfinite(nx + ny + nz)) {
        nx = 0.0f;
        ny = 0.0f;
        nz = 1.0f;
        nn = 1.0f;
    }
    const float ni = 1.0f / std::sqrt(nn);
    nx *= ni;
    ny *= ni;
    nz *= ni;

    float tx = 0.0f, ty = 0.0f, tz = 0.0f;
    float handedness = 1.0f;
    if (tangent && std::isfinite(tangent->x + tangent->y + tangent->z)) {
        const float d = nx * tangent->x + ny * tangent->y + nz * tangent->z;
        tx = tangent->x - nx * d;
        ty = tangent->y - ny * d;
        tz = tangent->z - nz * d;
        handedness = tangent->w < 0.0f ? -1.0f : 1.0f;
    }
    float tt = tx * tx + ty * ty + tz * tz;
    if (!(tt > 1e-12f)) {
        // n x +X, or n x +Y when n is close to X
        if (std::abs(nx) < 0.9f) {
            tx = 0.0f;
            ty = nz;
            tz = -ny;
        } else {
            tx = -nz;
            ty = 0.0f;
            tz = nx;
        }
        tt = tx * tx + ty * ty + tz * tz;
    }
    const float ti = 1.0f / std::sqrt(tt);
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
        return generalFrame({ tx, ty, tz }, float3{ bx, by, bz } * handedness, { nx, ny, nz });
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

} // namespace filament::gltfio
