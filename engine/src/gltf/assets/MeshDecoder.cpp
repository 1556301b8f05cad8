/*
 * Turns the accessors of one glTF primitive into engine vertex and index buffers, with the box,
 * joints and morph deltas kept beside them. Attributes are read into `Elements`, which either view
 * stored bytes or own a converted copy; positions come first, as their number is what the other
 * attributes are checked against. Indices are then range-checked, and loops and fans rewritten.
 * Engine objects are made last, and the arrays move into buffer descriptors whose callbacks free
 * them. A separate check compares the decoded joints with a skin's size.
 */
#include "gltf/assets/MeshDecoder.h"
#include "gltf/assets/AssetBounds.h"
#include "gltf/assets/IndexScan.h"
#include "gltf/assets/TangentFrame.h"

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

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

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
    // An `expectedCount` of 0 turns the count check off. POSITION passes 0 because its count
    // defines the vertex count, and indices because their number is independent of it.
    const doc::Accessor& a = d.accessors[accessor];
    if (expectedCount && a.count != expectedCount) {
        error = std::string(what) + " accessor " + std::to_string(accessor) + " has " +
                std::to_string(a.count) + " elements, the primitive has " +
                std::to_string(expectedCount) + " vertices";
        return false;
    }
    return true;
}

// An attribute's elements: where the engine can keep them as stored, a view of the stored
// bytes (shared with the asset's source when they lie in it), else a vector of their own.
template<typename T>
struct Elements {
    // Empty while `data` is a view. Moving an Elements keeps `data` valid, as a moved vector hands
    // over its heap block; a copy would still point into the vector it was copied from.
    std::vector<T> owned;
    const T* data = nullptr;
    size_t size = 0;
    std::shared_ptr<const LargeArray<uint8_t>> source;   // set when `data` points into it

    bool empty() const noexcept { return size == 0; }
    const T& operator[](size_t i) const noexcept { return data[i]; }
    // Call after `owned` is filled or may have reallocated, as nothing else updates `data` and
    // `size`. Dropping `source` also makes descriptor() hand over the vector instead of the view.
    void adopt() noexcept {
        data = owned.data();
        size = owned.size();
        source.reset();
    }
    // The elements in `owned`, copied there first when they are a view.
    std::vector<T>& own() {
        // The copy is made before adopt() resets `source`, which may be what keeps the viewed
        // bytes alive.
        if (data != owned.data()) {
            std::vector<T> copy(data, data + size);
            owned.swap(copy);
            adopt();
        }
        return owned;
    }
};

// What becomes of stored elements: kept by a buffer (a view only into the asset's source, which
// the buffer then shares), or only read while decoding (a view of any bytes).
enum class Use { Kept, Read };

// Decides between view and copy by address. With a source of 100 bytes at address 1000, three
// float3 (36 bytes) at 1060 fit in the 40 bytes left and are viewed; four (48 bytes) are copied
// when kept. A view outside the source has no owner here: it holds only while the caller's bytes
// do, and must go through own() before it is stored.
template<typename T>
void take(const uint8_t* bytes, size_t count, Use use, const DecodeOptions& options,
        Elements<T>& out) {
    const T* first = reinterpret_cast<const T*>(bytes);
    const uintptr_t begin = options.source ? uintptr_t(options.source->data()) : 0;
    const uintptr_t end = options.source ? begin + options.source->size() : 0;
    const uintptr_t at = uintptr_t(bytes);
    // Compared with the bytes left rather than by adding to `at`, so a large size cannot wrap the
    // address. Without a source both ends are 0 and the test is false.
    const bool inSource = at >= begin && at < end && count * sizeof(T) <= end - at;
    if (use == Use::Read || inSource) {
        out.data = first;
        out.size = count;
        if (inSource) out.source = options.source;
    } else {
        out.owned.assign(first, first + count);
        out.adopt();
    }
}

