// A decoded primitive's box is that of the finite vertices its index list names (every vertex
// without a list), and an index list reaching past the vertices is refused with the first index
// that does.
#include "support/AssetHarness.h"
#include "support/GlbWriter.h"

#include "gltf/assets/AssetBounds.h"
#include "gltf/assets/FFilamentAsset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace filament;
using namespace filament::gltfio;
using math::float3;
using velkari::test::AssetHarness;

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// These are glTF's own numbers for a primitive's `mode`; primitiveGlb writes them into the JSON as
// they stand.
constexpr int kTriangles = 4, kLineLoop = 2, kTriangleFan = 6, kPoints = 0;

// One primitive of `positions` drawn with `indices` (none when `indexed` is false).
std::vector<uint8_t> primitiveGlb(const std::vector<float3>& positions, bool indexed,
        const std::vector<uint32_t>& indices, int mode) {
    std::vector<uint8_t> bin;
    velkari::test::append(bin, positions.data(), positions.size());
    // Taken before the indices go in, this is both the length of buffer view 0 and the offset of
    // view 1. Four positions and six indices give 48 bytes of positions, then 24 of indices, 72 in
    // all.
    const size_t positionBytes = bin.size();
    if (!indices.empty()) velkari::test::append(bin, indices.data(), indices.size());
    // `indexed` decides three pieces that must agree: the primitive's reference to accessor 1,
    // that accessor, and buffer view 1. The POSITION accessor is written without min and max, so
    // the box under test has to come from the vertex data itself.
    const std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
        R"("nodes":[{"mesh":0}],"meshes":[{"primitives":[{"mode":)" + std::to_string(mode) +
        R"(,"attributes":{"POSITION":0})" + (indexed ? R"(,"indices":1)" : "") + R"(}]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" +
        std::to_string(positions.size()) + R"(,"type":"VEC3"})" +
        (indexed ? R"(,{"bufferView":1,"componentType":5125,"count":)" +
                std::to_string(indices.size()) + R"(,"type":"SCALAR"})" : std::string()) +
        R"(],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" +
        std::to_string(positionBytes) + "}" +
        (indexed ? R"(,{"buffer":0,"byteOffset":)" + std::to_string(positionBytes) +
                R"(,"byteLength":)" + std::to_string(indices.size() * 4) + "}" : std::string()) +
        R"(],"buffers":[{"byteLength":)" + std::to_string(bin.size()) + R"(}]})";
    return velkari::test::makeGlb(json, bin);
}

// The extremes of the named finite vertices.
Aabb expectedBox(const std::vector<float3>& positions, const std::vector<bool>& named) {
    // When no vertex is accepted this default box is returned unchanged, and that is what the "no
    // finite vertex" case expects of the loader.
    Aabb box;
    for (size_t v = 0; v < positions.size(); ++v) {
        const float3 p = positions[v];
        // One bad component drops the whole vertex: { 2, inf, 0 } adds neither its 2 nor its 0 to
        // the box. `named` must be as long as `positions`, since it is read without a range check.
        if (!named[v] || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            box.min[c] = std::min(box.min[c], p[c]);
            box.max[c] = std::max(box.max[c], p[c]);
        }
    }
    return box;
}

std::string describe(const Aabb& box) {
    // Six %g values of at most about a dozen characters each fit easily. With six significant
    // digits, two boxes that differ only in their last bits can print alike.
    char text[160];
    std::snprintf(text, sizeof(text), "(%g %g %g) .. (%g %g %g)", double(box.min.x),
            double(box.min.y), double(box.min.z), double(box.max.x), double(box.max.y),
            double(box.max.z));
    return text;
}

// `box` means something only when `loaded` is true; `log` is filled either way and holds what went
// to stderr while creating and loading.
struct Decoded {
    bool loaded = false;
    Aabb box;
    std::string log;
};

Decoded decode(AssetHarness& h, const std::vector<uint8_t>& glb) {
    Decoded out;
    // The capture spans both createAsset and loadResources. There must be no return before
    // GetCapturedStderr below, because gtest allows just one stderr capture at a time and the next
    // decode would start a second.
    testing::internal::CaptureStderr();
    FilamentAsset* asset = h.loader->createAsset(glb.data(), uint32_t(glb.size()));
    if (asset) {
        // Handed to the harness before loading, so an asset whose resources are refused is still
        // on its list.
        h.assets.push_back(asset);
        out.loaded = h.resources->loadResources(asset);
    }
    out.log = testing::internal::GetCapturedStderr();
    // `loaded` can be true only if `asset` was not null, so the downcast needs no check of its
    // own. An asset without a mesh or primitive counts as not loaded, which keeps the index [0]
    // valid.
    if (out.loaded) {
        const FFilamentAsset& stored = *downcast(asset);
        if (stored.mMeshes.empty() || stored.mMeshes[0].primitives.empty()) {
            out.loaded = false;
        } else {
            out.box = stored.mMeshes[0].primitives[0].box;
        }
    }
    return out;
}

