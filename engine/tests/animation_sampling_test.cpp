// Keyframe sampling against the reference evaluator of support/AnimationReference.h, on tables.
#include "gltf/animation/Sampling.h"

#include "support/AnimationReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using filament::gltfio::AnimationSampler;
using filament::gltfio::Interpolation;
using namespace filament::gltfio::sampling;

// One row of test data, shared by each test of the Sampling suite. The values vector holds
// components floats per keyframe for step and linear, and three times as many for cubic. The
// rotation flag is kept apart from the component count because sample() takes it as an argument of
// its own.
struct Table {
    const char* name;
    Interpolation mode;
    bool rotation;
    uint32_t components;
    std::vector<float> times;
    std::vector<float> values;      // cubic: in-tangent, value, out-tangent per keyframe
};

// Translates the engine's interpolation mode into the reference's own enum and evaluates the table
// there in double precision. A mode that is neither Step nor Linear is treated as CubicSpline, so
// a new mode needs its own case here.
std::vector<double> referenceSample(const Table& table, double time) {
    const animtest::Mode mode = table.mode == Interpolation::Step ? animtest::Mode::Step
            : table.mode == Interpolation::Linear ? animtest::Mode::Linear : animtest::Mode::CubicSpline;
    return animtest::sample(mode, table.rotation, table.components, table.times, table.values, time);
}

// GoogleTest finds this overload through the namespace of Table and prints the row's name in
// failure messages instead of its contents.
void PrintTo(const Table& table, std::ostream* os) {
    *os << table.name;
}

// Leaves out table.rotation, which the sampler has no field for here; callers must hand it to
// sample() themselves.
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

// The rows cover each mode for vectors, rotations and two-component weights, plus a single
// keyframe and a repeated time. In translationCubic the first in-tangent and the last out-tangent
// are 9s: no span uses them, so a result that moves towards 9 points to wrong triplet indexing. In
// rotationLinear the third pair has a dot product of 0, where both arcs are equally long, so
// sampler and reference have to break the tie alike.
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

// Runs each TEST_P below once per row of tables(). The tests only choose the times; the comparison
// itself is in expectMatchesReference().
class Sampling : public testing::TestWithParam<Table> {
protected:
    // Samples the current table at one time with both evaluators and compares them component by
    // component. A failed ASSERT here leaves only this helper, so the caller goes on with its next
    // time.
    void expectMatchesReference(double time) {
        const Table& table = GetParam();
        // NaN fails any EXPECT_NEAR, so a component that sample() reports as done but never writes
        // is caught.
        std::vector<float> got(table.components, std::numeric_limits<float>::quiet_NaN());
        ASSERT_TRUE(sample(toSampler(table), float(time), table.rotation, got.data()));
        // The reference gets the time rounded to float as well. Otherwise the two would be asked
        // about slightly different times, since a double such as 1e30 has no exact float.
        const std::vector<double> want = referenceSample(table, float(time));
        double sign = 1.0;          // q and -q are the same rotation
        if (table.rotation) {
            double d = 0;
            // Four components are assumed here, which holds for the rotation rows. A negative dot
            // product means that the two results are the same rotation with opposite signs, and
            // the wanted one is then negated.
            for (size_t i = 0; i < 4; ++i) d += want[i] * got[i];
            sign = d < 0 ? -1.0 : 1.0;
        }
        for (size_t i = 0; i < table.components; ++i) {
            EXPECT_NEAR(got[i], sign * want[i], 2e-5) << "time " << time << " component " << i;
        }
    }
};

// The second time is far out of range, so extrapolating instead of clamping would give huge values
// rather than a small error.
TEST_P(Sampling, BeforeTheFirstKeyframeGivesTheFirstValue) {
    expectMatchesReference(GetParam().times.front() - 1.0);
    expectMatchesReference(-1e30);
}

TEST_P(Sampling, AfterTheLastKeyframeGivesTheLastValue) {
    expectMatchesReference(GetParam().times.back() + 0.5);
    expectMatchesReference(1e30);
}

TEST_P(Sampling, ExactlyAtEachKeyframe) {
    // The row repeatedTime has two keyframes at 1.0, with values 1 and 5, so this also checks that
    // the sampler settles on the same one as the reference.
    for (float t : GetParam().times) expectMatchesReference(t);
}

TEST_P(Sampling, BetweenKeyframes) {
    const Table& table = GetParam();
    const double first = table.times.front(), last = table.times.back();
    // Takes 63 evenly spaced times inside the range; for 0.5 to 3.0 the step is 2.5 / 64 =
    // 0.0390625. Some land on inner keyframes, such as i = 16 at 0.25 in the weights rows. With a
    // single keyframe all of them are that keyframe's time.
    for (int i = 1; i < 64; ++i) expectMatchesReference(first + (last - first) * i / 64.0);
}

// The row's name becomes the test's suffix, so names must be unique and made of letters, digits
// and underscores only.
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
    // Absolute values make the angle the same for q and -q. The short arc gives z = 0.383 and w =
    // 0.924, so 2 * atan2 = pi / 4; the long arc would swap the two sizes and give 3 * pi / 4.
    const float angle = 2.0f * std::atan2(std::abs(q[2]), std::abs(q[3]));
    EXPECT_NEAR(angle, float(M_PI / 4), 1e-5f);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-6f);
}

