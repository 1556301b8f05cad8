#include "gltf/assets/AssetBounds.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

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
        case doc::ComponentType::Byte: return std::max(float(v) / 127.0f, -1.0f);
        case doc::ComponentType::UnsignedByte: return float(v) / 255.0f;
        case doc::ComponentType::Short: return std::max(float(v) / 32767.0f, -1.0f);
        case doc::ComponentType::UnsignedShort: return float(v) / 65535.0f;
        default: return float(v);
    }
}

} // namespace

void unionInto(Aabb& dst, const Aabb& src) noexcept {
    if (!hasVolumeOrPoint(src)) return;
    dst.min = min(dst.min, src.min);
    dst.max = max(dst.max, src.max);
}

Aabb transformed(const Aabb& box, const mat4f& m) noexcept {
    if (!hasVolumeOrPoint(box)) return box;
    Aabb out;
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
            lo[c] = lo[c] < p[c] ? lo[c] : p[c];
            hi[c] = p[c] < hi[c] ? hi[c] : p[c];
        }
    }
    Aabb box;
    box.min = { lo[0], lo[1], lo[2] };
    box.max = { hi[0], hi[1], hi[2] };
    return box;
}

void widenByMorphTargets(Aabb& box, const std::vector<std::vector<float3>>& deltas) noexcept {
    if (!hasVolumeOrPoint(box)) return;
    // Every target may be fully on at once, so the worst case of each adds up.
    float3 grow{ 0.0f }, shrink{ 0.0f };
    for (const std::vector<float3>& target : deltas) {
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
                unionInto(box, transformed(local, world));
            }
        }
        for (uint32_t child : node.children) stack.push_back({ child, world });
    }
    return box;
}

} // namespace filament::gltfio