// A strip of quads, two triangles each, over vertices 0 .. 2 * quads + 1.
std::vector<uint32_t> quadStrip(uint32_t quads) {
    std::vector<uint32_t> list;
    for (uint32_t q = 0; q < quads; ++q) {
        const uint32_t a = 2 * q;
        // Quad 0 gives 0 1 2, 1 3 2. The highest index of the last quad is a + 3 = 2 * quads + 1,
        // so the list fits stripPositions called with the same count.
        list.insert(list.end(), { a, a + 1, a + 2, a + 1, a + 3, a + 2 });
    }
    return list;
}

std::vector<float3> stripPositions(uint32_t quads) {
    std::vector<float3> positions;
    for (uint32_t v = 0; v < 2 * quads + 2; ++v) {
        // The integer division puts vertices in pairs sharing an x. With 1000 quads the last pair,
        // 2000 and 2001, is alone at x = 250, and the pair before it is at 249.75.
        positions.push_back({ float(v / 2) * 0.25f, float(v % 2), std::sin(float(v)) });
    }
    return positions;
}

// Every entry of `indices` must be below positions.size(), because the test marks named vertices
// with them unchecked. `indices` stays empty when `indexed` is false.
struct BoundsCase {
    const char* what;
    std::vector<float3> positions;
    bool indexed;
    std::vector<uint32_t> indices;
    int mode;
};

std::vector<BoundsCase> boundsCases() {
    std::vector<BoundsCase> cases = {
        { "every vertex named, zeros of both signs on the sides",
          { { -0.0f, 0.0f, 1.0f }, { 0.0f, -0.0f, 2.0f }, { 1.0f, 0.0f, -0.0f },
            { -0.0f, 3.0f, 0.0f } },
          true, { 0, 1, 2, 2, 3, 0 }, kTriangles },
        { "an outlier no index names",
          { { 0.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f }, { 50.0f, -50.0f, 9.0f },
            { 0.0f, 1.0f, 0.5f } },
          true, { 0, 1, 3 }, kTriangles },
        { "the last vertex on a side is not named, an earlier one there is",
          { { 2.0f, 1.0f, 1.0f }, { -1.0f, 1.0f, 1.0f }, { 1.0f, 2.0f, 1.0f },
            { 2.0f, 1.5f, 1.5f } },
          true, { 0, 1, 2 }, kTriangles },
        { "outliers on every side, none named",
          { { -9.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f }, { 9.0f, 0.0f, 0.0f },
            { 1.0f, 1.0f, 1.0f }, { 0.0f, -9.0f, 9.0f }, { 0.0f, 9.0f, -9.0f } },
          true, { 1, 3 }, kPoints },
        { "an outlier no index names, between named vertices",
          { { 0.0f, 0.0f, 0.0f }, { 10.0f, 10.0f, 10.0f }, { 1.0f, 1.0f, 1.0f } },
          true, { 0, 2 }, kPoints },
        { "non-finite vertices, named and not",
          { { kNan, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, { 2.0f, kInf, 0.0f },
            { 0.5f, 0.5f, -kInf }, { 3.0f, 3.0f, 3.0f }, { -4.0f, 4.0f, kNan } },
          true, { 0, 1, 2, 4, 3, 5 }, kTriangles },
        { "no finite vertex", { { kNan, 0.0f, 0.0f }, { kInf, 1.0f, 1.0f } }, true, { 0, 1 },
          kPoints },
        { "no index list: every vertex",
          { { 0.0f, 0.0f, 0.0f }, { 7.0f, -7.0f, 0.0f }, { 1.0f, 1.0f, 1.0f } }, false, {},
          kTriangles },
        { "a fan too short for a triangle: every vertex",
          { { 0.0f, 0.0f, 0.0f }, { 7.0f, -7.0f, 0.0f }, { 1.0f, 1.0f, 1.0f } }, true, { 0, 2 },
          kTriangleFan },
        { "a fan names the vertices of its list",
          { { 0.0f, 0.0f, 0.0f }, { 7.0f, -7.0f, 0.0f }, { 1.0f, 1.0f, 1.0f },
            { 1.0f, 0.0f, 0.25f } },
          true, { 0, 2, 3 }, kTriangleFan },
        { "a loop names the vertices of its list",
          { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, { 7.0f, -7.0f, 0.0f } }, true, { 1, 0 },
          kLineLoop },
    };
    // Lists long enough for the passes that take indices in groups and blocks: the vertex at
    // the largest x named only at the list's very end, only in a later block, or not at all.
    const uint32_t quads = 1000;
    const std::vector<float3> strip = stripPositions(quads);
    const uint32_t last = 2 * quads + 1;
    // 999 quads make 5994 indices, the highest being 1999, so the far side at x = 250 is missing
    // until the next two lines add it at positions 5994 and 5995. Points are drawn here because
    // 5996 indices do not divide into whole triangles.
    std::vector<uint32_t> list = quadStrip(quads - 1);   // all but the last two vertices
    list.push_back(last);
    list.push_back(last - 1);
    cases.push_back({ "a long list naming the far side at its end", strip, true, list, kPoints });
    list = quadStrip(quads - 1);
    // The same two vertices now sit at positions 2100 and 2101, with thousands of indices after
    // them that do not name that side again.
    list.insert(list.begin() + 2100, { last, last - 1 });
    cases.push_back({ "a long list naming the far side in a later block", strip, true, list,
                      kPoints });
    // Expected to end at x = 249.75; a box taken over all vertices would reach 250 and fail.
    cases.push_back({ "a long list without the far side", strip, true, quadStrip(quads - 1),
                      kPoints });
    // Every side named early: the rest of the list takes the range check alone.
    list.clear();
    // The list starts with 0 .. 2001 in order, so all sides are settled within the first 2002 of
    // its 8002 indices.
    for (uint32_t v = 0; v <= last; ++v) list.push_back(v);
    const std::vector<uint32_t> quadList = quadStrip(quads);
    list.insert(list.end(), quadList.begin(), quadList.end());
    cases.push_back({ "a long list naming every side early", strip, true, list, kPoints });
    return cases;
}

} // namespace

