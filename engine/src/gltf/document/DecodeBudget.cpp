/*
 * Adds up the bytes a load would decode, from counts and types alone, and refuses at the first
 * charge that passes the limit. One Budget runs through meshopt views, primitives, skins and
 * animation samplers in turn, so an accessor used by two primitives is charged twice. A last pass
 * then measures each accessor against a fresh Budget. The helpers index the accessors directly and
 * never look at buffer data.
 */
#include "gltf/document/DecodeBudget.h"

#include <algorithm>

namespace filament::gltfio::doc {

namespace {

uint64_t widened(const Accessor& a) noexcept {
    // Widening to 64 bits comes first so the product cannot wrap: even 2^32 - 1 MAT4 elements stay
    // below 2^38 bytes.
    return uint64_t(a.count) * componentCount(a.type) * 4;
}

// Floats (or integers) per vertex the mesh decoder keeps for an attribute it reads.
uint64_t keptComponents(Semantic semantic) noexcept {
    switch (semantic) {
        case Semantic::Position:
        case Semantic::Normal: return 3;
        case Semantic::TexCoord: return 2;
        default: return 4;
    }
}

// A running total tied to the caller's error string. After charge() returns false the caller is
// expected to return refuse(), which itself returns false.
class Budget {
public:
    explicit Budget(std::string& error) : mError(error) {}

    // Adds `bytes`; false once the total is past the budget (it stops there: no overflow).
    bool charge(uint64_t bytes) noexcept {
        mTotal += bytes;
        // The limit itself still passes: a total of 268435456 is accepted, one byte more is not.
        return mTotal <= kMaxDecodedBytes;
    }

