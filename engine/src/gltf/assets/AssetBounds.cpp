/*
 * Computes axis-aligned boxes two ways: from the min/max that accessors declare, carried through
 * the node hierarchy, and from vertex positions. Both start from a default Aabb, which is inverted
 * (min above max), so the first point sets every side and a box that got no point still reads as
 * empty. Non-finite positions and bounds are skipped. For declared bounds the path is
 * normalizedBound, then transformed, then unionInto.
 */
#include "gltf/assets/AssetBounds.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace filament::gltfio {

using namespace math;

namespace {

bool isFinite(float3 v) noexcept {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Accessor min/max are in the accessor's own units; normalized integers map like their data.
float normalizedBound(double v, const doc::Accessor& a) noexcept {
    if (!a.normalized) return float(v);
    switch (a.componentType) {
        // The signed types reach one step further below zero than above: -128 / 127 is about
        // -1.008, so it is clamped to -1. An unsigned byte of 51 maps to 51 / 255 = 0.2.
        case doc::ComponentType::Byte: return std::max(float(v) / 127.0f, -1.0f);
        case doc::ComponentType::UnsignedByte: return float(v) / 255.0f;
        case doc::ComponentType::Short: return std::max(float(v) / 32767.0f, -1.0f);
        case doc::ComponentType::UnsignedShort: return float(v) / 65535.0f;
        default: return float(v);
    }
}

} // namespace

void unionInto(Aabb& dst, const Aabb& src) noexcept {
    // A box can be inverted on one axis only; without this test its other axes would still stretch
    // dst.
    if (!hasVolumeOrPoint(src)) return;
    dst.min = min(dst.min, src.min);
    dst.max = max(dst.max, src.max);
}

Aabb transformed(const Aabb& box, const mat4f& m) noexcept {
    if (!hasVolumeOrPoint(box)) return box;
    Aabb out;
    // A rotation can make a different corner the extreme one, so all eight are placed. The bits of
    // `corner` choose max or min per axis: 5 (binary 101) is max x, min y, max z.
    for (int corner = 0; corner < 8; ++corner) {
        const float3 p{ corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                corner & 4 ? box.max.z : box.min.z };
        const float3 q = (m * float4(p, 1.0f)).xyz;
        out.min = min(out.min, q);
        out.max = max(out.max, q);
    }
    return out;
}

Aabb boundsOf(const float3* positions, size_t count, const uint8_t* used) noexcept {
    // The box in locals, which stay in registers; ties go to the later vertex as with min/max.
    const Aabb empty;
    float lo[3] = { empty.min.x, empty.min.y, empty.min.z };
    float hi[3] = { empty.max.x, empty.max.y, empty.max.z };
    for (size_t i = 0; i < count; ++i) {
        if (used && !used[i]) continue;
        const float3 p = positions[i];
        if (!isFinite(p)) continue;
        for (int c = 0; c < 3; ++c) {
            // The operand order matters for -0 and +0, which compare equal but differ in their
            // bits: the later vertex's zero is kept.
            lo[c] = lo[c] < p[c] ? lo[c] : p[c];
            hi[c] = p[c] < hi[c] ? hi[c] : p[c];
        }
    }
    Aabb box;
    box.min = { lo[0], lo[1], lo[2] };
    box.max = { hi[0], hi[1], hi[2] };
    return box;
}

Extremes extremesOf(const float3* positions, uint32_t count) noexcept {
    // As boundsOf: a side moves to every vertex at or past it, ties to the later vertex.
    Extremes out;
    uint32_t i = 0;
#if defined(__SSE2__)
    // One vertex at a time in x, y, z lanes; min and max pick the later vertex on ties as the
    // comparisons of boundsOf do.
    const __m128 zero = _mm_setzero_ps();
    __m128 lo = _mm_set1_ps(out.box.min.x), hi = _mm_set1_ps(out.box.max.x);
    // All bits set reads back as kNoVertex, which a side keeps when no finite position comes.
    __m128i loAt = _mm_set1_epi32(-1), hiAt = _mm_set1_epi32(-1);
    for (; i < count; ++i) {
        const float* q = &positions[i].x;
        // Two floats, then one: exactly the twelve bytes of a vertex are read, so the last vertex
        // does not read past the array. The fourth lane becomes zero.
        const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)));
        const __m128 p = _mm_movelh_ps(xy, _mm_load_ss(q + 2));
        // p - p is 0 for a finite number and NaN for an infinity or a NaN; the mask 7 looks at x,
        // y and z alone.
        if ((_mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(p, p), zero)) & 7) != 7) continue;
        const __m128i at = _mm_set1_epi32(int32_t(i));
        // Both masks compare with the old lo and hi, so they must be taken before those are
        // updated. Where a mask is set, the lane takes this vertex's index; elsewhere it keeps the
        // earlier one.
        const __m128i low = _mm_castps_si128(_mm_cmple_ps(p, lo));
        const __m128i high = _mm_castps_si128(_mm_cmpge_ps(p, hi));
        lo = _mm_min_ps(lo, p);
        hi = _mm_max_ps(hi, p);
        loAt = _mm_or_si128(_mm_and_si128(low, at), _mm_andnot_si128(low, loAt));
        hiAt = _mm_or_si128(_mm_and_si128(high, at), _mm_andnot_si128(high, hiAt));
    }
    alignas(16) float box[2][4];
    alignas(16) uint32_t vertex[2][4];
    _mm_store_ps(box[0], lo);
    _mm_store_ps(box[1], hi);
    _mm_store_si128(reinterpret_cast<__m128i*>(vertex[0]), loAt);
    _mm_store_si128(reinterpret_cast<__m128i*>(vertex[1]), hiAt);
    for (int c = 0; c < 3; ++c) {
        out.box.min[c] = box[0][c];
        out.box.max[c] = box[1][c];
        out.vertex[c] = vertex[0][c];
        out.vertex[3 + c] = vertex[1][c];
    }
