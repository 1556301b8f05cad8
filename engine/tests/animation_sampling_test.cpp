// Keyframe sampling against a reference evaluator written here from the keyframe tables: a
// linear scan, the glTF formulas in double precision, and rotations interpolated as
// q0 · (q0⁻¹ · q1)^u through axis and angle.
#include "gltf/animation/Sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using filament::gltfio::AnimationSampler;
using filament::gltfio::Interpolation;
using namespace filament::gltfio::sampling;

struct Q { double w, x, y, z; };

Q mul(Q a, Q b) {
    return { a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
             a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
             a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
             a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w };
}

Q normalized(Q q) {
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return { q.w / n, q.x / n, q.y / n, q.z / n };
}

// q0 · (q0⁻¹ · q1)^u, taking the shorter way round.
Q referenceSlerp(Q q0, Q q1, double u) {
    Q rel = mul({ q0.w, -q0.x, -q0.y, -q0.z }, q1);
    if (rel.w < 0) rel = { -rel.w, -rel.x, -rel.y, -rel.z };
    const double s = std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z);
    if (s < 1e-12) return q0;
    const double angle = 2 * std::atan2(s, rel.w) * u;
    const double k = std::sin(angle / 2) / s;
    return normalized(mul(q0, { std::cos(angle / 2), rel.x * k, rel.y * k, rel.z * k }));
}

struct Table {
    const char* name;
    Interpolation mode;
    bool rotation;
    uint32_t components;
    std::vector<float> times;
    std::vector<float> values;      // cubic: in-tangent, value, out-tangent per keyframe
};

std::vector<double> referenceSample(const Table& table, double time) {
    const size_t c = table.components;
    const bool cubic = table.mode == Interpolation::CubicSpline;
    const size_t stride = cubic ? 3 * c : c;
    auto at = [&](size_t key, size_t part, size_t i) {   // part: 0 in, 1 value, 2 out
        return double(table.values[key * stride + (cubic ? part * c : 0) + i]);
    };
    auto valueOf = [&](size_t key) {
        std::vector<double> v(c);
        for (size_t i = 0; i < c; ++i) v[i] = at(key, 1, i);
        return v;
    };
    const size_t n = table.times.size();
    if (time <= table.times[0]) return valueOf(0);
    if (time >= table.times[n - 1]) return valueOf(n - 1);
    size_t k = 0;
    while (!(table.times[k] <= time && time < table.times[k + 1])) ++k;
    const double t0 = table.times[k], t1 = table.times[k + 1];
    const double u = (time - t0) / (t1 - t0);

    std::vector<double> out(c);
    switch (table.mode) {
        case Interpolation::Step:
            return valueOf(k);
        case Interpolation::Linear:
            if (table.rotation) {
                const Q q = referenceSlerp({ at(k, 1, 3), at(k, 1, 0), at(k, 1, 1), at(k, 1, 2) },
                        { at(k + 1, 1, 3), at(k + 1, 1, 0), at(k + 1, 1, 1), at(k + 1, 1, 2) }, u);
                return { q.x, q.y, q.z, q.w };
            }
            for (size_t i = 0; i < c; ++i) out[i] = at(k, 1, i) + u * (at(k + 1, 1, i) - at(k, 1, i));
            return out;
        case Interpolation::CubicSpline: {
            const double dt = t1 - t0;
            const double u2 = u * u, u3 = u2 * u;
            for (size_t i = 0; i < c; ++i) {
                out[i] = (2 * u3 - 3 * u2 + 1) * at(k, 1, i) + (u3 - 2 * u2 + u) * dt * at(k, 2, i)
                        + (-2 * u3 + 3 * u2) * at(k + 1, 1, i) + (u3 - u2) * dt * at(k + 1, 0, i);
            }
            if (table.rotation) {
                const Q q = normalized({ out[3], out[0], out[1], out[2] });
                return { q.x, q.y, q.z, q.w };
            }
            return out;
        }
    }
    return out;
}

AnimationSampler toSampler(const Table& table) {
    AnimationSampler s;
    s.times = table.times;
    s.values = table.values;
    s.components = table.components;
    s.interpolation = table.mode;
    return s;
}

// Unit quaternions as (x, y, z, w); the second pair lies in opposite hemispheres, so the shorter
// arc needs the sign flip.
const float kHalf = float(std::sqrt(0.5));

