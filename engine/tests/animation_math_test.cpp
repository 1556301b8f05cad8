// decomposeMatrix / composeMatrix and the small helpers of gltfio/math.h.
#include <gltfio/math.h>

#include <math/mat3.h>
#include <math/mat4.h>
#include <math/quat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace filament::math;
using filament::gltfio::composeMatrix;
using filament::gltfio::cubicSpline;
using filament::gltfio::decomposeMatrix;
using filament::gltfio::matrixFromUvTransform;

// mat4f is stored by columns, so a[c][r] is row r of column c. EXPECT rather than ASSERT lets one
// run report all differing entries.
void expectMatNear(const mat4f& a, const mat4f& b, float eps) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], eps) << "column " << c << " row " << r;
}

// Same rotation: q and -q are one rotation.
void expectSameRotation(const quatf& a, const quatf& b, float eps) {
    // For unit quaternions the dot product is the cosine of half the angle between the two
    // rotations, and the absolute value folds q onto -q. The cosine is flat near 1, so an eps of
    // 1e-5 still accepts about 0.009 radians of error. The tests on oblique rotations therefore
    // compare the rebuilt matrix as well.
    EXPECT_NEAR(std::abs(dot(a, b)), 1.0f, eps) << "a=(" << a.x << "," << a.y << "," << a.z << "," << a.w
            << ") b=(" << b.x << "," << b.y << "," << b.z << "," << b.w << ")";
}

// T·R·S built from the math library's own matrices, independent of composeMatrix.
mat4f referenceTrs(float3 t, quatf r, float3 s) {
    // The rightmost factor acts on a vector first: scale, then rotation, then translation.
    return mat4f::translation(t) * mat4f(r) * mat4f::scaling(s);
}

// The name becomes part of the test's name, so GoogleTest needs it to be unique in the list and
// made of letters, digits and underscores.
struct TrsCase {
    const char* name;
    float3 t;
    quatf r;    // (w, x, y, z), unit
    float3 s;
};

class DecomposeCompose : public testing::TestWithParam<TrsCase> {};

// The scales in this suite are positive. A mirrored matrix does not give back the scale it was
// built from, so that case has tests of its own below.
TEST_P(DecomposeCompose, RecoversEachComponentAndRebuildsTheMatrix) {
    const TrsCase& c = GetParam();
    const mat4f m = referenceTrs(c.t, c.r, c.s);

    float3 t, s;
    quatf r;
    decomposeMatrix(m, &t, &r, &s);
    EXPECT_NEAR(t.x, c.t.x, 1e-5f);
    EXPECT_NEAR(t.y, c.t.y, 1e-5f);
    EXPECT_NEAR(t.z, c.t.z, 1e-5f);
    EXPECT_NEAR(s.x, c.s.x, 1e-5f);
    EXPECT_NEAR(s.y, c.s.y, 1e-5f);
    EXPECT_NEAR(s.z, c.s.z, 1e-5f);
    expectSameRotation(r, c.r, 1e-5f);

    // Rebuilds from the recovered parts, not from the inputs, so a quaternion that came back with
    // the opposite sign still has to give the same matrix.
    expectMatNear(composeMatrix(t, r, s), m, 1e-5f);
}

const quatf kQuarterTurnZ = quatf::fromAxisAngle(float3{ 0, 0, 1 }, float(M_PI / 2));
// No axis component is zero, and neither is any entry of the resulting rotation matrix, so a
// swapped or sign-flipped entry cannot hide. The trace is 1 + 2·cos(2.5), about -0.6, which also
// covers matrices with a negative trace.
const quatf kOblique = quatf::fromAxisAngle(normalize(float3{ 1, 2, -3 }), 2.5f);