// Takes the stored floats as they are when packed() offers them with N components; otherwise
// readFloats converts them and each element is widened to V.
template<typename V>
bool readVectors(const doc::Document& d, const data::AccessorReader& reader, int32_t accessor,
        uint32_t vertexCount, const char* what, Use use, const DecodeOptions& options,
        Elements<V>& out, std::string& error) {
    constexpr size_t N = sizeof(V) / sizeof(float);
    if (!checkAccessor(d, uint32_t(accessor), vertexCount, what, error)) return false;
    if (const uint8_t* p = reader.packed(uint32_t(accessor), doc::ComponentType::Float, N)) {
        take(p, d.accessors[accessor].count, use, options, out);
        return true;
    }
    std::vector<float> floats;
    if (!reader.readFloats(uint32_t(accessor), floats, error)) return false;
    const uint32_t components = doc::componentCount(d.accessors[accessor].type);
    // Fewer components than V has are filled up, more are refused: a VEC2 read as float3 gets z =
    // 0, a VEC4 read as float2 fails.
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
    out.owned.resize(count);
    for (size_t i = 0; i < count; ++i) {
        V v{};
        if constexpr (N == 4) v[3] = 1.0f;   // colours given as VEC3 are opaque
        for (uint32_t c = 0; c < components; ++c) v[c] = floats[i * components + c];
        out.owned[i] = v;
    }
    out.adopt();
    return true;
}

// The buffers own the arrays; each descriptor frees its own when the buffer goes.
template<typename Array>
BufferDescriptor ownedDescriptor(Array&& data, const typename Array::value_type** view = nullptr) {
    // The array moves to the heap so that its storage outlives this call. `view`, when given,
    // points into that storage and is valid until the callback deletes it.
    auto* heap = new Array(std::move(data));
    if (view) *view = heap->data();
    return BufferDescriptor(heap->data(), heap->size() * sizeof(typename Array::value_type),
            [](void*, size_t, void* user) { delete static_cast<Array*>(user); }, heap);
}

// A view into the source keeps the source alive until its buffer goes.
template<typename T>
BufferDescriptor descriptor(Elements<T>&& elements, const T** view = nullptr) {
    // Without `source` the data is taken to be in `owned`: a Read view of other bytes would give
    // an empty buffer here.
    if (!elements.source) return ownedDescriptor(std::move(elements.owned), view);
    if (view) *view = elements.data;
    using Source = std::shared_ptr<const LargeArray<uint8_t>>;
    // The heap holds a reference to the source, not the bytes; the callback gives that reference
    // back. `elements.data` is a plain pointer, untouched by this move.
    auto* keep = new Source(std::move(elements.source));
    return BufferDescriptor(elements.data, elements.size * sizeof(T),
            [](void*, size_t, void* user) { delete static_cast<Source*>(user); }, keep);
}

bool readIndexList(const doc::Document& d, const doc::Primitive& src,
        const data::AccessorReader& reader, const DecodeOptions& options,
        Elements<uint32_t>& out, std::string& error) {
    const uint32_t accessor = uint32_t(src.indices);
    if (!checkAccessor(d, accessor, 0, "indices", error)) return false;
    // Loops and fans are rewritten below: only other lists can stay as stored.
    const bool rewritten = src.mode == doc::PrimitiveMode::LineLoop ||
            src.mode == doc::PrimitiveMode::TriangleFan;
    // Used in place only when packed() can offer 32-bit values, the type the index buffer takes;
    // other lists go through readIndices into a vector. Neither path checks the values against the
    // vertex count: buildIndices does.
    const uint8_t* p = rewritten ? nullptr
            : reader.packed(accessor, doc::ComponentType::UnsignedInt, 1);
    if (p) {
        take(p, d.accessors[accessor].count, Use::Kept, options, out);
        return true;
    }
    if (!reader.readIndices(accessor, out.owned, error)) return false;
    out.adopt();
    return true;
}