TEST(SamplingRotation, CubicResultIsNormalised) {
    AnimationSampler s;
    s.interpolation = Interpolation::CubicSpline;
    s.times = { 0.0f, 1.0f };
    // The large out-tangent pulls the curve off the unit sphere. At t = 0.5 the Hermite sum is
    // (0.375, 0.5, 0, 0.5) with a squared length of about 0.64, so the check fails if the
    // normalisation is left out.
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
    // The array is shared by all four rejected calls and read once at the end, so a write by any
    // of them shows up.
    float out[4] = { 42, 42, 42, 42 };
    AnimationSampler empty;
    empty.components = 3;
    EXPECT_FALSE(sample(empty, 0.0f, false, out));

    AnimationSampler shortValues;
    shortValues.times = { 0, 1, 2 };
    shortValues.values = { 1, 2, 3, 4, 5, 6 };          // two keyframes' worth for three times
    shortValues.components = 3;
    // Time 2.0 is the last keyframe, whose values would start at index 6, just past the six floats
    // present.
    EXPECT_FALSE(sample(shortValues, 2.0f, false, out));

    AnimationSampler shortCubic = shortValues;
    shortCubic.interpolation = Interpolation::CubicSpline;
    // These 18 floats would satisfy a linear sampler of three keyframes, which needs 9, but cubic
    // needs 27. The size check therefore has to take the mode into account.
    shortCubic.values.assign(3 * 3 * 2, 1.0f);           // cubic needs three triplets
    EXPECT_FALSE(sample(shortCubic, 2.0f, false, out));

    AnimationSampler threeComponentRotation;
    threeComponentRotation.times = { 0 };
    threeComponentRotation.values = { 1, 2, 3 };
    threeComponentRotation.components = 3;
    // Times and values agree with each other here; only the rotation flag makes three components
    // unacceptable.
    EXPECT_FALSE(sample(threeComponentRotation, 0.0f, true, out));

    for (float v : out) EXPECT_EQ(v, 42.0f);
}

TEST(FindKeyframes, AgreesWithALinearScanOnALongTable) {
    std::vector<float> times;
    // The gaps repeat as 0.6, 0.6, 0.3, so an index computed from an even spacing would be wrong.
    // Times strictly increase, which leaves one right span for each probe inside the range.
    for (int i = 0; i < 1000; ++i) times.push_back(float(i) * 0.5f + (i % 3) * 0.1f);
    // The probes run from -1.41 to about 516.5, past both ends of the table, whose last time is
    // 499.5.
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
            // The scan needs no bounds check: t lies strictly between the first and last times
            // here, so some span contains it.
            size_t k = 0;
            while (!(times[k] <= t && t < times[k + 1])) ++k;
            ASSERT_EQ(span.index, k) << t;
            EXPECT_EQ(span.next, k + 1);
            EXPECT_NEAR(span.fraction, (t - times[k]) / (times[k + 1] - times[k]), 1e-5f);
        }
    }
}

TEST(FindKeyframes, ACursorGivesTheSearchsSpanFromAnyStart) {
    // Repeated keyframe times too: the span after a run of equal times is the search's.
    const std::vector<float> times = { 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 2.0f, 2.0f, 3.0f, 4.5f, 6.0f };
    std::vector<float> probes;
    for (int i = -2; i < 70; ++i) probes.push_back(float(i) * 0.1f);
    // The exact keyframe times follow the tenths, so the cursor left near the end by 6.9 has to
    // cope with a jump back to 0.
    probes.insert(probes.end(), times.begin(), times.end());
    // Forward play, a loop back to the start, and every cursor that could be left over.
    for (size_t start = 0; start < times.size() + 2; ++start) {
        // The cursor is carried from probe to probe, so start matters only to the first call. It
        // goes up to 11 while the last valid index is 9, so a stale cursor from a longer table
        // must be tolerated too.
        size_t cursor = start;
        for (float t : probes) {
            const KeyframeSpan expected = findKeyframes(times.data(), times.size(), t);
            const KeyframeSpan actual = findKeyframes(times.data(), times.size(), t, &cursor);
            SCOPED_TRACE(testing::Message() << "start " << start << ", time " << t);
            ASSERT_EQ(actual.index, expected.index);
            ASSERT_EQ(actual.next, expected.next);
            // Exact equality is intended: a cursor may change how the span is found, but not a
            // single bit of the result.
            ASSERT_EQ(actual.fraction, expected.fraction);
        }
    }
}

// Every ordered comparison with NaN is false, so a plain t <= first test would not catch it. The
// expected span is the same as for a time before the first keyframe.
TEST(FindKeyframes, NotANumberGivesTheFirstKeyframe) {
    const float times[] = { 0.0f, 1.0f, 2.0f };
    const KeyframeSpan span = findKeyframes(times, 3, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(span.index, 0u);
    EXPECT_EQ(span.next, 0u);
    EXPECT_EQ(span.fraction, 0.0f);
}

} // namespace
