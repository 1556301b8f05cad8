#include "gltf/assets/MeshDecoder.h"
#include "gltf/assets/AssetBounds.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/VertexBuffer.h>
#include <backend/BufferDescriptor.h>
#include <backend/DriverEnums.h>

#include <math/mat3.h>
#include <math/quat.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cmath>
#include <cstring>

namespace filament::gltfio {

using namespace math;
using backend::BufferDescriptor;
using backend::ElementType;
using backend::PrimitiveType;

namespace {

// What the decoder makes, zeros of accessors without a buffer view included, is bounded by the
// load budget validation checked.
bool checkAccessor(const doc::Document& d, uint32_t accessor, uint32_t expectedCount,
        const char* what, std::string& error) {
    const doc::Accessor& a = d.accessors[accessor];
    if (expectedCount && a.count != expectedCount) {
        error = std::string(what) + " accessor " + std::to_string(accessor) + " has " +
                std::to_string(a.count) + " elements, the primitive has " +
                std::to_string(expectedCount) + " vertices";
        return false;
    }
    return true;
}

template<typename V>
bool readVectors(const doc::Document& d, const data::AccessorReader& reader, int32_t accessor,
        uint32_t vertexCount, const char* what, std::vector<V>& out, std::string& error) {
    constexpr size_t N = sizeof(V) / sizeof(float);
    if (!checkAccessor(d, uint32_t(accessor), vertexCount, what, error)) return false;
    std::vector<float> floats;
    if (!reader.readFloats(uint32_t(accessor), floats, error)) return false;
    const uint32_t components = doc::componentCount(d.accessors[accessor].type);
    if (components < 1 || components > N) {
        error = std::string(what) + " accessor " + std::to_string(accessor) + " has " +
                std::to_string(components) + " components";
        return false;
    }
    const size_t count = d.accessors[accessor].count;
    if (floats.size() < count * components) {
        error = std::string(what) + " accessor " + std::to_string(accessor) + " is short";
        return false;
    }
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        V v{};
        if constexpr (N == 4) v[3] = 1.0f;   // colours given as VEC3 are opaque
        for (uint32_t c = 0; c < components; ++c) v[c] = floats[i * components + c];
        out[i] = v;
    }
    return true;
}

// The buffers own the arrays; each descriptor frees its own when the buffer goes.
template<typename T>
BufferDescriptor ownedDescriptor(std::vector<T>&& data, const T** view = nullptr) {
    auto* heap = new std::vector<T>(std::move(data));
    if (view) *view = heap->data();
    return BufferDescriptor(heap->data(), heap->size() * sizeof(T),
            [](void*, size_t, void* user) { delete static_cast<std::vector<T>*>(user); }, heap);
}

// A tangent frame as the engine's vertex format wants it: the rotation taking +Z to the normal.
quatf tangentFrame(float3 n, const float4* tangent) noexcept {
    if (!(dot(n, n) > 0.0f) || !std::isfinite(n.x + n.y + n.z)) n = { 0.0f, 0.0f, 1.0f };
    n = normalize(n);
    float3 t;
    float handedness = 1.0f;
    if (tangent && std::isfinite(tangent->x + tangent->y + tangent->z)) {
        t = tangent->xyz - n * dot(n, tangent->xyz);
        handedness = tangent->w < 0.0f ? -1.0f : 1.0f;
    }
    if (!tangent || !(dot(t, t) > 1e-12f)) {
        t = std::abs(n.x) < 0.9f ? cross(n, float3{ 1, 0, 0 }) : cross(n, float3{ 0, 1, 0 });
    }
    t = normalize(t);
    const float3 b = cross(n, t) * handedness;
    return mat3f::packTangentFrame(mat3f{ t, b, n }, sizeof(int16_t));
}

bool buildIndices(const doc::Primitive& src, uint32_t vertexCount, std::vector<uint32_t>& in,
        std::vector<uint32_t>& out, PrimitiveType& type, std::string& error) {
    if (src.indices == doc::kNone) {
        in.resize(vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i) in[i] = i;
    }
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] >= vertexCount) {
            error = "index " + std::to_string(in[i]) + " at position " + std::to_string(i) +
                    " is out of range (" + std::to_string(vertexCount) + " vertices)";
            return false;
        }
    }
    switch (src.mode) {
        case doc::PrimitiveMode::Points: type = PrimitiveType::POINTS; break;
        case doc::PrimitiveMode::Lines: type = PrimitiveType::LINES; break;
        case doc::PrimitiveMode::LineStrip: type = PrimitiveType::LINE_STRIP; break;
        case doc::PrimitiveMode::Triangles: type = PrimitiveType::TRIANGLES; break;
        case doc::PrimitiveMode::TriangleStrip: type = PrimitiveType::TRIANGLE_STRIP; break;
        case doc::PrimitiveMode::LineLoop:
            // The engine has no loops: a strip that returns to its first vertex.
            type = PrimitiveType::LINE_STRIP;
            if (!in.empty()) in.push_back(in.front());
            break;
        case doc::PrimitiveMode::TriangleFan: {
            // Nor fans: the same triangles as a list.
            type = PrimitiveType::TRIANGLES;
            std::vector<uint32_t> list;
            if (in.size() >= 3) {
                list.reserve((in.size() - 2) * 3);
                for (size_t i = 1; i + 1 < in.size(); ++i) {
                    list.push_back(in[0]);
                    list.push_back(in[i]);
                    list.push_back(in[i + 1]);
                }
            }
            in.swap(list);
            break;
        }
    }
    out.swap(in);
    return true;
}

} // namespace