    // The message is only made for a refusal.
    bool refuse(const std::string& where, const char* what, uint64_t count) {
        // The total reported includes the charge that was refused, as charge() adds before it
        // compares.
        mError = where + ": " + what + " " + std::to_string(count) +
                " is too large for the load budget (" + std::to_string(mTotal) +
                " bytes decoded, at most " + std::to_string(kMaxDecodedBytes) + ")";
        return false;
    }

private:
    std::string& mError;
    uint64_t mTotal = 0;
};

std::string at(const char* collection, size_t index) {
    return std::string(collection) + "[" + std::to_string(index) + "]";
}

// What decoding one primitive makes; nothing when it has no POSITION (refused unread).
uint64_t primitiveBytes(const Document& d, const Primitive& p) {
    const int32_t position = p.find(Semantic::Position);
    if (position == kNone) return 0;
    const uint64_t vertices = d.accessors[position].count;
    const auto attribute = [&](int32_t accessor, Semantic semantic) -> uint64_t {
        if (accessor == kNone) return 0;
        const Accessor& a = d.accessors[accessor];
        // Takes the wider of the two forms. For 100 vertices, a VEC3 colour is 1200 bytes as read
        // but 1600 as kept, so 1600 counts; a VEC4 texture coordinate counts as read, 1600 against
        // 800.
        return std::max(widened(a), uint64_t(a.count) * keptComponents(semantic) * 4);
    };
    const int32_t normal = p.find(Semantic::Normal);
    // Normals bring a 16-byte tangent frame per vertex as well. With 100 vertices, VEC3 positions
    // and normals come to 1200 + 1200 + 1600 = 4000 bytes, before indices.
    uint64_t bytes = attribute(position, Semantic::Position) +
            attribute(normal, Semantic::Normal) + (normal == kNone ? 0 : vertices * 16) +
            attribute(p.find(Semantic::Tangent), Semantic::Tangent) +
            attribute(p.find(Semantic::TexCoord, 0), Semantic::TexCoord) +
            attribute(p.find(Semantic::TexCoord, 1), Semantic::TexCoord) +
            attribute(p.find(Semantic::Color, 0), Semantic::Color);
    const int32_t joints = p.find(Semantic::Joints, 0);
    const int32_t weights = p.find(Semantic::Weights, 0);
    // Joints and weights count only as a pair; one without the other adds nothing here.
    if (joints != kNone && weights != kNone) {
        bytes += attribute(joints, Semantic::Joints) + vertices * 8 +
                attribute(weights, Semantic::Weights);
    }
    // Without an index accessor a list of one 4-byte index per vertex is counted.
    const uint64_t indices = p.indices == kNone ? vertices : d.accessors[p.indices].count;
    bytes += indices * 4;
    // A fan of n indices becomes n - 2 triangles of three 4-byte indices, on top of the list
    // itself: 5 indices add 36 bytes. The test for 3 keeps the unsigned subtraction from wrapping.
    if (p.mode == PrimitiveMode::TriangleFan && indices >= 3) bytes += (indices - 2) * 12;
    if (p.mode == PrimitiveMode::LineLoop) bytes += 4;
    // Only POSITION deltas are charged. Accessors of other morph attributes meet just the separate
    // check at the end of checkDecodeBudget().
    for (const MorphTarget& target : p.targets) {
        for (const Attribute& a : target.attributes) {
            if (a.semantic == Semantic::Position) {
                bytes += attribute(int32_t(a.accessor), Semantic::Position);
            }
        }
    }
    return bytes;
}

// The accessors a Draco primitive fills, in their own component types.
uint64_t dracoBytes(const Document& d, const Primitive& p) {
    uint64_t bytes = 0;
    for (const auto& entry : p.draco.attributes) {
        for (const Attribute& a : p.attributes) {
            // Matched by name, as the Draco list holds names and Draco ids, not accessors. A name
            // the primitive lacks adds nothing.
            if (a.name != entry.first) continue;
            const Accessor& accessor = d.accessors[a.accessor];
            // Own component size, not widened: 1000 unsigned short VEC4 elements are 8000 bytes
            // here. Reading them afterwards is charged apart, in primitiveBytes().
            bytes += uint64_t(accessor.count) * componentCount(accessor.type) *
                    componentSize(accessor.componentType);
        }
    }
    if (p.indices != kNone) {
        const Accessor& accessor = d.accessors[p.indices];
        bytes += uint64_t(accessor.count) * componentSize(accessor.componentType);
    }
    return bytes;
}

} // namespace

bool checkDecodeBudget(const Document& d, std::string& error) {
    Budget budget(error);
    for (size_t i = 0; i < d.bufferViews.size(); i++) {
        const BufferView& v = d.bufferViews[i];
        if (v.hasMeshopt && !budget.charge(v.byteLength)) {
            return budget.refuse(at("bufferViews", i) + ".extensions.EXT_meshopt_compression",
                    "byteLength", v.byteLength);
        }
    }
    for (size_t m = 0; m < d.meshes.size(); m++) {
        const std::vector<Primitive>& primitives = d.meshes[m].primitives;
        for (size_t k = 0; k < primitives.size(); k++) {
            const Primitive& p = primitives[k];
            // True when the Draco charge was refused, not merely when the primitive uses Draco.
            // The || below then skips the second charge, so the message reports the total at the
            // refusal.
            const bool draco = p.hasDraco && !budget.charge(dracoBytes(d, p));
            if (draco || !budget.charge(primitiveBytes(d, p))) {
                const int32_t position = p.find(Semantic::Position);
                // A missing POSITION can only get here through a Draco refusal, since
                // primitiveBytes() is 0 without one.
                return budget.refuse(at("meshes", m) + at(".primitives", k) +
                        (draco ? ".extensions.KHR_draco_mesh_compression" : ""), "vertex count",
                        position == kNone ? 0 : d.accessors[position].count);
            }
        }
    }
    for (size_t s = 0; s < d.skins.size(); s++) {
        const int32_t matrices = d.skins[s].inverseBindMatrices;
        if (matrices != kNone && !budget.charge(widened(d.accessors[matrices]))) {
            return budget.refuse(at("skins", s) + ".inverseBindMatrices", "count",
                    d.accessors[matrices].count);
        }
    }
    for (size_t a = 0; a < d.animations.size(); a++) {
        const std::vector<AnimationSampler>& samplers = d.animations[a].samplers;
        for (size_t k = 0; k < samplers.size(); k++) {
            const Accessor& input = d.accessors[samplers[k].input];
            // Times and values are charged in one step, once per sampler however many channels
            // share it.
            if (!budget.charge(widened(input) + widened(d.accessors[samplers[k].output]))) {
                return budget.refuse(at("animations", a) + at(".samplers", k), "count",
                        input.count);
            }
        }
    }
    for (size_t i = 0; i < d.accessors.size(); i++) {
        // A new Budget each time, so accessors do not add up here. A MAT4 accessor takes 64 bytes
        // per element, so 4194304 elements just fit and one more is refused.
        Budget alone(error);
        if (!alone.charge(widened(d.accessors[i]))) {
            return alone.refuse(at("accessors", i), "count", d.accessors[i].count);
        }
    }
    return true;
}

} // namespace filament::gltfio::doc
