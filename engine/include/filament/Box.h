#ifndef TNT_FILAMENT_BOX_H
#define TNT_FILAMENT_BOX_H

#include <utils/compiler.h>

#include <math/mat3.h>
#include <math/mat4.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cmath>
#include <cstddef>
#include <limits>

namespace filament {

namespace details {
// Arvo's method: each output axis adds, per input axis, the smaller and the larger of the two
// products with the box's extremes, in input-axis order. M is a 3x3 or 4x4 matrix; only its
// upper-left 3x3 part is read. Inline: collision tests place one box per registered entity.
template<typename M>
inline void transformBounds(const M& m, math::float3 const& t, math::float3 const& inMin,
        math::float3 const& inMax, math::float3& outMin, math::float3& outMax) noexcept {
    for (size_t row = 0; row < 3; row++) {
        float lo = t[row];
        float hi = t[row];
        for (size_t col = 0; col < 3; col++) {
            float const a = m[col][row] * inMin[col];
            float const b = m[col][row] * inMax[col];
            lo += a < b ? a : b;
            hi += a > b ? a : b;
        }
        outMin[row] = lo;
        outMax[row] = hi;
    }
}
} // namespace details

// An axis-aligned box given by its center and half extent.
class UTILS_PUBLIC Box {
public:
    math::float3 center = {};
    math::float3 halfExtent = {};

    // A box with no extent counts as empty.
    bool isEmpty() const noexcept {
        return halfExtent.x * halfExtent.x + halfExtent.y * halfExtent.y + halfExtent.z * halfExtent.z == 0;
    }

    math::float3 getMin() const noexcept { return center - halfExtent; }
    math::float3 getMax() const noexcept { return center + halfExtent; }

    Box& set(const math::float3& min, const math::float3& max) noexcept {
        center = (max + min) * 0.5f;
        halfExtent = (max - min) * 0.5f;
        return *this;
    }

    Box& unionSelf(const Box& box) noexcept;

    Box& translateTo(const math::float3& tr) noexcept {
        center = tr;
        return *this;
    }

    // xyz: the center, w: the radius.
    math::float4 getBoundingSphere() const noexcept;

    // The bounds under the 3x3 part of m plus its translation.
    friend Box rigidTransform(Box const& box, const math::mat4f& m) noexcept;
    friend Box rigidTransform(Box const& box, const math::mat3f& m) noexcept;
};

// An axis-aligned box given by its minimum and maximum corners. The default box is empty, so that
// growing it by unions starts right.
struct UTILS_PUBLIC Aabb {
    struct Corners {
        using value_type = math::float3;
        value_type const* begin() const { return vertices; }
        value_type const* end() const { return vertices + 8; }
        value_type* begin() { return vertices; }
        value_type* end() { return vertices + 8; }
        value_type const* data() const { return vertices; }
        value_type* data() { return vertices; }
        size_t size() const { return 8; }
        value_type const& operator[](size_t i) const noexcept { return vertices[i]; }
        value_type& operator[](size_t i) noexcept { return vertices[i]; }
        math::float3 vertices[8];
    };

    math::float3 min = std::numeric_limits<float>::max();
    math::float3 max = std::numeric_limits<float>::lowest();

    math::float3 center() const noexcept { return (min + max) * 0.5f; }

    // The half extent.
    math::float3 extent() const noexcept { return (max - min) * 0.5f; }

    // True when min >= max on any axis: a flat box counts as empty.
    bool isEmpty() const noexcept {
        return min.x >= max.x || min.y >= max.y || min.z >= max.z;
    }

    // x changes fastest, then y, then z: corner 0 is the minimum, corner 7 the maximum.
    Corners getCorners() const;

    // The largest of the six signed distances to the faces: below 0 inside, 0 on the surface,
    // above 0 outside; NaN when any distance is NaN, so that a NaN point is never inside.
    float contains(math::float3 p) const noexcept {
        float d = min.x - p.x;
        d = maxOrNan(d, min.y - p.y);
        d = maxOrNan(d, min.z - p.z);
        d = maxOrNan(d, p.x - max.x);
        d = maxOrNan(d, p.y - max.y);
        d = maxOrNan(d, p.z - max.z);
        return d;
    }

    // The axis-aligned bounds of this box under m's upper-left 3x3 part, plus m's translation.
    Aabb transform(const math::mat4f& m) const noexcept {
        Aabb result;
        details::transformBounds(m, m[3].xyz, min, max, result.min, result.max);
        return result;
    }

    static Aabb transform(const math::mat3f& m, math::float3 const& t, const Aabb& box) noexcept {
        Aabb result;
        details::transformBounds(m, t, box.min, box.max, result.min, result.max);
        return result;
    }

private:
    // Like std::max, but a NaN wins.
    static float maxOrNan(float a, float b) noexcept { return (b > a || std::isnan(b)) ? b : a; }
};

} // namespace filament

#endif // TNT_FILAMENT_BOX_H
