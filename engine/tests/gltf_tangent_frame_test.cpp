// The packed tangent frame of a vertex against the frame built as a matrix and packed by the
// engine's own mat3f::packTangentFrame, over normals and tangents of every kind.
#include "gltf/assets/TangentFrame.h"

#include <math/mat3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <limits>
#include <random>
#include <vector>

using namespace filament::math;
using filament::gltfio::packTangentFrames;
using filament::gltfio::packedTangentFrame;

namespace {

// The frame as a matrix {t, n x t * handedness, n}, packed by the engine.
quatf matrixFrame(float3 n, const float4* tangent) {
    if (!(dot(n, n) > 0.0f) || !std::isfinite(n.x + n.y + n.z)) n = { 0.0f, 0.0f, 1.0f };
    n = normalize(n);
    float3 t{ 0.0f };
    float handedness = 1.0f;
    if (tangent && std::isfinite(tangent->x + tangent->y + tangent->z)) {
        t = tangent->xyz - n * dot(n, tangent->xyz);
        handedness = tangent->w < 0.0f ? -1.0f : 1.0f;
    }
    if (!(dot(t, t) > 1e-12f)) {
        t = std::abs(n.x) < 0.9f ? cross(n, float3{ 1, 0, 0 }) : cross(n, float3{ 0, 1, 0 });
    }
    t = normalize(t);
    const float3 b = cross(n, t) * handedness;
    return mat3f::packTangentFrame(mat3f{ t, b, n }, sizeof(int16_t));
}

// The largest difference of two components; NaN where both are NaN (inputs with no frame) is
// no difference, NaN on one side only is an infinite one.
float largestDifference(quatf a, quatf b) {
    float largest = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const bool nanA = std::isnan(a[i]), nanB = std::isnan(b[i]);
        const float d = nanA || nanB ? (nanA == nanB ? 0.0f : INFINITY) : std::abs(a[i] - b[i]);
        largest = std::max(largest, d);
    }
    return largest;
}

std::string scientific(float v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3g", double(v));
    return text;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Unit directions spread over the sphere, the axes and their near neighbours (where the
// frame's axis choice and the quaternion's branches switch), and directions at the half turn.
std::vector<float3> directions() {
    std::vector<float3> out;
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / count;
        const double r = std::sqrt(1.0 - z * z);
        const double a = i * 2.399963229728653;   // the golden angle
        out.push_back({ float(r * std::cos(a)), float(r * std::sin(a)), float(z) });
    }
    for (float s : { 1.0f, -1.0f }) {
        for (float e : { 0.0f, 1e-7f, 1e-4f, 1e-2f }) {
            out.push_back({ s, e, e });
            out.push_back({ e, s, -e });
            out.push_back({ -e, e, s });
            out.push_back({ s * 0.9f, std::sqrt(1.0f - 0.81f) + e, 0.0f });   // |x| at 0.9
        }
    }
    return out;
}

} // namespace

TEST(TangentFrame, MatchesTheMatrixFrameForNormalsOfAnyLengthAndDirection) {
    float largest = 0.0f;
    for (float3 d : directions()) {
        for (float scale : { 1.0f, 1e-3f, 1e3f, 1e-19f, 1e19f, 1e-30f, 3e30f }) {
            const float3 n = d * scale;
            const quatf expected = matrixFrame(n, nullptr);
            const quatf actual = packedTangentFrame(n, nullptr);
            largest = std::max(largest, largestDifference(actual, expected));
            ASSERT_LE(largestDifference(actual, expected), 1e-6f)
                    << "normal " << n.x << " " << n.y << " " << n.z;
        }
    }
    RecordProperty("largestDifference", scientific(largest));
}

TEST(TangentFrame, MatchesTheMatrixFrameWithTangents) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    float largest = 0.0f;
    const std::vector<float3> normals = directions();
    for (size_t i = 0; i < normals.size(); ++i) {
        const float3 n = normals[i];
        const float3 other{ unit(random), unit(random), unit(random) };
        const float3 across = cross(n, other);
        const float w = i % 2 ? -1.0f : 1.0f;
        const std::vector<float4> tangents = {
            { other, w },                           // any direction, made orthogonal
            { across, w },                          // orthogonal already
            { across * 1e4f, -w },                  // long
            { n * 2.0f + across * 1e-5f, w },       // almost along the normal
            { n, w },                               // along the normal: the fixed axis
            { 0.0f, 0.0f, 0.0f, w },                // none
            { kNan, 0.0f, 1.0f, w },                // unreadable: the fixed axis
            { across, kNan },                       // no handedness sign: positive
            { across, 0.0f },
            { across, -0.0f },
        };
        for (const float4& t : tangents) {
            const quatf expected = matrixFrame(n, &t);
            const quatf actual = packedTangentFrame(n, &t);
            largest = std::max(largest, largestDifference(actual, expected));
            ASSERT_LE(largestDifference(actual, expected), 1e-6f)
                    << "normal " << n.x << " " << n.y << " " << n.z << " tangent " << t.x << " "
                    << t.y << " " << t.z << " " << t.w;
        }
    }
    RecordProperty("largestDifference", scientific(largest));
}

