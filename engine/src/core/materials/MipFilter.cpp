/*
 * Halves an 8-bit image in each direction by averaging 2x2 boxes of texels, rounding to nearest. A
 * general routine handles any component count one byte at a time, and a second one for 4-byte
 * texels does four destination texels per step where SSE2 is present, then finishes the row with
 * scalar code. Both use the same rounding, so the path taken doesn't show in the result. Source
 * and destination rows are tightly packed, and neither routine allocates or keeps state.
 */
#include "core/materials/MipFilter.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace filament {

void downsampleBox(uint8_t const* src, size_t sw, size_t sh, size_t components,
        uint8_t* dst) noexcept {
    size_t const dw = std::max<size_t>(1, sw / 2), dh = std::max<size_t>(1, sh / 2);
    for (size_t y = 0; y < dh; ++y) {
        // The clamp matters only for a side of 1, where both indices become 0. With sh = 5, dh is
        // 2 and the last pair is rows 2 and 3, so row 4 is never read.
        size_t const y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
        for (size_t x = 0; x < dw; ++x) {
            size_t const x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
            for (size_t c = 0; c < components; ++c) {
                unsigned const sum = src[(y0 * sw + x0) * components + c] +
                        src[(y0 * sw + x1) * components + c] +
                        src[(y1 * sw + x0) * components + c] +
                        src[(y1 * sw + x1) * components + c];
                // Adding 2 before dividing by 4 rounds to nearest, halves up: 1, 2, 2, 2 sum to 7
                // and give 2, where plain division would give 1.
                dst[(y * dw + x) * components + c] = uint8_t((sum + 2) / 4);
            }
        }
    }
}

namespace {

#if defined(__SSE2__)
// Two destination texels, as 16-bit lanes, from four source texels of each row.
inline __m128i boxOfPairs(__m128i top, __m128i bottom) noexcept {
    // Bytes are widened to 16 bits because four of them plus the rounding term reach 1022.
    __m128i const zero = _mm_setzero_si128();
    __m128i const left = _mm_add_epi16(_mm_unpacklo_epi8(top, zero),
            _mm_unpacklo_epi8(bottom, zero));
    __m128i const right = _mm_add_epi16(_mm_unpackhi_epi8(top, zero),
            _mm_unpackhi_epi8(bottom, zero));
    // left: texels 0 and 1 of both rows summed; right: texels 2 and 3.
    __m128i const sum = _mm_add_epi16(_mm_unpacklo_epi64(left, right),
            _mm_unpackhi_epi64(left, right));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(2)), 2);
}
#endif

} // namespace

void downsampleBoxRgba8(uint8_t const* src, size_t sw, size_t sh, uint8_t* dst) noexcept {
    size_t const dw = std::max<size_t>(1, sw / 2), dh = std::max<size_t>(1, sh / 2);
    if (sw == 1) {
        // One texel per row serves as both texels of a pair, which the loads below cannot do.
        downsampleBox(src, sw, sh, 4, dst);
        return;
    }
    for (size_t y = 0; y < dh; ++y) {
        uint8_t const* r0 = src + std::min(2 * y, sh - 1) * sw * 4;
        uint8_t const* r1 = src + std::min(2 * y + 1, sh - 1) * sw * 4;
        uint8_t* out = dst + y * dw * 4;
        size_t x = 0;
#if defined(__SSE2__)
        // Each step reads 32 bytes, or 8 texels, from each row. As 2 * dw never exceeds sw, the
        // loads stay inside the row.
        for (; x + 4 <= dw; x += 4) {
            auto const* top = reinterpret_cast<__m128i const*>(r0 + x * 8);
            auto const* bottom = reinterpret_cast<__m128i const*>(r1 + x * 8);
            __m128i const first = boxOfPairs(_mm_loadu_si128(top), _mm_loadu_si128(bottom));
            __m128i const second = boxOfPairs(_mm_loadu_si128(top + 1),
                    _mm_loadu_si128(bottom + 1));
            // Each lane is at most 255 by now, so the saturating pack narrows without changing a
            // value.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4),
                    _mm_packus_epi16(first, second));
        }
#endif
        // Takes the last dw % 4 texels, or the whole row without SSE2.
        for (; x < dw; ++x) {
            uint8_t const* a = r0 + x * 8;
            uint8_t const* b = r1 + x * 8;
            for (size_t c = 0; c < 4; ++c) {
                out[x * 4 + c] = uint8_t((a[c] + a[c + 4] + b[c] + b[c + 4] + 2u) / 4);
            }
        }
    }
}

} // namespace filament
