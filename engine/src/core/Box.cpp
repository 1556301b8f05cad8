/*
 * Joins boxes, carries boxes through matrices and lists the corners of an Aabb; each resulting Box
 * is worked out as a low and a high corner and built by Box::set.
 */
#include <filament/Box.h>

#include <math/vec3.h>

#include <algorithm>
#include <cmath>

namespace filament {

using namespace math;

Box& Box::unionSelf(const Box& box) noexcept {
    float3 const lo = min(getMin(), box.getMin());
    float3 const hi = max(getMax(), box.getMax());
    return set(lo, hi);
}

float4 Box::getBoundingSphere() const noexcept {
    return { center, length(halfExtent) };
}

Box rigidTransform(Box const& box, const mat4f& m) noexcept {
    float3 lo, hi;
    // Column 3 of the matrix holds the translation; the mat3f overload has none and passes zero.
    filament::details::transformBounds(m, m[3].xyz, box.getMin(), box.getMax(), lo, hi);
    return Box{}.set(lo, hi);
}

Box rigidTransform(Box const& box, const mat3f& m) noexcept {
    float3 lo, hi;
    filament::details::transformBounds(m, float3{}, box.getMin(), box.getMax(), lo, hi);
    return Box{}.set(lo, hi);
}

Aabb::Corners Aabb::getCorners() const {
    Corners corners;
    for (size_t i = 0; i < 8; i++) {
        // Bits 0, 1 and 2 of i choose max over min on x, y and z: corner 5, binary 101, is max.x,
        // min.y, max.z.
        corners.vertices[i] = {
            (i & 1) ? max.x : min.x,
            (i & 2) ? max.y : min.y,
            (i & 4) ? max.z : min.z,
        };
    }
    return corners;
}

} // namespace filament
