/*
 * Pins the conventions of two axis-aligned box types against results worked out by hand. Aabb
 * keeps its minimum and maximum corners, while Box keeps a centre and half extents and converts
 * from and to corners. The tests cover emptiness, corner order, signed distance, transformed
 * bounds and unions. They share one constant box and the expectNear helper, change no common state
 * and can run in any order.
 */
#include <filament/Box.h>

#include <math/mat4.h>
#include <math/vec3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using filament::Aabb;
using filament::Box;
using namespace filament::math;

namespace {

void expectNear(float3 a, float3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Centred on the origin with a different half extent on each axis, so mixed-up axes change the
// result.
Aabb const box{ { -1, -2, -3 }, { 1, 2, 3 } };

} // namespace

TEST(CoreAabb, DefaultIsEmptyAndFlatBoxesAreEmpty) {
    EXPECT_TRUE(Aabb{}.isEmpty());
    // Zero thickness along y is enough to count as empty, although x and z have a size.
    EXPECT_TRUE((Aabb{ { 0, 0, 0 }, { 1, 0, 1 } }.isEmpty()));
    EXPECT_FALSE(box.isEmpty());
}

TEST(CoreAabb, CenterAndHalfExtent) {
    Aabb const b{ { 1, 2, 3 }, { 3, 6, 11 } };
    expectNear(b.center(), { 2, 4, 7 });
    // The extent is half the size: along z, (11 - 3) / 2 = 4.
    expectNear(b.extent(), { 1, 2, 4 });
}

TEST(CoreAabb, CornersRunXFastestThenYThenZ) {
    Aabb const b{ { 0, 10, 20 }, { 1, 11, 21 } };
    float3 const expected[8] = {
        { 0, 10, 20 }, { 1, 10, 20 }, { 0, 11, 20 }, { 1, 11, 20 },
        { 0, 10, 21 }, { 1, 10, 21 }, { 0, 11, 21 }, { 1, 11, 21 },
    };
    auto const corners = b.getCorners();
    ASSERT_EQ(corners.size(), 8u);
    for (size_t i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        // Bit 0 of the index picks x, bit 1 y and bit 2 z, with a set bit meaning the maximum.
        // Corner 5 is (1, 10, 21).
        expectNear(corners.vertices[i], expected[i]);
    }
}

TEST(CoreAabb, ContainsGivesTheLargestSignedDistance) {
    struct Case {
        const char* what;
        float3 p;
        float expected;
    } const cases[] = {
        { "center", { 0, 0, 0 }, -1 },    // nearest faces are x = +-1
        { "inside near a face", { 0, 1.5f, 0 }, -0.5f },
        { "on a face", { 1, 0, 0 }, 0 },
        { "on an edge", { 1, 2, 0 }, 0 },
        { "on a corner", { -1, -2, 3 }, 0 },
        { "outside along y", { 0, 5, 0 }, 3 },
        { "outside beyond a corner", { 2, 3, 4 }, 1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is the largest of the distances to the six face planes, negative inside. For
        // (2, 3, 4) each axis exceeds its face by 1, so the answer is 1 and not the straight-line
        // distance √3.
        EXPECT_FLOAT_EQ(box.contains(c.p), c.expected);
    }
}

TEST(CoreAabb, ContainsOfANanPointIsNotInside) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // A comparison with NaN is false, so "inside" has to be tested as <= 0; testing > 0 for
    // "outside" would let such a point through.
    EXPECT_FALSE(box.contains({ 0, nan, 0 }) <= 0);
}

TEST(CoreAabb, TransformUnderRotationAndTranslation) {
    // 90 degrees about z: x goes to y, y goes to -x; then a translation.
    mat4f const m = mat4f::translation(float3{ 10, 20, 30 }) *
                    mat4f::rotation(M_PI / 2, float3{ 0, 0, 1 });
    Aabb const t = box.transform(m);
    // The quarter turn swaps the half extents of x and y: x now spans 10 ± 2 and y spans 20 ± 1.
    expectNear(t.min, { 10 - 2, 20 - 1, 30 - 3 });
    expectNear(t.max, { 10 + 2, 20 + 1, 30 + 3 });
}

TEST(CoreAabb, TransformBoundsARotatedBox) {
    // 45 degrees about z: the unit square's bounds grow to sqrt(2).
    Aabb const unit{ { -1, -1, -1 }, { 1, 1, 1 } };
    // The corner (1, 1) turns to (0, √2), so the new box encloses the turned one and is larger
    // than it.
    Aabb const t = unit.transform(mat4f::rotation(M_PI / 4, float3{ 0, 0, 1 }));
    float const r = std::sqrt(2.0f);
    expectNear(t.min, { -r, -r, -1 });
    expectNear(t.max, { r, r, 1 });
}

TEST(CoreBox, SetFromMinMaxAndUnion) {
    Box b;
    EXPECT_TRUE(b.isEmpty());
    b.set({ 0, 0, 0 }, { 2, 4, 6 });
    expectNear(b.center, { 1, 2, 3 });
    expectNear(b.halfExtent, { 1, 2, 3 });
    // The union takes the smaller minimum and the larger maximum per axis, so the centre moves to
    // (0, 2, 3) and the half extents become (2, 2, 3).
    b.unionSelf(Box{}.set({ -2, 0, 0 }, { 0, 1, 1 }));
    expectNear(b.getMin(), { -2, 0, 0 });
    expectNear(b.getMax(), { 2, 4, 6 });
}