const std::vector<Table>& tables() {
    static const std::vector<Table> all = {
        { "translationLinear", Interpolation::Linear, false, 3,
          { 0.5f, 1.0f, 3.0f }, { 0, 0, 0, 1, 2, 3, -4, 0.5f, 8 } },
        { "translationStep", Interpolation::Step, false, 3,
          { 0.5f, 1.0f, 3.0f }, { 0, 0, 0, 1, 2, 3, -4, 0.5f, 8 } },
        { "translationCubic", Interpolation::CubicSpline, false, 3,
          { 0.5f, 1.0f, 3.0f },
          { 9, 9, 9,  0, 0, 0,  1, -2, 0.5f,
            3, 0, -1,  1, 2, 3,  0, 4, 2,
            -1, 1, 1,  -4, 0.5f, 8,  9, 9, 9 } },
        { "scaleLinear", Interpolation::Linear, false, 3,
          { 0.0f, 2.0f }, { 1, 1, 1, 3, 0.5f, -2 } },
        { "rotationLinear", Interpolation::Linear, true, 4,
          { 0.0f, 1.0f, 2.0f, 2.5f },
          { 0, 0, 0, 1,  0, 0, kHalf, kHalf,  0, 0, -1, 0,  kHalf, 0, 0, -kHalf } },
        { "rotationStep", Interpolation::Step, true, 4,
          { 0.0f, 1.0f, 2.0f },
          { 0, 0, 0, 1,  0, 0, kHalf, kHalf,  0, 0, -1, 0 } },
        { "rotationCubic", Interpolation::CubicSpline, true, 4,
          { 0.0f, 1.0f, 2.0f },
          { 0, 0, 0, 0,  0, 0, 0, 1,  0, 0, 0.5f, 0,
            0, 0, 0.4f, -0.2f,  0, 0, kHalf, kHalf,  0.1f, 0, 0.3f, 0,
            0, 0.5f, 0, 0,  kHalf, 0, 0, kHalf,  0, 0, 0, 0 } },
        { "weightsLinear", Interpolation::Linear, false, 2,
          { 0.0f, 0.25f, 0.5f, 1.0f }, { 0, 1,  1, 0,  0.5f, 0.5f,  0, 0 } },
        { "weightsStep", Interpolation::Step, false, 2,
          { 0.0f, 0.25f, 0.5f, 1.0f }, { 0, 1,  1, 0,  0.5f, 0.5f,  0, 0 } },
        { "weightsCubic", Interpolation::CubicSpline, false, 2,
          { 0.0f, 1.0f },
          { 0, 0,  0, 1,  2, -1,
            -3, 0,  1, 0,  0, 0 } },
        { "singleKeyframe", Interpolation::Linear, false, 3, { 1.0f }, { 7, 8, 9 } },
        { "repeatedTime", Interpolation::Linear, false, 3,
          { 0.0f, 1.0f, 1.0f, 2.0f }, { 0, 0, 0,  1, 1, 1,  5, 5, 5,  6, 6, 6 } },
    };
    return all;
}

class Sampling : public testing::TestWithParam<Table> {
protected:
    void expectMatchesReference(double time) {
        const Table& table = GetParam();
        std::vector<float> got(table.components, std::numeric_limits<float>::quiet_NaN());
        ASSERT_TRUE(sample(toSampler(table), float(time), table.rotation, got.data()));
        const std::vector<double> want = referenceSample(table, float(time));
        double sign = 1.0;          // q and -q are the same rotation
        if (table.rotation) {
            double d = 0;
            for (size_t i = 0; i < 4; ++i) d += want[i] * got[i];
            sign = d < 0 ? -1.0 : 1.0;
        }
        for (size_t i = 0; i < table.components; ++i) {
            EXPECT_NEAR(got[i], sign * want[i], 2e-5) << "time " << time << " component " << i;
        }
    }
};

TEST_P(Sampling, BeforeTheFirstKeyframeGivesTheFirstValue) {
    expectMatchesReference(GetParam().times.front() - 1.0);
    expectMatchesReference(-1e30);
}

TEST_P(Sampling, AfterTheLastKeyframeGivesTheLastValue) {
    expectMatchesReference(GetParam().times.back() + 0.5);
    expectMatchesReference(1e30);
}

TEST_P(Sampling, ExactlyAtEachKeyframe) {
    for (float t : GetParam().times) expectMatchesReference(t);
}

