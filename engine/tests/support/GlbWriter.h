// Builds small GLB files in memory for tests that need a model shaped just so.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velkari::test {

// A GLB of `json` (its buffer 0 is the BIN chunk) and `bin`.
inline std::vector<uint8_t> makeGlb(std::string json, std::vector<uint8_t> bin) {
    while (json.size() % 4) json += ' ';
    while (bin.size() % 4) bin.push_back(0);
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t total = 12 + 8 + uint32_t(json.size()) + (bin.empty() ? 0 : 8 + uint32_t(bin.size()));
    u32(0x46546C67);   // "glTF"
    u32(2);
    u32(total);
    u32(uint32_t(json.size()));
    u32(0x4E4F534A);   // JSON
    out.insert(out.end(), json.begin(), json.end());
    if (!bin.empty()) {
        u32(uint32_t(bin.size()));
        u32(0x004E4942);   // BIN
        out.insert(out.end(), bin.begin(), bin.end());
    }
    return out;
}

template<typename T>
void append(std::vector<uint8_t>& bin, const T* values, size_t count) {
    const size_t at = bin.size();
    bin.resize(at + count * sizeof(T));
    std::memcpy(bin.data() + at, values, count * sizeof(T));
}

// A grid of `vertexCount` vertices (positions spread over [0, 1] per axis) drawn as points,
// with one morph target moving every vertex by (0, 2, 0): a big, checkable model.
inline std::vector<uint8_t> makePointCloudGlb(uint32_t vertexCount) {
    std::vector<uint8_t> bin;
    std::vector<float> positions(size_t(vertexCount) * 3);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const float t = vertexCount > 1 ? float(v) / float(vertexCount - 1) : 0.0f;
        positions[v * 3 + 0] = t;
        positions[v * 3 + 1] = 1.0f - t;
        positions[v * 3 + 2] = t * 0.5f;
    }
    append(bin, positions.data(), positions.size());
    std::vector<float> deltas(size_t(vertexCount) * 3, 0.0f);
    for (uint32_t v = 0; v < vertexCount; ++v) deltas[v * 3 + 1] = 2.0f;
    append(bin, deltas.data(), deltas.size());
    const size_t bytes = size_t(vertexCount) * 12;
    const std::string n = std::to_string(vertexCount);
    const std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
        R"("nodes":[{"name":"cloud","mesh":0}],)"
        R"("meshes":[{"name":"cloud","extras":{"targetNames":["lift"]},"primitives":[{"mode":0,)"
        R"("attributes":{"POSITION":0},"targets":[{"POSITION":1}]}]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" + n +
        R"(,"type":"VEC3","min":[0,0,0],"max":[1,1,0.5]},)"
        R"({"bufferView":1,"componentType":5126,"count":)" + n + R"(,"type":"VEC3"}],)"
        R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(bytes) +
        R"(},{"buffer":0,"byteOffset":)" + std::to_string(bytes) + R"(,"byteLength":)" +
        std::to_string(bytes) + R"(}],)"
        R"("buffers":[{"byteLength":)" + std::to_string(bin.size()) + R"(}]})";
    return makeGlb(json, bin);
}

} // namespace velkari::test
