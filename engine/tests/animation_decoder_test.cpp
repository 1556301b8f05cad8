// Decoding a document's animations into clips, on small documents made here.
#include "gltf/animation/AnimationDecoder.h"

#include "gltf/data/AccessorReader.h"
#include "gltf/data/BufferSet.h"
#include "gltf/document/Document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace filament::gltfio;

// Standard padded base64, so the buffer can travel inside the JSON as a data URI. Each group of up
// to three bytes is packed into the top of a 24-bit value and cut into four 6-bit indices. An
// empty input gives an empty string.
std::string base64(const std::vector<uint8_t>& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        // Bytes past the end stay zero in v, and the matching output characters become '='. The
        // single byte 0xFF gives v = 0xFF0000, indices 63 and 48, and so "/w==".
        if (i + 1 < bytes.size()) v |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= bytes[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[v & 63] : '=';
    }
    return out;
}

// One node with a mesh of two morph targets, and one animation whose samplers read `times`
// and the given outputs (all floats, one buffer).
struct Fixture {
    // Both samplers use this one list as their input, so translations and weights must each have
    // enough entries for times.size() keyframes.
    std::vector<float> times;
    // Three floats make one element. With CUBICSPLINE each keyframe needs three elements
    // (in-tangent, value, out-tangent), so nine floats.
    std::vector<float> translations;    // VEC3 per keyframe
    // The accessor counts single floats, not keyframes: three linear keyframes with two targets
    // give a count of 6. With CUBICSPLINE a keyframe takes six floats.
    std::vector<float> weights;         // SCALAR, two per keyframe
    // Copied unchanged into the JSON of both samplers, so a test can't give them different modes.
    const char* interpolation = "LINEAR";
    // Adds a third channel that reuses sampler 0 but whose target names no node.
    bool extraChannelWithoutNode = false;

    // Builds the whole document as text. The binary buffer is filled first, because the JSON needs
    // its final size, the offset of each part and its base64 form.
    std::string json() const {
        std::vector<uint8_t> bytes;
        // Adds the floats' raw bytes at the end of the buffer. The old size is taken before the
        // resize, and data() is called after it, because growing may move the storage.
        auto append = [&](const std::vector<float>& v) {
            const size_t at = bytes.size();
            bytes.resize(at + v.size() * 4);
            std::memcpy(bytes.data() + at, v.data(), v.size() * 4);
        };
        // A triangle for the mesh's positions and two targets' deltas.
        const std::vector<float> triangle = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
        append(triangle);
        append(triangle);
        append(triangle);
        // Each offset is noted just before its part is appended. The three triangles take 3 * 36 =
        // 108 bytes, so times start at 108; with three keyframes, translations start at 120 and,
        // for linear data, weights at 156. Every part is made of 4-byte floats, so the offsets
        // stay multiples of four.
        const size_t timesAt = bytes.size();
        append(times);
        const size_t tAt = bytes.size();
        append(translations);
        const size_t wAt = bytes.size();
        append(weights);
        auto view = [](size_t offset, size_t length) {
            return "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" +
                    std::to_string(length) + "}";
        };
        // The order here fixes the indices the tests check: channel 0 is translation from sampler
        // 0, channel 1 is weights from sampler 1. The optional channel comes last so that it
        // doesn't shift them.
        const std::string channels = std::string("[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}},"
                "{\"sampler\":1,\"target\":{\"node\":0,\"path\":\"weights\"}}") +
                (extraChannelWithoutNode ? ",{\"sampler\":0,\"target\":{\"path\":\"translation\"}}" : "") + "]";
        // The leading std::string makes each following + a string append; two bare literals can't
        // be added. Accessors 0 to 5 use the buffer view with the same index, so a new view or
        // accessor must keep both lists and the samplers' input and output numbers in step.
        return std::string("{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],") +
            "\"nodes\":[{\"mesh\":0}]," +
            "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"targets\":[{\"POSITION\":1},{\"POSITION\":2}]}]}]," +
            "\"buffers\":[{\"byteLength\":" + std::to_string(bytes.size()) +
                ",\"uri\":\"data:application/octet-stream;base64," + base64(bytes) + "\"}]," +
            "\"bufferViews\":[" + view(0, 36) + "," + view(36, 36) + "," + view(72, 36) + "," +
                view(timesAt, times.size() * 4) + "," + view(tAt, translations.size() * 4) + "," +
                view(wAt, weights.size() * 4) + "]," +
            "\"accessors\":[" +
                "{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]}," +
                "{\"bufferView\":1,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}," +
                "{\"bufferView\":2,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}," +
                "{\"bufferView\":3,\"componentType\":5126,\"count\":" + std::to_string(times.size()) + ",\"type\":\"SCALAR\"}," +
                "{\"bufferView\":4,\"componentType\":5126,\"count\":" + std::to_string(translations.size() / 3) + ",\"type\":\"VEC3\"}," +
                "{\"bufferView\":5,\"componentType\":5126,\"count\":" + std::to_string(weights.size()) + ",\"type\":\"SCALAR\"}]," +
            "\"animations\":[{\"name\":\"clip\",\"samplers\":[" +
                "{\"input\":3,\"output\":4,\"interpolation\":\"" + interpolation + "\"}," +
                "{\"input\":3,\"output\":5,\"interpolation\":\"" + interpolation + "\"}]," +
                "\"channels\":" + channels + "}]}";
    }
};