// In "everything" the scales multiply to 0.1 · 10 · 1 = 1, so the determinant alone would not show
// that the matrix is scaled.
INSTANTIATE_TEST_SUITE_P(Trs, DecomposeCompose, testing::Values(
        TrsCase{ "identity", { 0, 0, 0 }, { 1, 0, 0, 0 }, { 1, 1, 1 } },
        TrsCase{ "translation", { 1, -2, 3.5f }, { 1, 0, 0, 0 }, { 1, 1, 1 } },
        TrsCase{ "quarterTurn", { 0, 0, 0 }, kQuarterTurnZ, { 1, 1, 1 } },
        TrsCase{ "halfTurn", { 0, 0, 0 }, quatf{ 0, 1, 0, 0 }, { 1, 1, 1 } },
        TrsCase{ "nonUniformScale", { 4, 5, 6 }, kOblique, { 2, 0.5f, 3 } },
        TrsCase{ "everything", { -7, 0.25f, 9 }, kOblique, { 0.1f, 10, 1 } }),
        [](const testing::TestParamInfo<TrsCase>& info) { return std::string(info.param.name); });

TEST(DecomposeMatrix, TranslationIsTheLastColumn) {
    // A default mat4f is the identity. The three axis columns have length exactly 1, which is why
    // the comparisons below can be exact.
    mat4f m;
    m[3] = float4{ 3, 4, 5, 1 };
    float3 t, s;
    quatf r;
    decomposeMatrix(m, &t, &r, &s);
    EXPECT_EQ(t, (float3{ 3, 4, 5 }));
    EXPECT_EQ(s, (float3{ 1, 1, 1 }));
    EXPECT_EQ(r, (quatf{ 1, 0, 0, 0 }));
}

TEST(DecomposeMatrix, MirroredMatrixNegatesAllThreeScales) {
    // One negative axis flips the determinant; the decomposition cannot tell which axis was
    // mirrored, so it negates all three and folds the rest into the rotation.
    const mat4f m = referenceTrs({ 1, 2, 3 }, kOblique, { -2, 3, 4 });
    float3 t, s;
    quatf r;
    decomposeMatrix(m, &t, &r, &s);
    EXPECT_NEAR(s.x, -2.0f, 1e-5f);
    EXPECT_NEAR(s.y, -3.0f, 1e-5f);
    EXPECT_NEAR(s.z, -4.0f, 1e-5f);
    // The rotation is not kOblique here, so only its length is checked. diag(-2, 3, 4) equals
    // diag(1, -1, -1) · diag(-2, -3, -4), and diag(1, -1, -1) is a half turn about x that ends up
    // in r. The rebuilt matrix below proves that scale and rotation fit together.
    EXPECT_NEAR(length(r), 1.0f, 1e-5f);
    expectMatNear(composeMatrix(t, r, s), m, 1e-5f);
}

TEST(DecomposeMatrix, AllAxesMirroredIsAPureNegativeScale) {
    // The determinant is -1, and negating all three scales removes the mirror completely, so no
    // extra half turn is left for the rotation.
    const mat4f m = referenceTrs({ 0, 0, 0 }, { 1, 0, 0, 0 }, { -1, -1, -1 });
    float3 t, s;
    quatf r;
    decomposeMatrix(m, &t, &r, &s);
    EXPECT_NEAR(s.x, -1.0f, 1e-6f);
    EXPECT_NEAR(s.y, -1.0f, 1e-6f);
    EXPECT_NEAR(s.z, -1.0f, 1e-6f);
    expectSameRotation(r, quatf{ 1, 0, 0, 0 }, 1e-6f);
}

// A column of length zero has no direction to take a rotation from. The "tiny" case has a
// determinant of about 1e-9 and must already count as degenerate. Translation and column lengths
// are still reported, but the original matrix cannot be rebuilt from the result.
TEST(DecomposeMatrix, DegenerateScaleGivesTheIdentityRotation) {
    struct Case { const char* name; float3 s; };
    for (const Case c : { Case{ "zeroX", { 0, 2, 3 } }, Case{ "allZero", { 0, 0, 0 } },
                          Case{ "tiny", { 1e-3f, 1e-3f, 1e-3f } } }) {
        SCOPED_TRACE(c.name);
        const mat4f m = referenceTrs({ 1, 2, 3 }, kOblique, c.s);
        float3 t, s;
        quatf r;
        decomposeMatrix(m, &t, &r, &s);
        EXPECT_EQ(r, (quatf{ 1, 0, 0, 0 }));
        EXPECT_NEAR(t.x, 1.0f, 1e-6f);
        EXPECT_NEAR(s.x, std::abs(c.s.x), 1e-5f);
        EXPECT_NEAR(s.y, std::abs(c.s.y), 1e-5f);
        EXPECT_NEAR(s.z, std::abs(c.s.z), 1e-5f);
    }
}

