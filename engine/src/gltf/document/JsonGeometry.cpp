/*
 * Turns the accessor, buffer view, buffer and mesh objects of a glTF JSON document into the
 * document's structs. Each reader pulls properties through a PropertyReader, passes it the JSON
 * path for messages, and returns false at the first failure, which may leave the output struct
 * partly filled. Values are range-checked while still 64 bits wide or strings, and only then
 * narrowed or turned into enums. readMesh reaches readPrimitive for its primitives, and
 * readPrimitive uses readAttributes for both the base attributes and the morph targets. Indices
 * are stored here without being compared to the size of the array they refer to.
 */
#include "gltf/document/JsonObjects.h"

namespace filament::gltfio::doc::json {

namespace {

// Splits a name into semantic and set number: "TEXCOORD_1" becomes TexCoord with set 1. A name
// that fits no pattern is not an error; it stays Other with set 0 and keeps its full text in
// attribute.name. The result is therefore true on every path.
bool parseSemantic(const std::string& name, Attribute& attribute) {
    attribute.name = name;
    attribute.semantic = Semantic::Other;
    attribute.set = 0;
    if (name == "POSITION") attribute.semantic = Semantic::Position;
    else if (name == "NORMAL") attribute.semantic = Semantic::Normal;
    else if (name == "TANGENT") attribute.semantic = Semantic::Tangent;
    else {
        static const std::pair<const char*, Semantic> sets[] = {
            {"TEXCOORD_", Semantic::TexCoord}, {"COLOR_", Semantic::Color},
            {"JOINTS_", Semantic::Joints}, {"WEIGHTS_", Semantic::Weights}};
        for (const auto& [prefix, semantic] : sets) {
            const size_t length = std::strlen(prefix);
            // A bare prefix such as "COLOR_" has no set number and stays Other. At most six digits
            // are accepted, so set cannot exceed 999999 and the multiplication below cannot
            // overflow.
            if (name.compare(0, length, prefix) != 0 || name.size() == length ||
                    name.size() > length + 6) {
                continue;
            }
            uint32_t set = 0;
            for (size_t i = length; i < name.size(); i++) {
                if (name[i] < '0' || name[i] > '9') return true;   // "TEXCOORD_x": custom
                set = set * 10 + uint32_t(name[i] - '0');
            }
            // Assigned only after every character proved to be a digit, so the early return above
            // leaves the attribute as Other.
            attribute.semantic = semantic;
            attribute.set = set;
        }
    }
    return true;
}

// Appends one entry per JSON field, in document order. The attribute's name is set by
// parseSemantic before the index is read, because the error path is built from it.
bool readAttributes(PropertyReader& r, object attributes, const std::string& where,
        std::vector<Attribute>& out) {
    for (auto field : attributes) {
        Attribute attribute;
        parseSemantic(std::string(field.key), attribute);
        if (!r.indexValue(field.value, where + "." + attribute.name, attribute.accessor)) {
            return false;
        }
        out.push_back(std::move(attribute));
    }
    return true;
}

// Reads the base attributes, indices, material and mode, then the morph targets, and the Draco
// extension last. Leaving early when there are no extensions is safe for the rest only because
// nothing but extension data follows; new core properties belong above that point.
bool readPrimitive(PropertyReader& r, object o, const std::string& where, Primitive& p) {
    element e;
    object attributes;
    if (!PropertyReader::has(o, "attributes", e)) return r.fail(where, "'attributes' is required");
    if (!r.asObject(e, where + ".attributes", attributes) ||
            !readAttributes(r, attributes, where + ".attributes", p.attributes) ||
            !r.optIndex(o, "indices", where, p.indices) ||
            !r.optIndex(o, "material", where, p.material)) {
        return false;
    }
    uint64_t mode = 4;
    if (!r.optUint(o, "mode", where, mode)) return false;
    // Checked before the cast, so PrimitiveMode receives only 0 to 6. A mode of 7 fails with its
    // value in the message.
    if (mode > 6) return r.fail(where + ".mode", "invalid primitive mode " + std::to_string(mode));
    p.mode = PrimitiveMode(mode);

    if (PropertyReader::has(o, "targets", e)) {
        array targets;
        if (!r.asArray(e, where + ".targets", targets)) return false;
        size_t i = 0;
        for (element item : targets) {
            // The counter advances while the path is built, so a failure in the second target is
            // reported under targets[1].
            const std::string tpath = where + ".targets[" + std::to_string(i++) + "]";
            object target;
            MorphTarget morph;
            if (!r.asObject(item, tpath, target) ||
                    !readAttributes(r, target, tpath, morph.attributes)) {
                return false;
            }
            p.targets.push_back(std::move(morph));
        }
    }

    object extensions, draco;
    bool present;
    if (!r.optObject(o, "extensions", where, extensions, present)) return false;
    if (!present) return true;
    const std::string epath = where + ".extensions";
    // p.hasDraco itself serves as the presence flag, so it is settled before any field of p.draco
    // is read.
    if (!r.optObject(extensions, "KHR_draco_mesh_compression", epath, draco, p.hasDraco)) {
        return false;
    }
    if (!p.hasDraco) return true;
    const std::string dpath = epath + ".KHR_draco_mesh_compression";
    if (!r.reqIndex(draco, "bufferView", dpath, p.draco.bufferView)) return false;
    if (!PropertyReader::has(draco, "attributes", e)) return r.fail(dpath, "'attributes' is required");
    object dracoAttributes;
    if (!r.asObject(e, dpath + ".attributes", dracoAttributes)) return false;
    for (auto field : dracoAttributes) {
        uint32_t id;
        const std::string name(field.key);
        if (!r.indexValue(field.value, dpath + ".attributes." + name, id)) return false;
        // These ids are kept by attribute name in a list separate from p.attributes. The names are
        // not run through parseSemantic, so a lookup has to use the original spelling, such as
        // "TEXCOORD_0".
        p.draco.attributes.emplace_back(name, id);
    }
    return true;
}

} // namespace

// Reads the plain properties first, then checks type and count, and finishes with the optional
// sparse block. That block comes last because its own count is limited by the accessor's.
bool readAccessor(PropertyReader& r, object o, const std::string& where, Accessor& a) {
    uint64_t componentType, count;
    std::string type;
    bool hasByteOffset = false;
    if (!r.optString(o, "name", where, a.name) ||
            !r.optIndex(o, "bufferView", where, a.bufferView) ||
            !r.optUint(o, "byteOffset", where, a.byteOffset, &hasByteOffset) ||
            !r.reqUint(o, "componentType", where, componentType) ||
            !r.optBool(o, "normalized", where, a.normalized) ||
            !r.reqUint(o, "count", where, count)) {
        return false;
    }
    element typeElement;
    // Presence is tested separately because optString accepts a missing property, while an
    // accessor must have a type.
    if (!PropertyReader::has(o, "type", typeElement)) return r.fail(where, "'type' is required");
    if (!r.optString(o, "type", where, type)) return false;

    // Only the listed values may be cast to ComponentType. The list has a gap: 5124 lies between
    // accepted values but ends in the default branch.
    switch (componentType) {
        case 5120: case 5121: case 5122: case 5123: case 5125: case 5126:
            a.componentType = ComponentType(componentType);
            break;
        default:
            return r.fail(where + ".componentType",
                    "invalid component type " + std::to_string(componentType));
    }
    static const std::pair<const char*, AccessorType> types[] = {
        {"SCALAR", AccessorType::Scalar}, {"VEC2", AccessorType::Vec2},
        {"VEC3", AccessorType::Vec3}, {"VEC4", AccessorType::Vec4},
        {"MAT2", AccessorType::Mat2}, {"MAT3", AccessorType::Mat3},
        {"MAT4", AccessorType::Mat4}};
    bool known = false;
    for (const auto& [name, value] : types) {
        if (type == name) {
            a.type = value;
            known = true;
        }
    }
    if (!known) return r.fail(where + ".type", "invalid accessor type \"" + type + "\"");
    if (count < 1 || count > UINT32_MAX) {
        return r.fail(where + ".count", "must be between 1 and 4294967295");
    }
    // The range test above makes this narrowing lossless; 4294967296 would otherwise wrap to 0.
    a.count = uint32_t(count);
    if (a.componentType == ComponentType::Float || a.componentType == ComponentType::UnsignedInt) {
        a.normalized = false;   // meaningless there; tolerated
    }
    if (!r.optNumbers(o, "min", where, a.min) || !r.optNumbers(o, "max", where, a.max)) {
        return false;
    }

    object sparse;
    if (!r.optObject(o, "sparse", where, sparse, a.hasSparse)) return false;
    // hasByteOffset records that the property was written at all, which the offset's value could
    // not show, since 0 may also be given explicitly. The test has to follow the read of sparse,
    // because a sparse accessor may do without a bufferView.
    if (a.bufferView == kNone && hasByteOffset && !a.hasSparse) {
        return r.fail(where, "'byteOffset' given without 'bufferView'");
    }
    if (!a.hasSparse) return true;

    const std::string spath = where + ".sparse";
    uint64_t sparseCount;
    element e;
    object indices, values;
    if (!r.reqUint(sparse, "count", spath, sparseCount)) return false;
    if (!PropertyReader::has(sparse, "indices", e) || !r.asObject(e, spath + ".indices", indices)) {
        return r.fail(spath, "'indices' is required");
    }
    if (!PropertyReader::has(sparse, "values", e) || !r.asObject(e, spath + ".values", values)) {
        return r.fail(spath, "'values' is required");
    }
    // With an accessor count of 100, sparse counts 1 to 100 pass and 101 fails. As count already
    // fits 32 bits, the cast below cannot lose anything either.
    if (sparseCount < 1 || sparseCount > count) {
        return r.fail(spath + ".count", "must be between 1 and the accessor count");
    }
    a.sparse.count = uint32_t(sparseCount);
    uint64_t indexType;
    if (!r.reqIndex(indices, "bufferView", spath + ".indices", a.sparse.indicesBufferView) ||
            !r.optUint(indices, "byteOffset", spath + ".indices", a.sparse.indicesByteOffset) ||
            !r.reqUint(indices, "componentType", spath + ".indices", indexType) ||
            !r.reqIndex(values, "bufferView", spath + ".values", a.sparse.valuesBufferView) ||
            !r.optUint(values, "byteOffset", spath + ".values", a.sparse.valuesByteOffset)) {
        return false;
    }
    // Narrower than the accessor's own list: of its six component types only the three unsigned
    // ones can hold sparse indices.
    if (indexType != 5121 && indexType != 5123 && indexType != 5125) {
        return r.fail(spath + ".indices.componentType", "must be an unsigned integer type");
    }
    a.sparse.indicesComponentType = ComponentType(indexType);
    return true;
}

// Reads the view itself, then the optional meshopt description of the compressed data, which names
// its own buffer, offset, length and stride apart from the view's.
bool readBufferView(PropertyReader& r, object o, const std::string& where, BufferView& v) {
    if (!r.optString(o, "name", where, v.name) || !r.reqIndex(o, "buffer", where, v.buffer) ||
            !r.optUint(o, "byteOffset", where, v.byteOffset) ||
            !r.reqUint(o, "byteLength", where, v.byteLength) ||
            !r.optUint32(o, "byteStride", where, v.byteStride) ||
            !r.optUint32(o, "target", where, v.target)) {
        return false;
    }
    // A stride of 0 passes as "not set". Otherwise 12 is accepted, while 14 is refused for its
    // remainder and 256 for its size.
    if (v.byteStride != 0 && (v.byteStride < 4 || v.byteStride > 252 || v.byteStride % 4 != 0)) {
        return r.fail(where + ".byteStride", "must be a multiple of 4 between 4 and 252");
    }
    object extensions, meshopt;
    bool present;
    if (!r.optObject(o, "extensions", where, extensions, present)) return false;
    if (!present) return true;
    const std::string epath = where + ".extensions";
    if (!r.optObject(extensions, "EXT_meshopt_compression", epath, meshopt, v.hasMeshopt)) {
        return false;
    }
    if (!v.hasMeshopt) return true;
    const std::string mpath = epath + ".EXT_meshopt_compression";
    MeshoptCompression& m = v.meshopt;
    uint64_t stride, count;
    // The filter starts as "NONE", so an object that leaves it out ends up with
    // MeshoptFilter::None. No such default is given for mode.
    std::string mode, filter = "NONE";
    if (!r.reqIndex(meshopt, "buffer", mpath, m.buffer) ||
            !r.optUint(meshopt, "byteOffset", mpath, m.byteOffset) ||
            !r.reqUint(meshopt, "byteLength", mpath, m.byteLength) ||
            !r.reqUint(meshopt, "byteStride", mpath, stride) ||
            !r.reqUint(meshopt, "count", mpath, count) ||
            !r.optString(meshopt, "mode", mpath, mode) ||
            !r.optString(meshopt, "filter", mpath, filter)) {
        return false;
    }
    // These limits differ from the view's byteStride: any stride from 1 to 256 passes here,
    // whatever its remainder by 4. A count of 0 is accepted as well.
    if (stride < 1 || stride > 256 || count > UINT32_MAX) {
        return r.fail(mpath, "byteStride or count out of range");
    }
    m.byteStride = uint32_t(stride);
    m.count = uint32_t(count);
    // Mode and filter are matched exactly, including case, and an unknown name fails the whole
    // view instead of falling back to a default.
    if (mode == "ATTRIBUTES") m.mode = MeshoptMode::Attributes;
    else if (mode == "TRIANGLES") m.mode = MeshoptMode::Triangles;
    else if (mode == "INDICES") m.mode = MeshoptMode::Indices;
    else return r.fail(mpath + ".mode", "unknown mode \"" + mode + "\"");
    if (filter == "NONE") m.filter = MeshoptFilter::None;
    else if (filter == "OCTAHEDRAL") m.filter = MeshoptFilter::Octahedral;
    else if (filter == "QUATERNION") m.filter = MeshoptFilter::Quaternion;
    else if (filter == "EXPONENTIAL") m.filter = MeshoptFilter::Exponential;
    else return r.fail(mpath + ".filter", "unknown filter \"" + filter + "\"");
    return true;
}

bool readBuffer(PropertyReader& r, object o, const std::string& where, Buffer& b) {
    element uri;
    if (!r.optString(o, "name", where, b.name) || !r.reqUint(o, "byteLength", where, b.byteLength) ||
            !r.optString(o, "uri", where, b.uri)) {
        return false;
    }
    // Depends on whether the property exists, not on what b.uri contains.
    b.isGlbBin = !PropertyReader::has(o, "uri", uri);   // confirmed or refused by validation
    object extensions, meshopt;
    bool present;
    if (!r.optObject(o, "extensions", where, extensions, present)) return false;
    // present is reused: it first says whether extensions exist, then whether the meshopt
    // extension is among them. The fallback flag is read only in the second case.
    if (present) {
        if (!r.optObject(extensions, "EXT_meshopt_compression", where + ".extensions", meshopt,
                present)) {
            return false;
        }
        if (present && !r.optBool(meshopt, "fallback", where + ".extensions.EXT_meshopt_compression",
                b.isMeshoptFallback)) {
            return false;
        }
    }
    return true;
}

// Requires at least one primitive and fails if any of them fails. Weights are held to the same
// strictness; only the morph target names are allowed to be malformed.
bool readMesh(PropertyReader& r, object o, const std::string& where, Mesh& mesh) {
    element e;
    array primitives;
    if (!r.optString(o, "name", where, mesh.name)) return false;
    if (!PropertyReader::has(o, "primitives", e)) return r.fail(where, "'primitives' is required");
    if (!r.asArray(e, where + ".primitives", primitives)) return false;
    if (primitives.size() == 0) return r.fail(where + ".primitives", "must not be empty");
    size_t i = 0;
    for (element item : primitives) {
        const std::string ppath = where + ".primitives[" + std::to_string(i++) + "]";
        object primitive;
        // The primitive is created in the vector first and filled in place through back(). After a
        // failure the vector therefore still holds the unfinished one, and the mesh should not be
        // used.
        mesh.primitives.emplace_back();
        if (!r.asObject(item, ppath, primitive) ||
                !readPrimitive(r, primitive, ppath, mesh.primitives.back())) {
            return false;
        }
    }
    if (!r.optFloatVector(o, "weights", where, mesh.weights)) return false;
    PropertyReader::extras(o, "extras", mesh.extras);
    object extras;
    // extras may hold any JSON value, so a number or string there simply skips the names.
    // Comparing the error code keeps a wrong type from being treated as a failure of the mesh.
    if (PropertyReader::has(o, "extras", e) && e.get_object().get(extras) == simdjson::SUCCESS) {
        // Names of morph targets are a convention, not a rule: ignore them when malformed.
        std::string ignored;
        // A second reader with its own string keeps a complaint about the names out of r, which
        // would otherwise carry an error for a mesh that loads.
        PropertyReader lenient(ignored);
        if (!lenient.optStrings(extras, "targetNames", where, mesh.targetNames)) {
            // Drops whatever was read before the bad entry, so the names are never a partial list.
            mesh.targetNames.clear();
        }
    }
    return true;
}

} // namespace filament::gltfio::doc::json
