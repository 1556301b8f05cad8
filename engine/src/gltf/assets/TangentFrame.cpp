/*
 * Packs normals, with or without tangents, into quaternions that each hold a whole tangent frame.
 * Without tangents, and where SSE2 is available, vertices go four at a time through a closed form;
 * a group with an unusual normal, the remainder and input with tangents go through
 * packedTangentFrame one by one. matrixFrame is the general path, which builds the axes explicitly
 * and copes with degenerate input.
 */
#include "gltf/assets/TangentFrame.h"

#include <math/mat3.h>

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace filament::gltfio {

using namespace math;

quatf matrixFrame(float3 n, const float4* tangent) noexcept {
    // Written as a negated comparison so that NaN fails it as well as zero. Such a normal becomes
    // +Z, since normalizing it would give no direction.
    if (!(dot(n, n) > 0.0f) || !std::isfinite(n.x + n.y + n.z)) n = { 0.0f, 0.0f, 1.0f };
    n = normalize(n);
    float3 t{ 0.0f };
    float handedness = 1.0f;
    if (tangent && std::isfinite(tangent->x + tangent->y + tangent->z)) {
        // Removes the part of the tangent along the normal: with n = (0, 0, 1), tangent (1, 0, 1)
        // becomes (1, 0, 0). This relies on `n` having unit length.
        t = tangent->xyz - n * dot(n, tangent->xyz);
        handedness = tangent->w < 0.0f ? -1.0f : 1.0f;
    }
    // Reached with no tangent, or one parallel to the normal. The axis is switched when `n` is
    // close to X, as the cross product would nearly vanish: n = (0, 0, 1) gives t = (0, 1, 0).
    if (!(dot(t, t) > 1e-12f)) {
        t = std::abs(n.x) < 0.9f ? cross(n, float3{ 1, 0, 0 }) : cross(n, float3{ 0, 1, 0 });
    }
    t = normalize(t);
    return mat3f::packTangentFrame(mat3f{ t, cross(n, t) * handedness, n }, sizeof(int16_t));
}

void packTangentFrames(const float3* normals, const float4* tangents, size_t count,
        quatf* out) noexcept {
    size_t v = 0;
#if defined(__SSE2__)
    if (!tangents) {
        // The closed form of packedTangentFrame, the same operations in the same order on four
        // vertices at once; a group where any vertex needs another path takes them one by one.
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        const __m128 sign = _mm_set1_ps(-0.0f);
        for (; v + 4 <= count; v += 4) {
            // Twelve consecutive floats are regrouped into four x, four y and four z, which needs
            // float3 to be packed without padding.
            const float* p = &normals[v].x;
            const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
            const __m128 x = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)),
                    _MM_SHUFFLE(2, 0, 3, 0));
            const __m128 y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                    _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), c,
                    _MM_SHUFFLE(3, 0, 2, 0));
            const __m128 yy = _mm_mul_ps(y, y);
            const __m128 length2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), yy), _mm_mul_ps(z, z));
            const __m128 sum = _mm_add_ps(_mm_add_ps(x, y), z);
            const __m128 length = _mm_sqrt_ps(length2);
            const __m128 nx = _mm_mul_ps(x, _mm_div_ps(one, length));
            const __m128 side = _mm_sqrt_ps(_mm_add_ps(yy, _mm_mul_ps(z, z)));
            const __m128 cosine = _mm_add_ps(_mm_mul_ps(x, y), _mm_mul_ps(z, side));
            // Infinity or NaN minus itself is NaN, so this comparison holds for finite sums only.
            __m128 ok = _mm_cmpeq_ps(_mm_sub_ps(sum, sum), zero);
            ok = _mm_and_ps(ok, _mm_cmpgt_ps(length2, _mm_set1_ps(1e-15f)));
            ok = _mm_and_ps(ok, _mm_cmplt_ps(length2, _mm_set1_ps(1e15f)));
            ok = _mm_and_ps(ok, _mm_cmplt_ps(_mm_andnot_ps(sign, nx), _mm_set1_ps(0.9f)));
            ok = _mm_and_ps(ok, _mm_cmpge_ps(cosine, zero));
            // One bit per vertex: 0xB means the third failed, and all four are then redone.
            if (_mm_movemask_ps(ok) != 0xF) {
                for (size_t k = v; k < v + 4; ++k) out[k] = packedTangentFrame(normals[k], nullptr);
                continue;
            }
            // For normal (0, 0, 1), `length`, `side` and `cosine` are 1, so qw = qz = 2 and qx =
            // qy = 0; after scaling, z and w are about -0.707.
            __m128 qw = _mm_add_ps(_mm_mul_ps(length, side), cosine);
            __m128 qx = _mm_sub_ps(_mm_mul_ps(x, z), _mm_mul_ps(y, side));
            __m128 qy = _mm_add_ps(_mm_mul_ps(x, side), _mm_mul_ps(y, length));
            __m128 qz = _mm_add_ps(_mm_mul_ps(z, length), _mm_mul_ps(side, side));
            const __m128 norm2 = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(qw, qw),
                    _mm_mul_ps(qx, qx)), _mm_mul_ps(qy, qy)), _mm_mul_ps(qz, qz));
            // Scaled by the reciprocal, then negated: the sign of a frame without a tangent.
            const __m128 scale = _mm_xor_ps(_mm_div_ps(one, _mm_sqrt_ps(norm2)), sign);
            qx = _mm_mul_ps(qx, scale);
            qy = _mm_mul_ps(qy, scale);
            qz = _mm_mul_ps(qz, scale);
            qw = _mm_mul_ps(qw, scale);
            // Turns registers holding one component of four vertices into one quaternion each, in
            // x, y, z, w order, ready to store.
            _MM_TRANSPOSE4_PS(qx, qy, qz, qw);
            float* q = &out[v].x;
            _mm_storeu_ps(q, qx);
            _mm_storeu_ps(q + 4, qy);
            _mm_storeu_ps(q + 8, qz);
            _mm_storeu_ps(q + 12, qw);
        }
    }
#endif
    for (; v < count; ++v) {
        out[v] = packedTangentFrame(normals[v], tangents ? &tangents[v] : nullptr);
    }
}

} // namespace filament::gltfio