TEST(GltfPrimitiveBounds, TheBoxOfTheNamedVerticesBitForBit) {
    AssetHarness h;
    for (const BoundsCase& c : boundsCases()) {
        SCOPED_TRACE(c.what);
        // Without an index list every vertex starts out named; with one, none does until the loop
        // below marks it.
        std::vector<bool> named(c.positions.size(), !c.indexed);
        for (uint32_t i : c.indices) named[i] = true;
        // Two indices make no fan triangle, and the expected box is then that of all vertices. For
        // the list { 0, 2 } it includes vertex 1 at (7, -7, 0), which the list leaves out.
        if (c.mode == kTriangleFan && c.indices.size() < 3) named.assign(named.size(), true);
        const Aabb want = expectedBox(c.positions, named);
        const Decoded got = decode(h, primitiveGlb(c.positions, c.indexed, c.indices, c.mode));
        // Fatal, so that the box of a failed load is not compared; the captured log gives the
        // loader's reason.
        ASSERT_TRUE(got.loaded) << got.log;
        for (int side = 0; side < 3; ++side) {
            EXPECT_EQ(got.box.min[side], want.min[side]) << describe(got.box) << " expected "
                    << describe(want);
            EXPECT_EQ(got.box.max[side], want.max[side]) << describe(got.box) << " expected "
                    << describe(want);
        }
    }
}

