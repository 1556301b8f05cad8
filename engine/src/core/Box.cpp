/*
 * Computes unions, bounding spheres, corners, point distances and transformed bounds for boxes.
 * The Box and Aabb transforms share transformBounds, which works on minimum and maximum corners;
 * its result is the axis-aligned box around the transformed one and may therefore be larger.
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

// Arvo's method: each output axis takes, per input axis, the smaller and the larger of the two
// products with the box's extremes.
static void transformBounds(const mat3f& m, float3 const& t, float3 const& inMin, float3 const& inMax,
        float3& outMin, float3& outMax) noexcept {
    outMin = t;
    outMax = t;
    for (size_t col = 0; col < 3; col++) {
        // m[col] is a column. With a first column of (-1, 0, 0) and x from 1 to 3, a.x is -1 and
        // b.x is -3, so the output x range becomes -3 to -1.
        float3 const a = m[col] * inMin[col];
        float3 const b = m[col] * inMax[col];
        outMin += min(a, b);
        outMax += max(a, b);
    }
}

Box rigidTransform(Box const& box, const mat4f& m) noexcept {
    float3 lo, hi;
    transformBounds(m.upperLeft(), m[3].xyz, box.getMin(), box.getMax(), lo, hi);
    return Box{}.set(lo, hi);
}

Box rigidTransform(Box const& box, const mat3f& m) noexcept {
    float3 lo, hi;
    transformBounds(m, float3{}, box.getMin(), box.getMax(), lo, hi);
    return Box{}.set(lo, hi);
}

Aabb::Corners Aabb::getCorners() const {
    Corners corners;
    // Bits 0, 1 and 2 of i choose the x, y and z side: i = 5 gives max.x, min.y, max.z.
    for (size_t i = 0; i < 8; i++) {
        corners.vertices[i] = {
            (i & 1) ? max.x : min.x,
            (i & 2) ? max.y : min.y,
            (i & 4) ? max.z : min.z,
        };
    }
    return corners;
}

// Like std::max, but a NaN wins, so that a NaN point is never inside.
static float maxOrNan(float a, float b) noexcept {
    // A NaN already in a also stays, since b > a is then false.
    return (b > a || std::isnan(b)) ? b : a;
}

// Largest signed distance to the six faces: negative inside, zero on the surface, positive
// outside. For 0 to 10 on each axis, (3, 5, 5) gives -3 and (12, 5, 5) gives 2.
float Aabb::contains(float3 p) const noexcept {
    float d = min.x - p.x;
    d = maxOrNan(d, min.y - p.y);
    d = maxOrNan(d, min.z - p.z);
    d = maxOrNan(d, p.x - max.x);
    d = maxOrNan(d, p.y - max.y);
    d = maxOrNan(d, p.z - max.z);
    return d;
}

Aabb Aabb::transform(const mat3f& m, float3 const& t, const Aabb& box) noexcept {
    Aabb result;
    transformBounds(m, t, box.min, box.max, result.min, result.max);
    return result;
}

Aabb Aabb::transform(const mat4f& m) const noexcept {
    return transform(m.upperLeft(), m[3].xyz, *this);
}

} // namespace filament
