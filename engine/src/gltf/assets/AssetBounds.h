// Bounding boxes: the one an asset declares through its POSITION accessors' min/max, and the
// ones computed from decoded vertices.
#pragma once

#include "gltf/document/Document.h"

#include <filament/Box.h>

#include <math/mat4.h>
#include <math/vec3.h>

#include <cstdint>
#include <vector>

namespace filament::gltfio {

// The union of every POSITION accessor's min/max box under the scene's nodes, placed by the
// nodes' world transforms (relative to the scene roots). Accessors without usable bounds are
// skipped; empty when none has them.
Aabb declaredBounds(const doc::Document& d, const std::vector<uint32_t>& roots);

// The box of the positions whose `used` mark is set (all positions when `used` is null), one
// mark per position. Non-finite positions are skipped.
Aabb boundsOf(const math::float3* positions, size_t count, const uint8_t* used) noexcept;

// The box boundsOf gives for all `count` positions, and for each of its six sides (min x, y, z,
// then max x, y, z) the last vertex whose coordinate it holds (kNoVertex without a finite
// position). boundsOf over any marked set that holds these vertices gives the same box, bit for
// bit: each side's value is the set's extreme, and the vertex is the set's last one there.
constexpr uint32_t kNoVertex = UINT32_MAX;
struct Extremes {
    Aabb box;
    uint32_t vertex[6] = { kNoVertex, kNoVertex, kNoVertex, kNoVertex, kNoVertex, kNoVertex };
};
Extremes extremesOf(const math::float3* positions, uint32_t count) noexcept;

// Widens `box` so that it holds the vertices at any morph weights in [0, 1].
void widenByMorphTargets(Aabb& box, const std::vector<std::vector<math::float3>>& deltas) noexcept;

// `box` placed by `m`; an empty box stays empty.
Aabb transformed(const Aabb& box, const math::mat4f& m) noexcept;

void unionInto(Aabb& dst, const Aabb& src) noexcept;

inline bool hasVolumeOrPoint(const Aabb& box) noexcept {
    return box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z;
}

} // namespace filament::gltfio