// Checks the list's range. `used` is left empty where the box of `extremes` is that of the
// vertices the list names (it names each vertex holding a side, or there is no list); else it
// marks the vertices the list names.
bool buildIndices(const doc::Primitive& src, uint32_t vertexCount, const Extremes& extremes,
        Elements<uint32_t>& in, std::vector<uint8_t>& used, PrimitiveType& type,
        std::string& error) {
    // Without indices the vertices are drawn in order: 4 vertices give 0, 1, 2, 3. The mode switch
    // below then treats this list like a stored one.
    if (src.indices == doc::kNone) {
        in.owned.resize(vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i) in.owned[i] = i;
        in.adopt();
    } else {
        // One vertex may hold several sides of the box, so duplicates are dropped: if vertex 7 has
        // both the least x and the least y, it is looked for once. Sides marked kNoVertex are
        // skipped.
        uint32_t wanted[kMaxWanted];
        size_t wantedCount = 0;
        for (uint32_t v : extremes.vertex) {
            uint32_t* const end = wanted + wantedCount;
            if (v != kNoVertex && std::find(wanted, end, v) == end) wanted[wantedCount++] = v;
        }
        bool allNamed = false;
        // Must pass before an index is used as a subscript, as the marks below do. On failure the
        // search needs no end test: some index is at or past `vertexCount`, so it stops there.
        if (!scanIndices(in.data, in.size, vertexCount, wanted, wantedCount, allNamed)) {
            // The failing position only on failure.
            size_t i = 0;
            while (in[i] < vertexCount) ++i;
            error = "index " + std::to_string(in[i]) + " at position " + std::to_string(i) +
                    " is out of range (" + std::to_string(vertexCount) + " vertices)";
            return false;
        }
        // Marks come from the list before the mode rewrites it. Closing a loop names no new
        // vertex, and a fan of three or more names the same ones.
        if (!allNamed) {
            // A vertex holding a side is not drawn. Locals, as a store through a byte pointer
            // could alias `in`, which would be read again.
            used.assign(vertexCount, 0);
            uint8_t* marks = used.data();
            const uint32_t* list = in.data;
            const size_t count = in.size;
            for (size_t i = 0; i < count; ++i) marks[list[i]] = 1;
        }
    }
    switch (src.mode) {
        case doc::PrimitiveMode::Points: type = PrimitiveType::POINTS; break;
        case doc::PrimitiveMode::Lines: type = PrimitiveType::LINES; break;
        case doc::PrimitiveMode::LineStrip: type = PrimitiveType::LINE_STRIP; break;
        case doc::PrimitiveMode::Triangles: type = PrimitiveType::TRIANGLES; break;
        case doc::PrimitiveMode::TriangleStrip: type = PrimitiveType::TRIANGLE_STRIP; break;
        case doc::PrimitiveMode::LineLoop: {
            // The engine has no loops: a strip that returns to its first vertex.
            type = PrimitiveType::LINE_STRIP;
            // 0, 1, 2 becomes 0, 1, 2, 0. The push may move the vector's storage, so adopt() has
            // to follow.
            std::vector<uint32_t>& list = in.own();
            if (!list.empty()) list.push_back(list.front());
            in.adopt();
            break;
        }
        case doc::PrimitiveMode::TriangleFan: {
            // Nor fans: the same triangles as a list.
            type = PrimitiveType::TRIANGLES;
            // Each triangle joins the first vertex with two neighbours: 0, 1, 2, 3 becomes 0, 1,
            // 2, 0, 2, 3, which is (4 - 2) * 3 = 6 indices. The size test comes first because
            // `in.size - 2` is unsigned and would wrap for a list of 0 or 1; a list shorter than 3
            // ends up empty.
            std::vector<uint32_t> list;
            if (in.size >= 3) {
                list.reserve((in.size - 2) * 3);
                for (size_t i = 1; i + 1 < in.size; ++i) {
                    list.push_back(in[0]);
                    list.push_back(in[i]);
                    list.push_back(in[i + 1]);
                }
            }
            in.owned.swap(list);
            in.adopt();
            break;
        }
    }
    return true;
}

} // namespace