// Takes the fixture through parsing, buffer resolving and decoding, in that order since each step
// uses the result of the one before. The document, buffers and text end with this call, so what is
// left in out must not point into them.
bool decode(const Fixture& f, AnimationData& out, std::string& error) {
    const std::string text = f.json();
    doc::Document document;
    if (!doc::parseDocument(reinterpret_cast<const uint8_t*>(text.data()), text.size(), document, error)) {
        // A broken fixture also returns false, which a refusal test would take for the expected
        // result. ADD_FAILURE makes the test fail anyway, so only a false from decodeAnimations
        // counts as a refusal.
        ADD_FAILURE() << "fixture does not parse: " << error;
        return false;
    }
    data::BufferSet buffers;
    if (!buffers.resolve(document, reinterpret_cast<const uint8_t*>(text.data()), text.size(), {}, error)) {
        ADD_FAILURE() << "fixture buffers: " << error;
        return false;
    }
    const data::AccessorReader reader(document, buffers);
    return decodeAnimations(document, reader, out, error);
}

TEST(AnimationDecoder, ClipsCarryTheFilesTablesAndTheLargestTimeAsDuration) {
    Fixture f;
    // Starts above zero, so the duration check tells the largest time, 2.25, from the span between
    // first and last, 1.75.
    f.times = { 0.5f, 1.0f, 2.25f };
    f.translations = { 0, 0, 0, 1, 2, 3, 4, 5, 6 };
    f.weights = { 0, 1, 0.5f, 0.5f, 1, 0 };
    f.extraChannelWithoutNode = true;
    AnimationData data;
    std::string error;
    // ASSERT rather than EXPECT, since the lines below index into the clips and must not run on an
    // empty result.
    ASSERT_TRUE(decode(f, data, error)) << error;
    ASSERT_EQ(data.clips.size(), 1u);
    const AnimationClip& clip = data.clips[0];
    EXPECT_EQ(clip.name, "clip");
    EXPECT_FLOAT_EQ(clip.duration, 2.25f);
    ASSERT_EQ(clip.samplers.size(), 2u);
    EXPECT_EQ(clip.samplers[0].components, 3u);
    // The weights accessor is SCALAR, yet a keyframe holds one weight per morph target: 6 floats
    // over 3 keyframes make 2 components.
    EXPECT_EQ(clip.samplers[1].components, 2u);
    // Exact comparison is right here, because the floats pass through the buffer as raw bytes with
    // no rounding or text conversion.
    EXPECT_EQ(clip.samplers[0].times, f.times);
    EXPECT_EQ(clip.samplers[0].values, f.translations);
    EXPECT_EQ(clip.samplers[1].values, f.weights);
    EXPECT_EQ(clip.samplers[0].interpolation, Interpolation::Linear);
    // The channel without a target node is dropped.
    ASSERT_EQ(clip.channels.size(), 2u);
    EXPECT_EQ(clip.channels[0].path, ChannelPath::Translation);
    EXPECT_EQ(clip.channels[1].path, ChannelPath::Weights);
    EXPECT_EQ(clip.channels[1].sampler, 1u);
    EXPECT_EQ(clip.channels[1].node, 0u);
}