#else
    for (; i < count; ++i) {
        const float3 p = positions[i];
        if (!isFinite(p)) continue;
        for (int c = 0; c < 3; ++c) {
            // A tie moves the index on: x values 2, 1, 1 leave the min side at vertex 2. Both
            // tests run, since the first finite vertex has to set both sides of the inverted box.
            if (p[c] <= out.box.min[c]) {
                out.box.min[c] = p[c];
                out.vertex[c] = i;
            }
            if (p[c] >= out.box.max[c]) {
                out.box.max[c] = p[c];
                out.vertex[3 + c] = i;
            }
        }
    }
#endif
    return out;
}

void widenByMorphTargets(Aabb& box, const std::vector<std::vector<float3>>& deltas) noexcept {
    if (!hasVolumeOrPoint(box)) return;
    // Every target may be fully on at once, so the worst case of each adds up.
    float3 grow{ 0.0f }, shrink{ 0.0f };
    for (const std::vector<float3>& target : deltas) {
        // Starting from zero covers the target at weight 0. With x deltas -2 and 3 in one target
        // and 1 in another, min.x falls by 2 and max.x rises by 3 + 1 = 4.
        float3 lo{ 0.0f }, hi{ 0.0f };
        for (const float3& d : target) {
            if (!isFinite(d)) continue;
            lo = min(lo, d);
            hi = max(hi, d);
        }
        shrink += lo;
        grow += hi;
    }
    box.min += shrink;
    box.max += grow;
}

Aabb declaredBounds(const doc::Document& d, const std::vector<uint32_t>& roots) {
    Aabb box;
    struct Pending { uint32_t node; mat4f parentWorld; };
    std::vector<Pending> stack;
    std::vector<bool> seen(d.nodes.size(), false);
    for (uint32_t root : roots) stack.push_back({ root, mat4f() });
    while (!stack.empty()) {
        const Pending item = stack.back();
        stack.pop_back();
        // A node is placed once, by the first path that reaches it, so a repeated root adds
        // nothing and a cycle could not keep the walk going.
        if (seen[item.node]) continue;
        seen[item.node] = true;
        const doc::Node& node = d.nodes[item.node];
        const mat4f world = item.parentWorld * doc::localTransform(node);
        if (node.mesh != doc::kNone) {
            for (const doc::Primitive& prim : d.meshes[node.mesh].primitives) {
                const int32_t position = prim.find(doc::Semantic::Position);
                if (position == doc::kNone) continue;
                const doc::Accessor& a = d.accessors[position];
                if (a.min.size() < 3 || a.max.size() < 3) continue;
                Aabb local;
                local.min = { normalizedBound(a.min[0], a), normalizedBound(a.min[1], a),
                        normalizedBound(a.min[2], a) };
                local.max = { normalizedBound(a.max[0], a), normalizedBound(a.max[1], a),
                        normalizedBound(a.max[2], a) };
                if (!isFinite(local.min) || !isFinite(local.max)) continue;
                // The corners of the local box are placed, not the vertices, so under a rotation
                // the result can be larger than the mesh itself.
                unionInto(box, transformed(local, world));
            }
        }
        for (uint32_t child : node.children) stack.push_back({ child, world });
    }
    return box;
}

} // namespace filament::gltfio
