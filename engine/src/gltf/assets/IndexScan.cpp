/*
 * Walks an index list once to answer two questions: whether every index lies below the vertex
 * count, and whether each of a few wanted vertices is named by some index. With SSE2 it searches
 * in blocks while a wanted vertex is unseen, then checks the range alone in wider steps. A scalar
 * loop finishes the tail, or does the whole list without SSE2.
 */
#include "gltf/assets/IndexScan.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace filament::gltfio {

namespace {

// The wanted vertices not found yet, packed to the front; how many are left.
size_t dropFound(uint32_t* wanted, size_t count, const bool* found) noexcept {
    // Packs in place: left never passes j, so no entry is overwritten before it is read.
    size_t left = 0;
    for (size_t j = 0; j < count; ++j) {
        if (!found[j]) wanted[left++] = wanted[j];
    }
    return left;
}

} // namespace

bool scanIndices(const uint32_t* list, size_t count, uint32_t vertexCount,
        const uint32_t* wantedIn, size_t wantedCount, bool& allNamed) noexcept {
    uint32_t wanted[kMaxWanted];
    // Wanted vertices beyond kMaxWanted are not looked for, and allNamed doesn't cover them.
    size_t left = std::min(wantedCount, kMaxWanted);
    std::copy(wantedIn, wantedIn + left, wanted);
    bool outside = false;
    size_t i = 0;
#if defined(__SSE2__)
    // With no vertices, vertexCount - 1 would wrap to the largest index and let everything
    // through; the scalar loop handles that case.
    if (vertexCount > 0) {
        // Unsigned compares as signed ones on biased values.
        const __m128i bias = _mm_set1_epi32(INT32_MIN);
        // For three vertices, last is 2. Flipping the top bit keeps unsigned order under a signed
        // compare, so 3 and 0xFFFFFFFF both come out greater.
        const __m128i last = _mm_set1_epi32(int32_t((vertexCount - 1) ^ 0x80000000u));
        __m128i past = _mm_setzero_si128();
        // While some wanted vertex is unseen, blocks that look for them too (the rest of the
        // six lanes repeat the first one).
        constexpr size_t kBlock = 2048;
        while (left > 0 && i + 4 <= count) {
            __m128i want[kMaxWanted], hit[kMaxWanted];
            for (size_t j = 0; j < kMaxWanted; ++j) {
                want[j] = _mm_set1_epi32(int32_t(wanted[j < left ? j : 0]));
                hit[j] = _mm_setzero_si128();
            }
            // Ends on a multiple of four: 4099 indices give blocks ending at 2048 and 4096, and
            // leave three for the scalar loop.
            const size_t end = std::min(count & ~size_t(3), i + kBlock);
            for (; i < end; i += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + i));
                past = _mm_or_si128(past, _mm_cmpgt_epi32(_mm_xor_si128(v, bias), last));
                for (size_t j = 0; j < kMaxWanted; ++j) {
                    hit[j] = _mm_or_si128(hit[j], _mm_cmpeq_epi32(v, want[j]));
                }
            }
            bool found[kMaxWanted];
            // Only the first left lanes are read, so the repeated ones don't count.
            for (size_t j = 0; j < left; ++j) found[j] = _mm_movemask_epi8(hit[j]) != 0;
            left = dropFound(wanted, left, found);
        }
        // Then the range alone.
        for (; i + 16 <= count; i += 16) {
            const __m128i* at = reinterpret_cast<const __m128i*>(list + i);
            const __m128i a = _mm_cmpgt_epi32(_mm_xor_si128(_mm_loadu_si128(at), bias), last);
            const __m128i b = _mm_cmpgt_epi32(_mm_xor_si128(_mm_loadu_si128(at + 1), bias), last);
            const __m128i c = _mm_cmpgt_epi32(_mm_xor_si128(_mm_loadu_si128(at + 2), bias), last);
            const __m128i d = _mm_cmpgt_epi32(_mm_xor_si128(_mm_loadu_si128(at + 3), bias), last);
            past = _mm_or_si128(past, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
        }
        outside = _mm_movemask_epi8(past) != 0;
    }
#endif
    for (; i < count; ++i) {
        const uint32_t v = list[i];
        // Adds to what the vector loops found instead of replacing it.
        outside |= v >= vertexCount;
        bool found[kMaxWanted];
        for (size_t j = 0; j < left; ++j) found[j] = v == wanted[j];
        left = dropFound(wanted, left, found);
    }
    // With nothing wanted this is true, even for an empty list.
    allNamed = left == 0;
    return !outside;
}

} // namespace filament::gltfio
