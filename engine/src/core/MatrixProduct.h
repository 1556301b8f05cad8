// The 4x4 float product of the per-frame paths (world transforms, bone matrices), with the same
// result, bit for bit, as the math library's operator*: each column is 0 + a0 b0 + a1 b1 + a2 b2
// + a3 b3, added in that order (the leading 0 turns a -0 product into +0, as the library does).
// With SSE the four rows of a column are computed at once.
#pragma once

#include <math/mat4.h>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace filament::core {

#if defined(__SSE2__)
namespace detail {
// Column `col` of a * b, a's columns given.
inline __m128 column(__m128 a0, __m128 a1, __m128 a2, __m128 a3, const math::mat4f& b, int col) noexcept {
    __m128 c = _mm_setzero_ps();
    c = _mm_add_ps(c, _mm_mul_ps(a0, _mm_set1_ps(b[col][0])));
    c = _mm_add_ps(c, _mm_mul_ps(a1, _mm_set1_ps(b[col][1])));
    c = _mm_add_ps(c, _mm_mul_ps(a2, _mm_set1_ps(b[col][2])));
    c = _mm_add_ps(c, _mm_mul_ps(a3, _mm_set1_ps(b[col][3])));
    return c;
}
} // namespace detail
#endif

// a * b stored into `out`, which must be neither a nor b: the per-frame loops write their results
// where they are kept, without a matrix of their own to copy.
inline void multiplyInto(math::mat4f& out, const math::mat4f& a, const math::mat4f& b) noexcept {
#if defined(__SSE2__)
    const __m128 a0 = _mm_loadu_ps(&a[0][0]);
    const __m128 a1 = _mm_loadu_ps(&a[1][0]);
    const __m128 a2 = _mm_loadu_ps(&a[2][0]);
    const __m128 a3 = _mm_loadu_ps(&a[3][0]);
    for (int col = 0; col < 4; col++) {
        _mm_storeu_ps(&out[col][0], detail::column(a0, a1, a2, a3, b, col));
    }
#else
    out = a * b;
#endif
}

// (a * b) * c stored into `out`, which must be none of them; a * b is rounded to floats as it
// would be stored, and is kept in registers.
inline void multiplyInto(math::mat4f& out, const math::mat4f& a, const math::mat4f& b,
        const math::mat4f& c) noexcept {
#if defined(__SSE2__)
    const __m128 a0 = _mm_loadu_ps(&a[0][0]);
    const __m128 a1 = _mm_loadu_ps(&a[1][0]);
    const __m128 a2 = _mm_loadu_ps(&a[2][0]);
    const __m128 a3 = _mm_loadu_ps(&a[3][0]);
    const __m128 ab0 = detail::column(a0, a1, a2, a3, b, 0);
    const __m128 ab1 = detail::column(a0, a1, a2, a3, b, 1);
    const __m128 ab2 = detail::column(a0, a1, a2, a3, b, 2);
    const __m128 ab3 = detail::column(a0, a1, a2, a3, b, 3);
    for (int col = 0; col < 4; col++) {
        _mm_storeu_ps(&out[col][0], detail::column(ab0, ab1, ab2, ab3, c, col));
    }
#else
    out = (a * b) * c;
#endif
}

inline math::mat4f multiply(const math::mat4f& a, const math::mat4f& b) noexcept {
    math::mat4f r;
    multiplyInto(r, a, b);
    return r;
}

} // namespace filament::core
