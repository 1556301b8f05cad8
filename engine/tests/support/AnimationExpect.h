// What a model's own data says a pose should be: accessors read byte by byte from the buffers
// (strides, sparse blocks and normalized integers as the glTF rules state them) and keyframes
// evaluated by the reference evaluator. For tests of the animator on the sample models.
#pragma once

#include "support/AnimationReference.h"
#include "support/GltfModels.h"

#include <gltfio/math.h>

#include <math/mat4.h>
#include <math/quat.h>
#include <math/vec3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace animtest {

namespace doc = filament::gltfio::doc;
namespace data = filament::gltfio::data;
using filament::math::float3;
using filament::math::mat4f;
using filament::math::quatf;

// An accessor's elements as floats, straight from the buffer bytes: strides, sparse blocks and
// normalized integers applied the way the glTF rules state them.
inline bool readAccessor(const gltftest::LoadedModel& model, uint32_t index, std::vector<float>& out) {
    const doc::Document& d = model.document;
    const doc::Accessor& a = d.accessors[index];
    const size_t comps = doc::componentCount(a.type);
    const size_t size = doc::componentSize(a.componentType);
    auto decode = [&](const uint8_t* p) -> float {
        switch (a.componentType) {
            case doc::ComponentType::Float: { float f; std::memcpy(&f, p, 4); return f; }
            case doc::ComponentType::Byte: { int8_t v; std::memcpy(&v, p, 1); return a.normalized ? std::max(v / 127.0f, -1.0f) : v; }
            case doc::ComponentType::UnsignedByte: return a.normalized ? *p / 255.0f : *p;
            case doc::ComponentType::Short: { int16_t v; std::memcpy(&v, p, 2); return a.normalized ? std::max(v / 32767.0f, -1.0f) : v; }
            case doc::ComponentType::UnsignedShort: { uint16_t v; std::memcpy(&v, p, 2); return a.normalized ? v / 65535.0f : v; }
            case doc::ComponentType::UnsignedInt: { uint32_t v; std::memcpy(&v, p, 4); return float(v); }
        }
        return 0.0f;
    };
    auto viewBytes = [&](uint32_t view) { return model.buffers.bufferView(view); };

    out.assign(size_t(a.count) * comps, 0.0f);
    if (a.bufferView != doc::kNone) {
        const doc::BufferView& view = d.bufferViews[a.bufferView];
        const data::ByteSpan bytes = viewBytes(uint32_t(a.bufferView));
        const size_t stride = view.byteStride ? view.byteStride : comps * size;
        for (size_t k = 0; k < a.count; ++k) {
            for (size_t c = 0; c < comps; ++c) {
                const size_t at = a.byteOffset + k * stride + c * size;
                if (at + size > bytes.size) return false;
                out[k * comps + c] = decode(bytes.data + at);
            }
        }
    }
    if (a.hasSparse) {
        const data::ByteSpan idx = viewBytes(a.sparse.indicesBufferView);
        const data::ByteSpan val = viewBytes(a.sparse.valuesBufferView);
        const size_t isize = doc::componentSize(a.sparse.indicesComponentType);
        for (size_t s = 0; s < a.sparse.count; ++s) {
            const size_t at = a.sparse.indicesByteOffset + s * isize;
            if (at + isize > idx.size) return false;
            uint32_t i = 0;
            if (isize == 1) i = idx.data[at];
            else if (isize == 2) { uint16_t v; std::memcpy(&v, idx.data + at, 2); i = v; }
            else std::memcpy(&i, idx.data + at, 4);
            if (i >= a.count) return false;
            for (size_t c = 0; c < comps; ++c) {
                const size_t vat = a.sparse.valuesByteOffset + (s * comps + c) * size;
                if (vat + size > val.size) return false;
                out[i * comps + c] = decode(val.data + vat);
            }
        }
    }
    return true;
}

inline Mode modeOf(doc::Interpolation i) {
    return i == doc::Interpolation::Step ? Mode::Step
            : i == doc::Interpolation::Linear ? Mode::Linear : Mode::CubicSpline;
}