TEST(TangentFrame, DegenerateInputsGiveTheMatrixFrame) {
    const struct {
        const char* what;
        float3 normal;
        bool hasTangent;
        float4 tangent;
    } cases[] = {
        { "zero normal", { 0.0f, 0.0f, 0.0f }, false, {} },
        { "NaN normal", { kNan, 0.0f, 1.0f }, false, {} },
        { "infinite normal", { kInf, 0.0f, 0.0f }, false, {} },
        { "normal whose square overflows", { 3e38f, 3e38f, 0.0f }, false, {} },
        { "denormal normal", { 1e-40f, 0.0f, 0.0f }, false, {} },
        { "tangent whose square overflows", { 0.0f, 0.0f, 1.0f }, true, { 3e30f, 0.0f, 0.0f, 1.0f } },
        { "infinite tangent", { 0.0f, 1.0f, 0.0f }, true, { kInf, 0.0f, 0.0f, -1.0f } },
        { "tangent opposite the normal", { 0.0f, 0.0f, -1.0f }, true, { 0.0f, 0.0f, 1.0f, -1.0f } },
        { "half turn about X", { 0.0f, 0.0f, -1.0f }, true, { 1.0f, 0.0f, 0.0f, 1.0f } },
        { "half turn about Y", { 0.0f, 0.0f, -1.0f }, true, { -1.0f, 0.0f, 0.0f, 1.0f } },
        { "half turn about Z", { 0.0f, 0.0f, 1.0f }, true, { -1.0f, 0.0f, 0.0f, -1.0f } },
    };
    for (const auto& c : cases) {
        const float4* tangent = c.hasTangent ? &c.tangent : nullptr;
        const quatf expected = matrixFrame(c.normal, tangent);
        const quatf actual = packedTangentFrame(c.normal, tangent);
        EXPECT_LE(largestDifference(actual, expected), 1e-6f) << c.what << ": " << actual.x << " "
                << actual.y << " " << actual.z << " " << actual.w << " expected " << expected.x
                << " " << expected.y << " " << expected.z << " " << expected.w;
    }
}

TEST(TangentFrame, PacksForSixteenBitStorage) {
    // w is never zero, and its sign carries the handedness: negative for a positive tangent w.
    const float bias = 1.0f / 32767.0f;
    const float4 right{ 1.0f, 0.0f, 0.0f, 1.0f }, left{ 1.0f, 0.0f, 0.0f, -1.0f };
    for (float3 n : directions()) {
        const quatf r = packedTangentFrame(n, &right);
        const quatf l = packedTangentFrame(n, &left);
        ASSERT_LE(r.w, -bias);
        ASSERT_GE(l.w, bias);
        ASSERT_NEAR(length(r), 1.0f, 1e-5f);
    }
    // The identity frame: +Z normal, +X tangent.
    const quatf identity = packedTangentFrame({ 0.0f, 0.0f, 1.0f }, &left);
    EXPECT_FLOAT_EQ(identity.w, 1.0f);
    EXPECT_FLOAT_EQ(identity.x, 0.0f);
}

TEST(TangentFrame, ArraysGiveTheFramesOfTheirVerticesBitForBit) {
    // Normals of every kind, degenerate ones among them so that some groups of four mix the
    // closed form with the other paths; runs of every length and alignment.
    std::vector<float3> normals;
    for (float scale : { 1.0f, 1e-19f, 3e30f, 1e3f }) {
        for (float3 d : directions()) normals.push_back(d * scale);
    }
    const float3 odd[] = { { 0.0f, 0.0f, 0.0f }, { kNan, 0.0f, 1.0f }, { kInf, 0.0f, 0.0f },
            { 3e38f, 3e38f, 0.0f }, { 1e-40f, 0.0f, 0.0f }, { 0.0f, -1.0f, 0.0f } };
    for (size_t i = 0; i < std::size(odd); ++i) normals.insert(normals.begin() + 37 * i, odd[i]);
    std::vector<float4> tangents;
    for (size_t i = 0; i < normals.size(); ++i) {
        const float w = i % 3 ? 1.0f : -1.0f;
        tangents.push_back({ cross(normals[i], float3{ 0.3f, -0.2f, 0.9f }), w });
    }
    for (const bool withTangents : { false, true }) {
        for (const size_t first : { size_t(0), size_t(1), size_t(3) }) {
            for (const size_t count : { size_t(0), size_t(3), size_t(4), size_t(7),
                         normals.size() - 3 }) {
                const float4* t = withTangents ? tangents.data() + first : nullptr;
                std::vector<quatf> frames(count + 1);
                packTangentFrames(normals.data() + first, t, count, frames.data() + first % 2);
                for (size_t i = 0; i < count; ++i) {
                    const quatf expected =
                            packedTangentFrame(normals[first + i], t ? t + i : nullptr);
                    const quatf actual = frames[first % 2 + i];
                    ASSERT_EQ(std::memcmp(&actual, &expected, sizeof(quatf)), 0)
                            << "vertex " << first + i << " of a run of " << count
                            << (withTangents ? " with" : " without") << " tangents: " << actual.x
                            << " " << actual.y << " " << actual.z << " " << actual.w;
                }
            }
        }
    }
}