TEST(ComposeMatrix, ReadsTheQuaternionAsXyzw) {
    // 90 degrees about +x maps +y to +z.
    const quatf aboutX = quatf::fromAxisAngle(float3{ 1, 0, 0 }, float(M_PI / 2));
    // The x and w parts are both about 0.707. Read with w first, the same four numbers would be a
    // quarter turn about z, and +y would land on -x.
    const mat4f m = composeMatrix({ 0, 0, 0 }, aboutX, { 1, 1, 1 });
    const float4 y = m * float4{ 0, 1, 0, 1 };
    EXPECT_NEAR(y.x, 0.0f, 1e-6f);
    EXPECT_NEAR(y.y, 0.0f, 1e-6f);
    EXPECT_NEAR(y.z, 1.0f, 1e-6f);
}

TEST(ComposeMatrix, ScalesThenRotatesThenTranslates) {
    // The unequal scale makes the order visible: rotating before scaling would send the point to
    // (10, 1, 0) instead.
    const mat4f m = composeMatrix({ 10, 0, 0 }, kQuarterTurnZ, { 2, 1, 1 });
    // (1, 0, 0) scaled to (2, 0, 0), turned to (0, 2, 0), moved to (10, 2, 0).
    const float4 p = m * float4{ 1, 0, 0, 1 };
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
}

TEST(CubicSpline, MatchesTheHermiteBasis) {
    // The arguments are start value, start tangent, end value, end tangent and t. At both ends the
    // tangents drop out and the plain value remains.
    EXPECT_FLOAT_EQ(cubicSpline(1.0f, 5.0f, 3.0f, -2.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(cubicSpline(1.0f, 5.0f, 3.0f, -2.0f, 1.0f), 3.0f);
    // At t = 0.5 the basis is (0.5, 0.125, 0.5, -0.125).
    EXPECT_FLOAT_EQ(cubicSpline(1.0f, 5.0f, 3.0f, -2.0f, 0.5f), 0.5f + 0.625f + 1.5f + 0.25f);
    // Vectors are blended per component: x is 0.125 · 1 + 0.5 · 1 = 0.625, while y has no tangent
    // and stays at 0.5.
    const float3 v = cubicSpline(float3{ 0 }, float3{ 1, 0, 0 }, float3{ 1 }, float3{ 0 }, 0.5f);
    EXPECT_FLOAT_EQ(v.x, 0.625f);
    EXPECT_FLOAT_EQ(v.y, 0.5f);
}

TEST(MatrixFromUvTransform, OffsetRotationScale) {
    const float offset[2] = { 0.5f, 0.25f };
    const float scale[2] = { 2.0f, 3.0f };
    // Identity parameters give the identity.
    const float zero[2] = { 0, 0 };
    const float one[2] = { 1, 1 };
    const mat3f id = matrixFromUvTransform(zero, 0.0f, one);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_FLOAT_EQ(id[c][r], c == r ? 1.0f : 0.0f);

    // A quarter turn takes u = (1, 0) to (0, -1) before scale and offset.
    const mat3f m = matrixFromUvTransform(offset, float(M_PI / 2), scale);
    // The third component of 1 lets the offset take part. The u scale acts on the input before the
    // turn: (1, 0) becomes (2, 0), then (0, -2), then (0.5, -1.75). In the same way v goes from
    // (0, 1) to (0, 3), (3, 0) and (3.5, 0.25).
    const float3 u = m * float3{ 1, 0, 1 };
    EXPECT_NEAR(u.x, 0.5f, 1e-6f);
    EXPECT_NEAR(u.y, 0.25f - 2.0f, 1e-6f);
    const float3 v = m * float3{ 0, 1, 1 };
    EXPECT_NEAR(v.x, 0.5f + 3.0f, 1e-6f);
    EXPECT_NEAR(v.y, 0.25f, 1e-6f);
}

} // namespace