TEST(GltfPrimitiveBounds, AnIndexPastTheVerticesIsRefusedWithTheFirstOne) {
    const uint32_t quads = 1000;
    const std::vector<float3> strip = stripPositions(quads);
    const uint32_t vertices = uint32_t(strip.size());
    // Every vertex first, so that the checks for the sides end early and the rest of the list
    // takes the range check alone; then the quads.
    std::vector<uint32_t> base;
    for (uint32_t v = 0; v < vertices; ++v) base.push_back(v);
    const std::vector<uint32_t> quadList = quadStrip(quads);
    base.insert(base.end(), quadList.begin(), quadList.end());
    // Used as "no second bad index"; it is the largest size_t, so it cannot be a position in the
    // list.
    constexpr size_t kNone = size_t(-1);
    // 2002 single vertices plus 6000 quad indices make 8002, so count - 1 is position 8001.
    const size_t count = base.size();
    const struct {
        const char* what;
        size_t at;
        uint32_t index;
        // Lies after `at`, so the message must still name `at`.
        size_t later;   // a second index out of range, or kNone
    } cases[] = {
        { "one past the last vertex, early", 5, vertices, 6 },
        { "in a later block", 4100, vertices + 7, count - 1 },
        { "the first of two in a group of four", 2050, vertices, 2051 },
        { "among the last few", count - 1, vertices, kNone },
        { "the largest index there is, early", 17, std::numeric_limits<uint32_t>::max(), kNone },
        { "the largest index there is, later", 4097, std::numeric_limits<uint32_t>::max(),
          kNone },
        { "with the sign bit set", 2049, 0x80000000u, kNone },
    };
    AssetHarness h;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> list = base;
        // Overwrites rather than inserts, so the other indices keep their positions and the list
        // its length.
        list[c.at] = c.index;
        // The second bad index is 2102, larger than the first in each case that has one. Reporting
        // the last or the largest bad index instead of the first would therefore give a different
        // message.
        if (c.later != kNone) list[c.later] = vertices + 100;
        const Decoded got = decode(h, primitiveGlb(strip, true, list, kTriangles));
        EXPECT_FALSE(got.loaded);
        // The whole of stderr is compared, line end included, so any further output during the
        // load fails the test too.
        EXPECT_EQ(got.log, "Unable to load resources: mesh 0 primitive 0: index " +
                std::to_string(c.index) + " at position " + std::to_string(c.at) +
                " is out of range (" + std::to_string(vertices) + " vertices)\n");
    }
}

// extremesOf gives a box and the vertices that hold its sides. The property tested is that any
// subset containing those vertices has exactly the same box, which is what lets a caller stop
// looking for sides once they have all been named.
TEST(GltfPrimitiveBounds, ExtremesAreTheBoxOfEverySetHoldingTheirVertices) {
    // Few distinct values, zeros of both signs and non-finite ones: many ties on every side,
    // and sides at zero, whose sign is that of the last vertex there.
    const std::vector<float> wide = { -0.0f, 0.0f, 1.0f, -1.0f, 2.0f, kNan, kInf, -0.0f, 0.0f };
    // The finite values here are zeros and 1, so the lower sides tend to fall on zeros of either
    // sign; the next list does the same for the upper sides.
    const std::vector<float> lowZeros = { -0.0f, 0.0f, 1.0f, kNan };
    const std::vector<float> highZeros = { -0.0f, 0.0f, -1.0f, kNan };
    // The fixed seed makes the draws repeat from run to run.
    std::mt19937 random(11);
    std::bernoulli_distribution coin(0.5);
    for (const uint32_t count : { 0u, 1u, 5u, 64u, 1001u })
    for (const std::vector<float>* values : { &wide, &lowZeros, &highZeros })
    for (const bool tiesOnX : { false, true }) {
        // Ties on x alone: y and z then have a vertex of their own on each side, so that the
        // vertices holding x's sides are not held for another side.
        SCOPED_TRACE(std::to_string(count) + (tiesOnX ? " vertices, ties on x" : " vertices"));
        std::uniform_int_distribution<size_t> pick(0, values->size() - 1);
        std::vector<float3> positions(count);
        for (uint32_t v = 0; v < count; ++v) {
            const float x = (*values)[pick(random)];
            positions[v] = tiesOnX ? float3{ x, std::sin(float(v)), std::cos(float(v) * 0.7f) }
                    : float3{ x, (*values)[pick(random)], (*values)[pick(random)] };
        }
        const Extremes extremes = extremesOf(positions.data(), count);
        // A null `used` takes in every vertex.
        const Aabb all = boundsOf(positions.data(), count, nullptr);
        // Compared as bytes because == would accept -0 for 0, and the sign of a zero side is part
        // of what is tested.
        EXPECT_EQ(std::memcmp(&extremes.box, &all, sizeof(Aabb)), 0) << describe(extremes.box)
                << " for all, expected " << describe(all);
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<uint8_t> used(count);
            for (uint8_t& u : used) u = coin(random);
            // Done after the random draw, so that the draw cannot clear a vertex that holds a
            // side. A side without a vertex, as when the count is 0, has kNoVertex and is skipped;
            // at() throws if any other value is past the end.
            for (uint32_t v : extremes.vertex) {
                if (v != kNoVertex) used.at(v) = 1;
            }
            const Aabb some = boundsOf(positions.data(), count, used.data());
            ASSERT_EQ(std::memcmp(&extremes.box, &some, sizeof(Aabb)), 0)
                    << describe(extremes.box) << " for a set, expected " << describe(some);
        }
    }
}