TEST_P(Sampling, BetweenKeyframes) {
    const Table& table = GetParam();
    const double first = table.times.front(), last = table.times.back();
    for (int i = 1; i < 64; ++i) expectMatchesReference(first + (last - first) * i / 64.0);
}

INSTANTIATE_TEST_SUITE_P(Tables, Sampling, testing::ValuesIn(tables()),
        [](const testing::TestParamInfo<Table>& info) { return std::string(info.param.name); });

TEST(SamplingRotation, LinearTakesTheShorterArcAndStaysUnit) {
    // From identity to a quarter turn about z written with w < 0: the long way round would pass
    // through a half turn; halfway along the short arc is an eighth turn.
    AnimationSampler s;
    s.times = { 0.0f, 1.0f };
    s.values = { 0, 0, 0, 1,  0, 0, -kHalf, -kHalf };
    s.components = 4;
    float q[4];
    ASSERT_TRUE(sample(s, 0.5f, true, q));
    const float angle = 2.0f * std::atan2(std::abs(q[2]), std::abs(q[3]));
    EXPECT_NEAR(angle, float(M_PI / 4), 1e-5f);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-6f);
}

TEST(SamplingRotation, CubicResultIsNormalised) {
    AnimationSampler s;
    s.interpolation = Interpolation::CubicSpline;
    s.times = { 0.0f, 1.0f };
    s.values = { 0, 0, 0, 0,  0, 0, 0, 1,  3, 0, 0, 0,
                 0, 0, 0, 0,  0, 1, 0, 0,  0, 0, 0, 0 };
    s.components = 4;
    float q[4];
    for (float t : { 0.2f, 0.5f, 0.9f }) {
        ASSERT_TRUE(sample(s, t, true, q));
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-6f) << t;
    }
}

TEST(SamplingRejects, UnusableSamplersWriteNothing) {
    float out[4] = { 42, 42, 42, 42 };
    AnimationSampler empty;
    empty.components = 3;
    EXPECT_FALSE(sample(empty, 0.0f, false, out));

    AnimationSampler shortValues;
    shortValues.times = { 0, 1, 2 };
    shortValues.values = { 1, 2, 3, 4, 5, 6 };          // two keyframes' worth for three times
    shortValues.components = 3;
    EXPECT_FALSE(sample(shortValues, 2.0f, false, out));

    AnimationSampler shortCubic = shortValues;
    shortCubic.interpolation = Interpolation::CubicSpline;
    shortCubic.values.assign(3 * 3 * 2, 1.0f);           // cubic needs three triplets
    EXPECT_FALSE(sample(shortCubic, 2.0f, false, out));

    AnimationSampler threeComponentRotation;
    threeComponentRotation.times = { 0 };
    threeComponentRotation.values = { 1, 2, 3 };
    threeComponentRotation.components = 3;
    EXPECT_FALSE(sample(threeComponentRotation, 0.0f, true, out));

    for (float v : out) EXPECT_EQ(v, 42.0f);
}

TEST(FindKeyframes, AgreesWithALinearScanOnALongTable) {
    std::vector<float> times;
    for (int i = 0; i < 1000; ++i) times.push_back(float(i) * 0.5f + (i % 3) * 0.1f);
    for (int probe = -3; probe < 1100; ++probe) {
        const float t = float(probe) * 0.47f;
        const KeyframeSpan span = findKeyframes(times.data(), times.size(), t);
        if (t <= times.front()) {
            EXPECT_EQ(span.index, 0u);
            EXPECT_EQ(span.next, 0u);
        } else if (t >= times.back()) {
            EXPECT_EQ(span.index, times.size() - 1);
            EXPECT_EQ(span.next, times.size() - 1);
        } else {
            size_t k = 0;
            while (!(times[k] <= t && t < times[k + 1])) ++k;
            ASSERT_EQ(span.index, k) << t;
            EXPECT_EQ(span.next, k + 1);
            EXPECT_NEAR(span.fraction, (t - times[k]) / (times[k + 1] - times[k]), 1e-5f);
        }
    }
}

TEST(FindKeyframes, NotANumberGivesTheFirstKeyframe) {
    const float times[] = { 0.0f, 1.0f, 2.0f };
    const KeyframeSpan span = findKeyframes(times, 3, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(span.index, 0u);
    EXPECT_EQ(span.next, 0u);
    EXPECT_EQ(span.fraction, 0.0f);
}

} // namespace
