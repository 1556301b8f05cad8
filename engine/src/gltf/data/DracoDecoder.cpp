/*
 * Decodes one Draco mesh and stores its attributes and indices as tightly packed bytes, keyed by
 * the accessor that describes each. Draco attribute ids are tied to accessors through the glTF
 * attribute name; values are then converted to the accessor's component type, and faces become a
 * flat index list. Decoded counts must equal the accessor's. The first mismatch ends the work with
 * a message, and entries stored before it stay in the output map.
 */
#include "gltf/data/DracoDecoder.h"

#include <draco/compression/decode.h>
#include <draco/mesh/mesh.h>

#include <cstring>

namespace filament::gltfio::data {

namespace {

// Writes one value per point, in point order, because the decoded faces refer to points. Draco may
// store a value once for several points, so mapped_index() leads from the point to its stored
// value. `components` must not exceed 16, the room in `value`; componentCount() keeps to that.
template<typename T>
bool convertAttribute(const draco::PointAttribute& attribute, uint32_t points,
        uint32_t components, std::vector<uint8_t>& bytes) {
    bytes.assign(size_t(points) * components * sizeof(T), 0);
    T value[16];
    for (uint32_t i = 0; i < points; i++) {
        const draco::AttributeValueIndex index = attribute.mapped_index(draco::PointIndex(i));
        // A point mapped past the stored values, or a value that Draco cannot convert to T, fails
        // the whole attribute.
        if (index.value() >= attribute.size() ||
                !attribute.ConvertValue<T>(index, int8_t(components), value)) {
            return false;
        }
        // Elements are packed without padding: with three floats per point, point 2 starts at byte
        // 2 * 3 * 4 = 24.
        std::memcpy(bytes.data() + size_t(i) * components * sizeof(T), value,
                components * sizeof(T));
    }
    return true;
}

// The accessor's component type picks the conversion, whatever type Draco stored, so the reader
// finds the layout the document declares.
bool convert(const draco::PointAttribute& attribute, const doc::Accessor& accessor,
        uint32_t points, std::vector<uint8_t>& bytes) {
    const uint32_t components = doc::componentCount(accessor.type);
    switch (accessor.componentType) {
        case doc::ComponentType::Byte: return convertAttribute<int8_t>(attribute, points, components, bytes);
        case doc::ComponentType::UnsignedByte: return convertAttribute<uint8_t>(attribute, points, components, bytes);
        case doc::ComponentType::Short: return convertAttribute<int16_t>(attribute, points, components, bytes);
        case doc::ComponentType::UnsignedShort: return convertAttribute<uint16_t>(attribute, points, components, bytes);
        case doc::ComponentType::UnsignedInt: return convertAttribute<uint32_t>(attribute, points, components, bytes);
        case doc::ComponentType::Float: return convertAttribute<float>(attribute, points, components, bytes);
    }
    return false;
}

// Writes three indices per face in face order, so face 2 fills entries 6 to 8. The cast to T would
// silently cut a large index, so the caller first checks that the point count fits T.
template<typename T>
void writeIndices(const draco::Mesh& mesh, std::vector<uint8_t>& bytes) {
    const uint32_t faces = mesh.num_faces();
    bytes.resize(size_t(faces) * 3 * sizeof(T));
    T* out = reinterpret_cast<T*>(bytes.data());
    for (uint32_t f = 0; f < faces; f++) {
        const draco::Mesh::Face& face = mesh.face(draco::FaceIndex(f));
        for (int k = 0; k < 3; k++) {
            *out++ = T(face[k].value());
        }
    }
}

} // namespace

bool decodeDraco(const doc::Document& document, const doc::Primitive& primitive,
        ByteSpan compressed, std::unordered_map<uint32_t, DecodedAccessor>& out,
        std::string& error) {
    draco::DecoderBuffer buffer;
    buffer.Init(reinterpret_cast<const char*>(compressed.data), compressed.size);
    draco::Decoder decoder;
    auto result = decoder.DecodeMeshFromBuffer(&buffer);
    if (!result.ok()) {
        error = "KHR_draco_mesh_compression data does not decode: " +
                std::string(result.status().error_msg());
        return false;
    }
    // Ownership moves out of `result` here, and the mesh is freed on every return below. The
    // attribute pointers belong to it.
    const std::unique_ptr<draco::Mesh> mesh = std::move(result).value();
    const uint32_t points = mesh->num_points();

    std::unordered_map<std::string, uint32_t> accessors;   // validation: every name is here
    for (const doc::Attribute& attribute : primitive.attributes) {
        accessors[attribute.name] = attribute.accessor;
    }
    for (const auto& [name, id] : primitive.draco.attributes) {
        // operator[] would give accessor 0 for an unknown name, so this lookup depends on the
        // validation noted above.
        const uint32_t accessorIndex = accessors[name];
        const doc::Accessor& accessor = document.accessors[accessorIndex];
        // Looks up by Draco's unique id, which need not be the attribute's position in the mesh.
        const draco::PointAttribute* attribute = mesh->GetAttributeByUniqueId(id);
        if (attribute == nullptr) {
            error = "KHR_draco_mesh_compression: no Draco attribute " + std::to_string(id) +
                    " for " + name;
            return false;
        }
        // Each attribute expands to one value per point, so its accessor must hold exactly that
        // many elements.
        if (accessor.count != points) {
            error = "KHR_draco_mesh_compression: " + name + " decodes to " +
                    std::to_string(points) + " vertices, its accessor says " +
                    std::to_string(accessor.count);
            return false;
        }
        DecodedAccessor decoded;
        decoded.componentType = accessor.componentType;
        decoded.count = points;
        if (!convert(*attribute, accessor, points, decoded.bytes)) {
            error = "KHR_draco_mesh_compression: " + name + " does not convert to its accessor";
            return false;
        }
        out[accessorIndex] = std::move(decoded);
    }

    // Without an indices accessor the decoded faces have no destination and are dropped.
    if (primitive.indices != doc::kNone) {
        const doc::Accessor& accessor = document.accessors[primitive.indices];
        // The product is taken in 64 bits because three times the face count could wrap in 32 and
        // match by accident. Twelve triangles need an accessor of 36 indices.
        if (uint64_t(accessor.count) != uint64_t(mesh->num_faces()) * 3) {
            error = "KHR_draco_mesh_compression: " + std::to_string(mesh->num_faces()) +
                    " triangles decoded, the indices accessor has " +
                    std::to_string(accessor.count) + " indices";
            return false;
        }
        DecodedAccessor decoded;
        decoded.componentType = accessor.componentType;
        decoded.count = accessor.count;
        switch (accessor.componentType) {
            case doc::ComponentType::UnsignedByte:
                // The limit is on points because the largest index is points - 1: 256 points still
                // fit, with 255 as the last index. The unsigned short case follows the same rule
                // with 65536.
                if (points > 256) {
                    error = "KHR_draco_mesh_compression: indices do not fit unsigned bytes";
                    return false;
                }
                writeIndices<uint8_t>(*mesh, decoded.bytes);
                break;
            case doc::ComponentType::UnsignedShort:
                if (points > 65536) {
                    error = "KHR_draco_mesh_compression: indices do not fit unsigned shorts";
                    return false;
                }
                writeIndices<uint16_t>(*mesh, decoded.bytes);
                break;
            default:
                writeIndices<uint32_t>(*mesh, decoded.bytes);
                break;
        }
        out[uint32_t(primitive.indices)] = std::move(decoded);
    }
    return true;
}

} // namespace filament::gltfio::data