struct Rest {
    float3 t{ 0 };
    quatf r{ 1, 0, 0, 0 };
    float3 s{ 1 };
};


// The local transform of every node as the file gives it, split into T, R and S.
inline std::vector<Rest> restPoses(const doc::Document& d) {
    std::vector<Rest> rest(d.nodes.size());
    for (size_t i = 0; i < d.nodes.size(); ++i) {
        const doc::Node& n = d.nodes[i];
        if (n.hasMatrix) {
            filament::gltfio::decomposeMatrix(n.matrix, &rest[i].t, &rest[i].r, &rest[i].s);
        } else {
            rest[i] = { n.translation, n.rotation, n.scale };
        }
    }
    return rest;
}

inline mat4f toMatrix(const Rest& r) {
    return mat4f::translation(r.t) * mat4f(r.r) * mat4f::scaling(r.s);
}

// The keyframe tables of one animation, by sampler.
struct Tables {
    std::vector<std::vector<float>> times, values;
    float lastTime = 0.0f;
};

inline bool readTables(const gltftest::LoadedModel& model, size_t animation, Tables& out) {
    const doc::Animation& a = model.document.animations[animation];
    out.times.resize(a.samplers.size());
    out.values.resize(a.samplers.size());
    for (size_t s = 0; s < a.samplers.size(); ++s) {
        if (!readAccessor(model, a.samplers[s].input, out.times[s]) ||
                !readAccessor(model, a.samplers[s].output, out.values[s])) {
            return false;
        }
        out.lastTime = std::max(out.lastTime, *std::max_element(out.times[s].begin(), out.times[s].end()));
    }
    return true;
}

// Times worth probing: before the start, at the start, inside, at keyframes, the end, past it.
inline std::vector<float> probeTimes(const Tables& tables) {
    const float d = tables.lastTime;
    std::vector<float> probes = { -0.25f, 0.0f, d * 0.37f, d * 0.5f + 0.013f, d * 0.999f, d, d + 0.3f };
    for (const std::vector<float>& times : tables.times) {
        probes.push_back(times.front());
        probes.push_back(times[times.size() / 2]);
    }
    return probes;
}

struct ExpectedPose {
    std::map<uint32_t, Rest> transforms;             // by node: rest with animated parts replaced
                                                     // (a weights-only node keeps its rest)
    std::map<uint32_t, std::vector<double>> weights; // by node
};

// The pose of animation `animation` at `time` (in seconds, already wrapped), from `rest`.
inline ExpectedPose expectedPose(const doc::Document& d, size_t animation, const Tables& tables,
        const std::vector<Rest>& rest, double time) {
    ExpectedPose pose;
    const doc::Animation& a = d.animations[animation];
    for (const doc::AnimationChannel& ch : a.channels) {
        if (ch.node == doc::kNone) continue;
        const uint32_t node = uint32_t(ch.node);
        const doc::AnimationSampler& s = a.samplers[ch.sampler];
        const std::vector<float>& times = tables.times[ch.sampler];
        const std::vector<float>& values = tables.values[ch.sampler];
        const bool cubic = s.interpolation == doc::Interpolation::CubicSpline;
        const size_t comps = values.size() / (times.size() * (cubic ? 3 : 1));
        const std::vector<double> v = sample(modeOf(s.interpolation),
                ch.path == doc::AnimationPath::Rotation, comps, times, values, time);
        if (!pose.transforms.count(node)) pose.transforms[node] = rest[node];
        Rest& r = pose.transforms[node];
        switch (ch.path) {
            case doc::AnimationPath::Translation: r.t = float3(v[0], v[1], v[2]); break;
            case doc::AnimationPath::Scale: r.s = float3(v[0], v[1], v[2]); break;
            case doc::AnimationPath::Rotation: r.r = quatf(v[3], v[0], v[1], v[2]); break;
            case doc::AnimationPath::Weights: pose.weights[node] = v; break;
        }
    }
    return pose;
}

inline float tolerance(float reference) {
    return 1e-3f * std::max(1.0f, std::abs(reference));
}

} // namespace animtest