TEST(AnimationDecoder, CubicSplineKeepsTheTangentTriplets) {
    Fixture f;
    f.interpolation = "CUBICSPLINE";
    f.times = { 0.0f, 1.0f };
    // Two keyframes, three elements each, three floats per element: 18 floats, which the fixture
    // declares as 6 VEC3 elements.
    f.translations.assign(2 * 3 * 3, 0.25f);
    f.weights.assign(2 * 3 * 2, 0.5f);
    AnimationData data;
    std::string error;
    ASSERT_TRUE(decode(f, data, error)) << error;
    EXPECT_EQ(data.clips[0].samplers[0].interpolation, Interpolation::CubicSpline);
    EXPECT_EQ(data.clips[0].samplers[0].components, 3u);
    // The tangents must not be counted as components: 12 floats over 2 keyframes are 6 per
    // keyframe, and a third of that is 2.
    EXPECT_EQ(data.clips[0].samplers[1].components, 2u);
    EXPECT_EQ(data.clips[0].samplers[1].values.size(), 12u);
}

TEST(AnimationDecoder, RefusesUnusableKeyframeTimes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each list breaks the rule in its own way. The first steps back from 2 to 1. NaN compares
    // false with everything, so a plain "less than the previous" test would let it through. The
    // infinity does increase, so only a finiteness check catches it.
    for (const std::vector<float>& times : { std::vector<float>{ 0, 2, 1 }, std::vector<float>{ 0, nan, 1 },
                                             std::vector<float>{ 0, 1, inf } }) {
        Fixture f;
        f.times = times;
        // Nine and six floats fit three linear keyframes, which leaves the times as the only
        // reason to refuse.
        f.translations.assign(9, 0.0f);
        f.weights.assign(6, 0.0f);
        AnimationData data;
        std::string error;
        EXPECT_FALSE(decode(f, data, error));
        // Both samplers share the bad times, and the error names the first one. Matching the full
        // text also shows that decoding failed for this reason and not another.
        EXPECT_EQ(error, "animation 0, sampler 0: keyframe times must be finite and increasing");
    }
}

TEST(AnimationDecoder, RefusesNonFiniteOutputValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        const char* interpolation;
        std::vector<float> translations;
        std::vector<float> weights;
        const char* error;
    };
    const std::vector<float> cubicTranslations(2 * 3 * 3, 0.0f);
    std::vector<float> nanTangent = cubicTranslations;
    nanTangent[2] = nan;   // the first keyframe's in-tangent, never the value itself
    // The bad value sits in only one of the two outputs, so the sampler number in the message
    // shows which output was checked. The cases cover NaN and both infinities, and all three
    // interpolation modes.
    const Case cases[] = {
            { "NaN translation", "LINEAR", { 0, 0, 0, 1, nan, 3 }, { 0, 1, 1, 0 },
              "animation 0, sampler 0: output values must be finite" },
            { "infinite translation", "STEP", { inf, 0, 0, 1, 2, 3 }, { 0, 1, 1, 0 },
              "animation 0, sampler 0: output values must be finite" },
            { "negative infinite weight", "LINEAR", { 0, 0, 0, 1, 2, 3 }, { 0, 1, -inf, 0 },
              "animation 0, sampler 1: output values must be finite" },
            { "NaN weight", "LINEAR", { 0, 0, 0, 1, 2, 3 }, { nan, 1, 1, 0 },
              "animation 0, sampler 1: output values must be finite" },
            { "NaN tangent", "CUBICSPLINE", nanTangent, std::vector<float>(12, 0.0f),
              "animation 0, sampler 0: output values must be finite" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.interpolation = c.interpolation;
        f.times = { 0, 1 };
        f.translations = c.translations;
        f.weights = c.weights;
        AnimationData data;
        std::string error;
        EXPECT_FALSE(decode(f, data, error));
        EXPECT_EQ(error, c.error);
    }
    // The largest finite values are values like any other.
    Fixture f;
    f.times = { 0, 1 };
    // These two differ by more than a float can hold, so a check that subtracted neighbouring
    // values would see infinity. Each value has to be tested by itself.
    f.translations = { std::numeric_limits<float>::max(), 0, 0, std::numeric_limits<float>::lowest(), 0, 0 };
    f.weights = { 0, 1, 1, 0 };
    AnimationData data;
    std::string error;
    EXPECT_TRUE(decode(f, data, error)) << error;
}

// Times may stay equal but not go down, although the refusal message says "increasing". A strict
// comparison would reject the second 1 here.
TEST(AnimationDecoder, RepeatedTimesAreAccepted) {
    Fixture f;
    f.times = { 0, 1, 1 };
    f.translations.assign(9, 0.0f);
    f.weights.assign(6, 0.0f);
    AnimationData data;
    std::string error;
    EXPECT_TRUE(decode(f, data, error)) << error;
}

} // namespace