bool decodePrimitive(Engine& engine, const doc::Document& d, const doc::Primitive& src,
        const data::AccessorReader& reader, const DecodeOptions& options, LoadedPrimitive& out,
        std::string& error) {
    out.material = src.material;
    const int32_t position = src.find(doc::Semantic::Position);
    if (position == doc::kNone) {
        error = "primitive has no POSITION attribute";
        return false;
    }
    std::vector<float3> positions;
    if (!readVectors(d, reader, position, 0, "POSITION", positions, error)) return false;
    const uint32_t vertexCount = uint32_t(positions.size());

    std::vector<float3> normals;
    std::vector<float4> tangents, colors, weights;
    std::vector<float2> uv0, uv1;
    std::vector<ushort4> joints;
    const int32_t normal = src.find(doc::Semantic::Normal);
    const int32_t tangent = src.find(doc::Semantic::Tangent);
    const int32_t texcoord0 = src.find(doc::Semantic::TexCoord, 0);
    const int32_t texcoord1 = src.find(doc::Semantic::TexCoord, 1);
    const int32_t color = src.find(doc::Semantic::Color, 0);
    const int32_t joint = src.find(doc::Semantic::Joints, 0);
    const int32_t weight = src.find(doc::Semantic::Weights, 0);
    if (normal != doc::kNone &&
            !readVectors(d, reader, normal, vertexCount, "NORMAL", normals, error)) return false;
    if (tangent != doc::kNone &&
            !readVectors(d, reader, tangent, vertexCount, "TANGENT", tangents, error)) return false;
    if (texcoord0 != doc::kNone &&
            !readVectors(d, reader, texcoord0, vertexCount, "TEXCOORD_0", uv0, error)) return false;
    if (texcoord1 != doc::kNone &&
            !readVectors(d, reader, texcoord1, vertexCount, "TEXCOORD_1", uv1, error)) return false;
    if (color != doc::kNone &&
            !readVectors(d, reader, color, vertexCount, "COLOR_0", colors, error)) return false;

    if (joint != doc::kNone && weight != doc::kNone) {
        if (!checkAccessor(d, uint32_t(joint), vertexCount, "JOINTS_0", error)) return false;
        std::vector<uint32_t> raw;
        if (!reader.readUints(uint32_t(joint), raw, error)) return false;
        const uint32_t components = doc::componentCount(d.accessors[joint].type);
        if (components != 4 || raw.size() < size_t(vertexCount) * 4) {
            error = "JOINTS_0 accessor " + std::to_string(joint) + " is not VEC4";
            return false;
        }
        joints.resize(vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v) {
            for (int k = 0; k < 4; ++k) {
                const uint32_t j = raw[v * 4 + k];
                if (j > 0xFFFF) {
                    error = "joint index " + std::to_string(j) + " does not fit 16 bits";
                    return false;
                }
                joints[v][k] = uint16_t(j);
            }
        }
        if (!readVectors(d, reader, weight, vertexCount, "WEIGHTS_0", weights, error)) {
            return false;
        }
        if (options.normalizeSkinningWeights) {
            for (float4& w : weights) {
                const float sum = w.x + w.y + w.z + w.w;
                if (sum > 0.0f && std::isfinite(sum)) w /= sum;
            }
        }
    }

    std::vector<uint32_t> indices;
    if (src.indices != doc::kNone) {
        if (!checkAccessor(d, uint32_t(src.indices), 0, "indices", error)) return false;
        if (!reader.readIndices(uint32_t(src.indices), indices, error)) return false;
    }
    PrimitiveType type = PrimitiveType::TRIANGLES;
    std::vector<uint32_t> finalIndices;
    if (!buildIndices(src, vertexCount, indices, finalIndices, type, error)) return false;

    const size_t targetCount = std::min(src.targets.size(), kMaxMorphTargets);
    out.morphDeltas.resize(targetCount);
    for (size_t t = 0; t < targetCount; ++t) {
        const int32_t delta = src.targets[t].attributes.empty() ? doc::kNone : [&] {
            for (const doc::Attribute& a : src.targets[t].attributes) {
                if (a.semantic == doc::Semantic::Position) return int32_t(a.accessor);
            }
            return doc::kNone;
        }();
        if (delta != doc::kNone && !readVectors(d, reader, delta, vertexCount, "morph POSITION",
                out.morphDeltas[t], error)) {
            return false;
        }
    }

    out.box = boundsOf(positions.data(), positions.size(), finalIndices.data(),
            finalIndices.size());
    widenByMorphTargets(out.box, out.morphDeltas);
    out.vertexCount = vertexCount;
    out.primitiveType = uint8_t(type);
    out.indexCount = finalIndices.size();

    std::vector<quatf> frames;
    if (!normals.empty()) {
        frames.resize(vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v) {
            frames[v] = tangentFrame(normals[v], tangents.empty() ? nullptr : &tangents[v]);
        }
    }

    // One buffer per attribute, tightly packed.
    VertexBuffer::Builder builder;
    builder.vertexCount(vertexCount);
    uint8_t slot = 0;
    builder.attribute(VertexAttribute::POSITION, slot++, ElementType::FLOAT3);
    const uint8_t framesSlot = frames.empty() ? 0xFF : slot++;
    const uint8_t uv0Slot = uv0.empty() ? 0xFF : slot++;
    const uint8_t uv1Slot = uv1.empty() ? 0xFF : slot++;
    const uint8_t colorSlot = colors.empty() ? 0xFF : slot++;
    const uint8_t jointSlot = joints.empty() ? 0xFF : slot++;
    const uint8_t weightSlot = joints.empty() ? 0xFF : slot++;
    if (framesSlot != 0xFF) builder.attribute(VertexAttribute::TANGENTS, framesSlot, ElementType::FLOAT4);
    if (uv0Slot != 0xFF) builder.attribute(VertexAttribute::UV0, uv0Slot, ElementType::FLOAT2);
    if (uv1Slot != 0xFF) builder.attribute(VertexAttribute::UV1, uv1Slot, ElementType::FLOAT2);
    if (colorSlot != 0xFF) builder.attribute(VertexAttribute::COLOR, colorSlot, ElementType::FLOAT4);
    if (jointSlot != 0xFF) {
        builder.attribute(VertexAttribute::BONE_INDICES, jointSlot, ElementType::USHORT4);
        builder.attribute(VertexAttribute::BONE_WEIGHTS, weightSlot, ElementType::FLOAT4);
    }
    builder.bufferCount(slot);
    VertexBuffer* vb = builder.build(engine);
    if (!vb) {
        error = "the vertex buffer could not be built";
        return false;
    }
    out.vertexBuffer = vb;
    vb->setBufferAt(engine, 0, ownedDescriptor(std::move(positions), &out.positions));
    if (framesSlot != 0xFF) vb->setBufferAt(engine, framesSlot, ownedDescriptor(std::move(frames)));
    if (uv0Slot != 0xFF) vb->setBufferAt(engine, uv0Slot, ownedDescriptor(std::move(uv0)));
    if (uv1Slot != 0xFF) vb->setBufferAt(engine, uv1Slot, ownedDescriptor(std::move(uv1)));
    if (colorSlot != 0xFF) vb->setBufferAt(engine, colorSlot, ownedDescriptor(std::move(colors)));
    if (jointSlot != 0xFF) {
        vb->setBufferAt(engine, jointSlot, ownedDescriptor(std::move(joints), &out.joints));
        vb->setBufferAt(engine, weightSlot, ownedDescriptor(std::move(weights), &out.weights));
    }

    IndexBuffer* ib = IndexBuffer::Builder()
            .indexCount(uint32_t(finalIndices.size()))
            .bufferType(IndexBuffer::IndexType::UINT)
            .build(engine);
    if (!ib) {
        error = "the index buffer could not be built";
        return false;
    }
    out.indexBuffer = ib;
    ib->setBuffer(engine, ownedDescriptor(std::move(finalIndices), &out.indices));
    return true;
}

bool jointsFitSkin(const LoadedMesh& mesh, int32_t meshIndex, int32_t skinIndex,
        size_t jointCount, std::string& error) {
    for (size_t p = 0; p < mesh.primitives.size(); ++p) {
        const LoadedPrimitive& prim = mesh.primitives[p];
        if (!prim.joints) continue;
        for (uint32_t v = 0; v < prim.vertexCount; ++v) {
            for (int k = 0; k < 4; ++k) {
                if (prim.joints[v][k] < jointCount) continue;
                error = "mesh " + std::to_string(meshIndex) + " primitive " + std::to_string(p) +
                        ": joint " + std::to_string(prim.joints[v][k]) + " of vertex " +
                        std::to_string(v) + " is past the " + std::to_string(jointCount) +
                        " joints of skin " + std::to_string(skinIndex);
                return false;
            }
        }
    }
    return true;
}

} // namespace filament::gltfio