// Reads and checks all data before making an engine object, so bad data leaves none behind. `out`
// may still be partly filled on failure, and `out.vertexBuffer` is already set when it is the
// index buffer that cannot be built.
bool decodePrimitive(Engine& engine, const doc::Document& d, const doc::Primitive& src,
        const data::AccessorReader& reader, const DecodeOptions& options, LoadedPrimitive& out,
        std::string& error) {
    out.material = src.material;
    const int32_t position = src.find(doc::Semantic::Position);
    if (position == doc::kNone) {
        error = "primitive has no POSITION attribute";
        return false;
    }
    Elements<float3> positions;
    if (!readVectors(d, reader, position, 0, "POSITION", Use::Kept, options, positions, error)) {
        return false;
    }
    const uint32_t vertexCount = uint32_t(positions.size);

    Elements<float3> normals;
    Elements<float4> tangents, colors, weights;
    Elements<float2> uv0, uv1;
    std::vector<ushort4> joints;
    const int32_t normal = src.find(doc::Semantic::Normal);
    const int32_t tangent = src.find(doc::Semantic::Tangent);
    const int32_t texcoord0 = src.find(doc::Semantic::TexCoord, 0);
    const int32_t texcoord1 = src.find(doc::Semantic::TexCoord, 1);
    const int32_t color = src.find(doc::Semantic::Color, 0);
    const int32_t joint = src.find(doc::Semantic::Joints, 0);
    const int32_t weight = src.find(doc::Semantic::Weights, 0);
    // Normals and tangents only feed the tangent frames.
    if (normal != doc::kNone && !readVectors(d, reader, normal, vertexCount, "NORMAL", Use::Read,
            options, normals, error)) {
        return false;
    }
    if (tangent != doc::kNone && !readVectors(d, reader, tangent, vertexCount, "TANGENT",
            Use::Read, options, tangents, error)) {
        return false;
    }
    if (texcoord0 != doc::kNone && !readVectors(d, reader, texcoord0, vertexCount, "TEXCOORD_0",
            Use::Kept, options, uv0, error)) {
        return false;
    }
    if (texcoord1 != doc::kNone && !readVectors(d, reader, texcoord1, vertexCount, "TEXCOORD_1",
            Use::Kept, options, uv1, error)) {
        return false;
    }
    if (color != doc::kNone && !readVectors(d, reader, color, vertexCount, "COLOR_0", Use::Kept,
            options, colors, error)) {
        return false;
    }

    // Skinning needs both: joints without weights, or weights without joints, are ignored.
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
                // 65535 is the last that fits. A cast without this test would turn 65536 into
                // joint 0, which jointsFitSkin could not tell from a real 0.
                if (j > 0xFFFF) {
                    error = "joint index " + std::to_string(j) + " does not fit 16 bits";
                    return false;
                }
                joints[v][k] = uint16_t(j);
            }
        }
        if (!readVectors(d, reader, weight, vertexCount, "WEIGHTS_0", Use::Kept, options, weights,
                error)) {
            return false;
        }
        if (options.normalizeSkinningWeights) {
            // own() copies a view first, as the source is shared and const. Weights 1, 1, 2, 0 sum
            // to 4 and become 0.25, 0.25, 0.5, 0. A zero, negative, infinite or NaN sum leaves the
            // weights as they are.
            for (float4& w : weights.own()) {
                const float sum = w.x + w.y + w.z + w.w;
                if (sum > 0.0f && std::isfinite(sum)) w /= sum;
            }
        }
    }

    Elements<uint32_t> indices;
    if (src.indices != doc::kNone &&
            !readIndexList(d, src, reader, options, indices, error)) {
        return false;
    }
    PrimitiveType type = PrimitiveType::TRIANGLES;
    const Extremes extremes = extremesOf(positions.data, vertexCount);
    std::vector<uint8_t> used;
    if (!buildIndices(src, vertexCount, extremes, indices, used, type, error)) return false;

    const size_t targetCount = std::min(src.targets.size(), kMaxMorphTargets);
    // One entry per kept target, so places in this list match target numbers; a target without
    // POSITION keeps an empty entry.
    out.morphDeltas.resize(targetCount);
    for (size_t t = 0; t < targetCount; ++t) {
        const int32_t delta = src.targets[t].attributes.empty() ? doc::kNone : [&] {
            for (const doc::Attribute& a : src.targets[t].attributes) {
                if (a.semantic == doc::Semantic::Position) return int32_t(a.accessor);
            }
            return doc::kNone;
        }();
        if (delta == doc::kNone) continue;
        Elements<float3> deltas;
        if (!readVectors(d, reader, delta, vertexCount, "morph POSITION", Use::Read, options,
                deltas, error)) {
            return false;
        }
        // The deltas outlive this call in `out`, while a Read view may lie in bytes the asset does
        // not hold, so own() copies them first.
        out.morphDeltas[t] = std::move(deltas.own());
    }

    // The vertices the final list names (a fan too short for a triangle names none: then all).
    out.box = used.empty() || indices.empty() ? extremes.box
            : boundsOf(positions.data, positions.size, used.data());
    widenByMorphTargets(out.box, out.morphDeltas);
    out.vertexCount = vertexCount;
    out.primitiveType = uint8_t(type);
    out.indexCount = indices.size;

    // Frames need normals; tangents without them are read and checked but not used.
    LargeArray<quatf> frames(normals.empty() ? 0 : vertexCount);
    if (!frames.empty()) {
        packTangentFrames(normals.data, tangents.empty() ? nullptr : tangents.data, vertexCount,
                frames.data());
    }

    // One buffer per attribute, tightly packed.
    VertexBuffer::Builder builder;
    builder.vertexCount(vertexCount);
    // Slots are numbered in order of presence, and 0xFF marks an attribute whose container stayed
    // empty. With positions, normals, UV0 and colours but no UV1, the slots are 0, 1, 2 and 3, and
    // the buffer count is 4.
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
    // `positions` is given up here, so the box had to be computed before. `out.positions` points
    // into the memory the descriptor holds and is valid until its callback runs.
    vb->setBufferAt(engine, 0, descriptor(std::move(positions), &out.positions));
    if (framesSlot != 0xFF) vb->setBufferAt(engine, framesSlot, ownedDescriptor(std::move(frames)));
    if (uv0Slot != 0xFF) vb->setBufferAt(engine, uv0Slot, descriptor(std::move(uv0)));
    if (uv1Slot != 0xFF) vb->setBufferAt(engine, uv1Slot, descriptor(std::move(uv1)));
    if (colorSlot != 0xFF) vb->setBufferAt(engine, colorSlot, descriptor(std::move(colors)));
    if (jointSlot != 0xFF) {
        vb->setBufferAt(engine, jointSlot, ownedDescriptor(std::move(joints), &out.joints));
        vb->setBufferAt(engine, weightSlot, descriptor(std::move(weights), &out.weights));
    }

    IndexBuffer* ib = IndexBuffer::Builder()
            .indexCount(uint32_t(indices.size))
            .bufferType(IndexBuffer::IndexType::UINT)
            .build(engine);
    if (!ib) {
        error = "the index buffer could not be built";
        return false;
    }
    out.indexBuffer = ib;
    ib->setBuffer(engine, descriptor(std::move(indices), &out.indices));
    return true;
}

// Reads the joints decodePrimitive left in each primitive; one without `joints` has nothing to
// check. With a `jointCount` of 20, joint 19 passes and 20 fails. All four joints of a vertex
// count, even those with zero weight.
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
