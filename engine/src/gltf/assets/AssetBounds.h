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

// Widens `box` so that it holds the vertices at any morph weights in [0, 1].
void widenByMorphTargets(Aabb& box, const std::vector<std::vector<math::float3>>& deltas) noexcept;

// `box` placed by `m`; an empty box stays empty.
Aabb transformed(const Aabb& box, const math::mat4f& m) noexcept;

void unionInto(Aabb& dst, const Aabb& src) noexcept;

inline bool hasVolumeOrPoint(const Aabb& box) noexcept {
    return box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z;
}

} // namespace filament::gltfio
