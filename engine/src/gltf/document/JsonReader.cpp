#include "gltf/document/JsonReader.h"

#include <simdjson.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace filament::gltfio::doc {

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// Doubles outside the float range become infinities instead of undefined conversions.
float toFloat(double value) noexcept {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (value > double(FLT_MAX)) return std::numeric_limits<float>::infinity();
    if (value < -double(FLT_MAX)) return -std::numeric_limits<float>::infinity();
    return float(value);
}

std::string indexed(const char* collection, size_t index) {
    return std::string(collection) + "[" + std::to_string(index) + "]";
}

// Reads typed properties, keeping the first error as "<where>.<key>: <what>".
class Reader {
public:
    explicit Reader(std::string& error) : mError(error) {}

    bool fail(const std::string& where, const std::string& what) {
        mError = where + ": " + what;
        return false;
    }

    static bool has(object o, const char* key, element& out) {
        return o.at_key(key).get(out) == simdjson::SUCCESS;
    }

    bool asObject(element e, const std::string& where, object& out) {
        return e.get_object().get(out) == simdjson::SUCCESS || fail(where, "must be an object");
    }

    bool asArray(element e, const std::string& where, array& out) {
        return e.get_array().get(out) == simdjson::SUCCESS || fail(where, "must be an array");
    }

    bool optObject(object o, const char* key, const std::string& where, object& out,
            bool& present) {
        element e;
        present = has(o, key, e);
        return !present || asObject(e, where + "." + key, out);
    }

    bool optString(object o, const char* key, const std::string& where, std::string& out) {
        element e;
        if (!has(o, key, e)) return true;
        std::string_view s;
        if (e.get_string().get(s) != simdjson::SUCCESS) {
            return fail(where + "." + key, "must be a string");
        }
        out.assign(s.data(), s.size());
        return true;
    }

    bool uintValue(element e, const std::string& where, uint64_t& out) {
        if (e.get_uint64().get(out) == simdjson::SUCCESS) return true;
        // Integral doubles ("3.0") are numbers too; anything else is not an integer.
        double d = 0.0;
        if (e.get_double().get(d) == simdjson::SUCCESS && d >= 0.0 && d < 9007199254740992.0 &&
                std::floor(d) == d) {
            out = uint64_t(d);
            return true;
        }
        return fail(where, "must be a non-negative integer");
    }

    bool optUint(object o, const char* key, const std::string& where, uint64_t& out,
            bool* present = nullptr) {
        element e;
        const bool found = has(o, key, e);
        if (present) *present = found;
        return !found || uintValue(e, where + "." + key, out);
    }

    bool reqUint(object o, const char* key, const std::string& where, uint64_t& out) {
        element e;
        if (!has(o, key, e)) return fail(where, std::string("'") + key + "' is required");
        return uintValue(e, where + "." + key, out);
    }

    bool optUint32(object o, const char* key, const std::string& where, uint32_t& out) {
        uint64_t value = out;
        if (!optUint(o, key, where, value)) return false;
        if (value > UINT32_MAX) return fail(where + "." + key, "is too large");
        out = uint32_t(value);
        return true;
    }

    bool indexValue(element e, const std::string& where, uint32_t& out) {
        uint64_t value = 0;
        if (!uintValue(e, where, value)) return false;
        if (value > uint64_t(INT32_MAX)) {
            return fail(where, "index " + std::to_string(value) + " is out of range");
        }
        out = uint32_t(value);
        return true;
    }

    bool optIndex(object o, const char* key, const std::string& where, int32_t& out) {
        element e;
        if (!has(o, key, e)) return true;
        uint32_t value = 0;
        if (!indexValue(e, where + "." + key, value)) return false;
        out = int32_t(value);
        return true;
    }

    bool reqIndex(object o, const char* key, const std::string& where, uint32_t& out) {
        element e;
        if (!has(o, key, e)) return fail(where, std::string("'") + key + "' is required");
        return indexValue(e, where + "." + key, out);
    }

    bool numberValue(element e, const std::string& where, double& out) {
        return e.get_double().get(out) == simdjson::SUCCESS || fail(where, "must be a number");
    }

    bool optFloat(object o, const char* key, const std::string& where, float& out,
            bool* present = nullptr) {
        element e;
        const bool found = has(o, key, e);
        if (present) *present = found;
        if (!found) return true;
        double value = 0.0;
        if (!numberValue(e, where + "." + key, value)) return false;
        out = toFloat(value);
        return true;
    }

    bool reqFloat(object o, const char* key, const std::string& where, float& out) {
        element e;
        if (!has(o, key, e)) return fail(where, std::string("'") + key + "' is required");
        double value = 0.0;
        if (!numberValue(e, where + "." + key, value)) return false;
        out = toFloat(value);
        return true;
    }

    bool optBool(object o, const char* key, const std::string& where, bool& out) {
        element e;
        if (!has(o, key, e)) return true;
        return e.get_bool().get(out) == simdjson::SUCCESS ||
                fail(where + "." + key, "must be a boolean");
    }

    // A number array of exactly `n` elements.
    bool optFloats(object o, const char* key, const std::string& where, float* out, size_t n,
            bool* present = nullptr) {
        element e;
        const bool found = has(o, key, e);
        if (present) *present = found;
        if (!found) return true;
        const std::string path = where + "." + key;
        array a;
        if (!asArray(e, path, a)) return false;
        if (a.size() != n) return fail(path, "must have " + std::to_string(n) + " elements");
        size_t i = 0;
        for (element item : a) {
            double value = 0.0;
            if (i == n) return fail(path, "must have " + std::to_string(n) + " elements");
            if (!numberValue(item, path, value)) return false;
            out[i++] = toFloat(value);
        }
        return true;
    }

    bool optNumbers(object o, const char* key, const std::string& where,
            std::vector<double>& out) {
        element e;
        if (!has(o, key, e)) return true;
        const std::string path = where + "." + key;
        array a;
        if (!asArray(e, path, a)) return false;
        out.clear();
        for (element item : a) {
            double value = 0.0;
            if (!numberValue(item, path, value)) return false;
            out.push_back(value);
        }
        return true;
    }

    bool optFloatVector(object o, const char* key, const std::string& where,
            std::vector<float>& out) {
        std::vector<double> values;
        if (!optNumbers(o, key, where, values)) return false;
        out.clear();
        for (double v : values) out.push_back(toFloat(v));
        return true;
    }

    bool optIndices(object o, const char* key, const std::string& where,
            std::vector<uint32_t>& out) {
        element e;
        if (!has(o, key, e)) return true;
        const std::string path = where + "." + key;
        array a;
        if (!asArray(e, path, a)) return false;
        out.clear();
        for (element item : a) {
            uint32_t value = 0;
            if (!indexValue(item, path, value)) return false;
            out.push_back(value);
        }
        return true;
    }

    bool optStrings(object o, const char* key, const std::string& where,
            std::vector<std::string>& out) {
        element e;
        if (!has(o, key, e)) return true;
        const std::string path = where + "." + key;
        array a;
        if (!asArray(e, path, a)) return false;
        for (element item : a) {
            std::string_view s;
            if (item.get_string().get(s) != simdjson::SUCCESS) {
                return fail(path, "must hold strings");
            }
            out.emplace_back(s.data(), s.size());
        }
        return true;
    }

    static void extras(object o, const char* key, std::string& out) {
        element e;
        if (has(o, key, e)) out = simdjson::minify(e);
    }

    // Calls read(object, where, index) for every item of the top-level array `key`.
    template<typename T, typename F>
    bool collection(object root, const char* key, std::vector<T>& out, F&& read) {
        element e;
        if (!has(root, key, e)) return true;
        array a;
        if (!asArray(e, key, a)) return false;
        // Grown one item at a time: array::size() saturates on huge arrays.
        out.clear();
        for (element item : a) {
            const std::string where = indexed(key, out.size());
            object o;
            out.emplace_back();
            if (!asObject(item, where, o) || !read(o, where, out.back())) return false;
        }
        return true;
    }

private:
    std::string& mError;
};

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
            if (name.compare(0, length, prefix) != 0 || name.size() == length ||
                    name.size() > length + 6) {
                continue;
            }
            uint32_t set = 0;
            for (size_t i = length; i < name.size(); i++) {
                if (name[i] < '0' || name[i] > '9') return true;   // "TEXCOORD_x": custom
                set = set * 10 + uint32_t(name[i] - '0');
            }
            attribute.semantic = semantic;
            attribute.set = set;
        }
    }
    return true;
}

bool readAttributes(Reader& r, object attributes, const std::string& where,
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

bool readTextureInfo(Reader& r, object material, const char* key, const std::string& where,
        TextureInfo& info, const char* scaleKey) {
    object o;
    bool present;
    if (!r.optObject(material, key, where, o, present)) return false;
    if (!present) return true;
    const std::string path = where + "." + key;
    uint32_t index;
    if (!r.reqIndex(o, "index", path, index) || !r.optUint32(o, "texCoord", path, info.texCoord)) {
        return false;
    }
    info.texture = int32_t(index);
    if (scaleKey && !r.optFloat(o, scaleKey, path, info.scale)) return false;

    object extensions, transform;
    if (!r.optObject(o, "extensions", path, extensions, present)) return false;
    if (!present) return true;
    if (!r.optObject(extensions, "KHR_texture_transform", path + ".extensions", transform,
            info.hasTransform)) {
        return false;
    }
    if (!info.hasTransform) return true;
    const std::string tpath = path + ".extensions.KHR_texture_transform";
    TextureTransform& t = info.transform;
    return r.optFloats(transform, "offset", tpath, &t.offset.x, 2) &&
            r.optFloat(transform, "rotation", tpath, t.rotation) &&
            r.optFloats(transform, "scale", tpath, &t.scale.x, 2) &&
            r.optIndex(transform, "texCoord", tpath, t.texCoord);
}

bool readAsset(Reader& r, object root, Asset& asset) {
    element e;
    if (!Reader::has(root, "asset", e)) return r.fail("document", "'asset' is required");
    object o;
    if (!r.asObject(e, "asset", o)) return false;
    element version;
    if (!Reader::has(o, "version", version)) return r.fail("asset", "'version' is required");
    return r.optString(o, "version", "asset", asset.version) &&
            r.optString(o, "minVersion", "asset", asset.minVersion) &&
            r.optString(o, "generator", "asset", asset.generator) &&
            r.optString(o, "copyright", "asset", asset.copyright);
}

bool readAccessor(Reader& r, object o, const std::string& where, Accessor& a) {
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
    if (!Reader::has(o, "type", typeElement)) return r.fail(where, "'type' is required");
    if (!r.optString(o, "type", where, type)) return false;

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
    a.count = uint32_t(count);
    if (a.componentType == ComponentType::Float || a.componentType == ComponentType::UnsignedInt) {
        a.normalized = false;   // meaningless there; tolerated
    }
    if (!r.optNumbers(o, "min", where, a.min) || !r.optNumbers(o, "max", where, a.max)) {
        return false;
    }

    object sparse;
    if (!r.optObject(o, "sparse", where, sparse, a.hasSparse)) return false;
    if (a.bufferView == kNone && hasByteOffset && !a.hasSparse) {
        return r.fail(where, "'byteOffset' given without 'bufferView'");
    }
    if (!a.hasSparse) return true;

    const std::string spath = where + ".sparse";
    uint64_t sparseCount;
    element e;
    object indices, values;
    if (!r.reqUint(sparse, "count", spath, sparseCount)) return false;
    if (!Reader::has(sparse, "indices", e) || !r.asObject(e, spath + ".indices", indices)) {
        return r.fail(spath, "'indices' is required");
    }
    if (!Reader::has(sparse, "values", e) || !r.asObject(e, spath + ".values", values)) {
        return r.fail(spath, "'values' is required");
    }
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
    if (indexType != 5121 && indexType != 5123 && indexType != 5125) {
        return r.fail(spath + ".indices.componentType", "must be an unsigned integer type");
    }
    a.sparse.indicesComponentType = ComponentType(indexType);
    return true;
}

bool readBufferView(Reader& r, object o, const std::string& where, BufferView& v) {
    if (!r.optString(o, "name", where, v.name) || !r.reqIndex(o, "buffer", where, v.buffer) ||
            !r.optUint(o, "byteOffset", where, v.byteOffset) ||
            !r.reqUint(o, "byteLength", where, v.byteLength) ||
            !r.optUint32(o, "byteStride", where, v.byteStride) ||
            !r.optUint32(o, "target", where, v.target)) {
        return false;
    }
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
    if (stride < 1 || stride > 256 || count > UINT32_MAX) {
        return r.fail(mpath, "byteStride or count out of range");
    }
    m.byteStride = uint32_t(stride);
    m.count = uint32_t(count);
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

bool readBuffer(Reader& r, object o, const std::string& where, Buffer& b) {
    element uri;
    if (!r.optString(o, "name", where, b.name) || !r.reqUint(o, "byteLength", where, b.byteLength) ||
            !r.optString(o, "uri", where, b.uri)) {
        return false;
    }
    b.isGlbBin = !Reader::has(o, "uri", uri);   // confirmed or refused by validation
    object extensions, meshopt;
    bool present;
    if (!r.optObject(o, "extensions", where, extensions, present)) return false;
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

bool readImage(Reader& r, object o, const std::string& where, Image& image) {
    return r.optString(o, "name", where, image.name) && r.optString(o, "uri", where, image.uri) &&
            r.optString(o, "mimeType", where, image.mimeType) &&
            r.optIndex(o, "bufferView", where, image.bufferView);
}

bool readSampler(Reader& r, object o, const std::string& where, Sampler& s) {
    return r.optString(o, "name", where, s.name) &&
            r.optUint32(o, "magFilter", where, s.magFilter) &&
            r.optUint32(o, "minFilter", where, s.minFilter) &&
            r.optUint32(o, "wrapS", where, s.wrapS) && r.optUint32(o, "wrapT", where, s.wrapT);
}

bool readTexture(Reader& r, object o, const std::string& where, Texture& t) {
    if (!r.optString(o, "name", where, t.name) || !r.optIndex(o, "sampler", where, t.sampler) ||
            !r.optIndex(o, "source", where, t.source)) {
        return false;
    }
    object extensions, basisu;
    bool present;
    if (!r.optObject(o, "extensions", where, extensions, present)) return false;
    if (!present) return true;
    if (!r.optObject(extensions, "KHR_texture_basisu", where + ".extensions", basisu, present)) {
        return false;
    }
    return !present ||
            r.optIndex(basisu, "source", where + ".extensions.KHR_texture_basisu", t.basisuSource);
}

bool readMaterial(Reader& r, object o, const std::string& where, Material& m) {
    object pbr;
    bool present;
    std::string alphaMode = "OPAQUE";
    if (!r.optString(o, "name", where, m.name) ||
            !r.optObject(o, "pbrMetallicRoughness", where, pbr, present)) {
        return false;
    }
    if (present) {
        const std::string ppath = where + ".pbrMetallicRoughness";
        if (!r.optFloats(pbr, "baseColorFactor", ppath, &m.baseColorFactor.x, 4) ||
                !readTextureInfo(r, pbr, "baseColorTexture", ppath, m.baseColorTexture, nullptr) ||
                !r.optFloat(pbr, "metallicFactor", ppath, m.metallicFactor) ||
                !r.optFloat(pbr, "roughnessFactor", ppath, m.roughnessFactor) ||
                !readTextureInfo(r, pbr, "metallicRoughnessTexture", ppath,
                        m.metallicRoughnessTexture, nullptr)) {
            return false;
        }
    }
    if (!readTextureInfo(r, o, "normalTexture", where, m.normalTexture, "scale") ||
            !readTextureInfo(r, o, "occlusionTexture", where, m.occlusionTexture, "strength") ||
            !readTextureInfo(r, o, "emissiveTexture", where, m.emissiveTexture, nullptr) ||
            !r.optFloats(o, "emissiveFactor", where, &m.emissiveFactor.x, 3) ||
            !r.optString(o, "alphaMode", where, alphaMode) ||
            !r.optFloat(o, "alphaCutoff", where, m.alphaCutoff) ||
            !r.optBool(o, "doubleSided", where, m.doubleSided)) {
        return false;
    }
    if (alphaMode == "OPAQUE") m.alphaMode = AlphaMode::Opaque;
    else if (alphaMode == "MASK") m.alphaMode = AlphaMode::Mask;
    else if (alphaMode == "BLEND") m.alphaMode = AlphaMode::Blend;
    else return r.fail(where + ".alphaMode", "unknown alpha mode \"" + alphaMode + "\"");

    object extensions, ext;
    if (!r.optObject(o, "extensions", where, extensions, present)) return false;
    if (present) {
        Reader::extras(o, "extensions", m.extensions);
        const std::string epath = where + ".extensions";
        if (!r.optObject(extensions, "KHR_materials_unlit", epath, ext, m.unlit) ||
                !r.optObject(extensions, "KHR_materials_emissive_strength", epath, ext, present)) {
            return false;
        }
        if (present && !r.optFloat(ext, "emissiveStrength",
                epath + ".KHR_materials_emissive_strength", m.emissiveStrength)) {
            return false;
        }
    }
    Reader::extras(o, "extras", m.extras);
    return true;
}

bool readPrimitive(Reader& r, object o, const std::string& where, Primitive& p) {
    element e;
    object attributes;
    if (!Reader::has(o, "attributes", e)) return r.fail(where, "'attributes' is required");
    if (!r.asObject(e, where + ".attributes", attributes) ||
            !readAttributes(r, attributes, where + ".attributes", p.attributes) ||
            !r.optIndex(o, "indices", where, p.indices) ||
            !r.optIndex(o, "material", where, p.material)) {
        return false;
    }
    uint64_t mode = 4;
    if (!r.optUint(o, "mode", where, mode)) return false;
    if (mode > 6) return r.fail(where + ".mode", "invalid primitive mode " + std::to_string(mode));
    p.mode = PrimitiveMode(mode);

    if (Reader::has(o, "targets", e)) {
        array targets;
        if (!r.asArray(e, where + ".targets", targets)) return false;
        size_t i = 0;
        for (element item : targets) {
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
    if (!r.optObject(extensions, "KHR_draco_mesh_compression", epath, draco, p.hasDraco)) {
        return false;
    }
    if (!p.hasDraco) return true;
    const std::string dpath = epath + ".KHR_draco_mesh_compression";
    if (!r.reqIndex(draco, "bufferView", dpath, p.draco.bufferView)) return false;
    if (!Reader::has(draco, "attributes", e)) return r.fail(dpath, "'attributes' is required");
    object dracoAttributes;
    if (!r.asObject(e, dpath + ".attributes", dracoAttributes)) return false;
    for (auto field : dracoAttributes) {
        uint32_t id;
        const std::string name(field.key);
        if (!r.indexValue(field.value, dpath + ".attributes." + name, id)) return false;
        p.draco.attributes.emplace_back(name, id);
    }
    return true;
}

bool readMesh(Reader& r, object o, const std::string& where, Mesh& mesh) {
    element e;
    array primitives;
    if (!r.optString(o, "name", where, mesh.name)) return false;
    if (!Reader::has(o, "primitives", e)) return r.fail(where, "'primitives' is required");
    if (!r.asArray(e, where + ".primitives", primitives)) return false;
    if (primitives.size() == 0) return r.fail(where + ".primitives", "must not be empty");
    size_t i = 0;
    for (element item : primitives) {
        const std::string ppath = where + ".primitives[" + std::to_string(i++) + "]";
        object primitive;
        mesh.primitives.emplace_back();
        if (!r.asObject(item, ppath, primitive) ||
                !readPrimitive(r, primitive, ppath, mesh.primitives.back())) {
            return false;
        }
    }
    if (!r.optFloatVector(o, "weights", where, mesh.weights)) return false;
    Reader::extras(o, "extras", mesh.extras);
    object extras;
    if (Reader::has(o, "extras", e) && e.get_object().get(extras) == simdjson::SUCCESS) {
        // Names of morph targets are a convention, not a rule: ignore them when malformed.
        std::string ignored;
        Reader lenient(ignored);
        if (!lenient.optStrings(extras, "targetNames", where, mesh.targetNames)) {
            mesh.targetNames.clear();
        }
    }
    return true;
}

bool readNode(Reader& r, object o, const std::string& where, Node& node) {
    bool hasMatrix = false;
    if (!r.optString(o, "name", where, node.name) ||
            !r.optIndices(o, "children", where, node.children) ||
            !r.optIndex(o, "mesh", where, node.mesh) || !r.optIndex(o, "skin", where, node.skin) ||
            !r.optIndex(o, "camera", where, node.camera) ||
            !r.optFloats(o, "matrix", where, &node.matrix[0][0], 16, &hasMatrix) ||
            !r.optFloats(o, "translation", where, &node.translation.x, 3) ||
            !r.optFloats(o, "rotation", where, &node.rotation.x, 4) ||
            !r.optFloats(o, "scale", where, &node.scale.x, 3) ||
            !r.optFloatVector(o, "weights", where, node.weights)) {
        return false;
    }
    node.hasMatrix = hasMatrix;
    object extensions, lights;
    bool present;
    if (!r.optObject(o, "extensions", where, extensions, present)) return false;
    if (present) {
        if (!r.optObject(extensions, "KHR_lights_punctual", where + ".extensions", lights,
                present)) {
            return false;
        }
        if (present &&
                !r.optIndex(lights, "light", where + ".extensions.KHR_lights_punctual", node.light)) {
            return false;
        }
    }
    Reader::extras(o, "extras", node.extras);
    return true;
}

bool readSkin(Reader& r, object o, const std::string& where, Skin& skin) {
    element e;
    if (!Reader::has(o, "joints", e)) return r.fail(where, "'joints' is required");
    if (!r.optString(o, "name", where, skin.name) ||
            !r.optIndex(o, "inverseBindMatrices", where, skin.inverseBindMatrices) ||
            !r.optIndex(o, "skeleton", where, skin.skeleton) ||
            !r.optIndices(o, "joints", where, skin.joints)) {
        return false;
    }
    if (skin.joints.empty()) return r.fail(where + ".joints", "must not be empty");
    return true;
}

bool readAnimation(Reader& r, object o, const std::string& where, Animation& animation) {
    element e;
    array channels, samplers;
    if (!r.optString(o, "name", where, animation.name)) return false;
    if (!Reader::has(o, "channels", e) || !r.asArray(e, where + ".channels", channels)) {
        return r.fail(where, "'channels' is required");
    }
    if (!Reader::has(o, "samplers", e) || !r.asArray(e, where + ".samplers", samplers)) {
        return r.fail(where, "'samplers' is required");
    }
    size_t i = 0;
    for (element item : samplers) {
        const std::string spath = where + ".samplers[" + std::to_string(i++) + "]";
        object so;
        AnimationSampler sampler;
        std::string interpolation = "LINEAR";
        if (!r.asObject(item, spath, so) || !r.reqIndex(so, "input", spath, sampler.input) ||
                !r.reqIndex(so, "output", spath, sampler.output) ||
                !r.optString(so, "interpolation", spath, interpolation)) {
            return false;
        }
        if (interpolation == "LINEAR") sampler.interpolation = Interpolation::Linear;
        else if (interpolation == "STEP") sampler.interpolation = Interpolation::Step;
        else if (interpolation == "CUBICSPLINE") sampler.interpolation = Interpolation::CubicSpline;
        else return r.fail(spath + ".interpolation", "unknown interpolation \"" + interpolation + "\"");
        animation.samplers.push_back(sampler);
    }
    i = 0;
    for (element item : channels) {
        const std::string cpath = where + ".channels[" + std::to_string(i++) + "]";
        object co, target;
        AnimationChannel channel;
        std::string path;
        if (!r.asObject(item, cpath, co) || !r.reqIndex(co, "sampler", cpath, channel.sampler)) {
            return false;
        }
        if (!Reader::has(co, "target", e) || !r.asObject(e, cpath + ".target", target)) {
            return r.fail(cpath, "'target' is required");
        }
        if (!Reader::has(target, "path", e)) return r.fail(cpath + ".target", "'path' is required");
        if (!r.optIndex(target, "node", cpath + ".target", channel.node) ||
                !r.optString(target, "path", cpath + ".target", path)) {
            return false;
        }
        if (path == "translation") channel.path = AnimationPath::Translation;
        else if (path == "rotation") channel.path = AnimationPath::Rotation;
        else if (path == "scale") channel.path = AnimationPath::Scale;
        else if (path == "weights") channel.path = AnimationPath::Weights;
        else channel.node = kNone;   // a path of some extension: nothing we animate
        animation.channels.push_back(channel);
    }
    return true;
}

bool readCamera(Reader& r, object o, const std::string& where, Camera& camera) {
    std::string type;
    element e;
    if (!Reader::has(o, "type", e)) return r.fail(where, "'type' is required");
    if (!r.optString(o, "name", where, camera.name) || !r.optString(o, "type", where, type)) {
        return false;
    }
    object projection;
    if (type == "perspective") {
        camera.type = Camera::Type::Perspective;
        if (!Reader::has(o, "perspective", e) || !r.asObject(e, where + ".perspective", projection)) {
            return r.fail(where, "'perspective' is required");
        }
        const std::string p = where + ".perspective";
        return r.optFloat(projection, "aspectRatio", p, camera.aspectRatio) &&
                r.reqFloat(projection, "yfov", p, camera.yfov) &&
                r.reqFloat(projection, "znear", p, camera.znear) &&
                r.optFloat(projection, "zfar", p, camera.zfar);
    }
    if (type == "orthographic") {
        camera.type = Camera::Type::Orthographic;
        if (!Reader::has(o, "orthographic", e) ||
                !r.asObject(e, where + ".orthographic", projection)) {
            return r.fail(where, "'orthographic' is required");
        }
        const std::string p = where + ".orthographic";
        return r.reqFloat(projection, "xmag", p, camera.xmag) &&
                r.reqFloat(projection, "ymag", p, camera.ymag) &&
                r.reqFloat(projection, "znear", p, camera.znear) &&
                r.reqFloat(projection, "zfar", p, camera.zfar);
    }
    return r.fail(where + ".type", "unknown camera type \"" + type + "\"");
}

bool readLight(Reader& r, object o, const std::string& where, Light& light) {
    std::string type;
    element e;
    if (!Reader::has(o, "type", e)) return r.fail(where, "'type' is required");
    if (!r.optString(o, "name", where, light.name) || !r.optString(o, "type", where, type) ||
            !r.optFloats(o, "color", where, &light.color.x, 3) ||
            !r.optFloat(o, "intensity", where, light.intensity) ||
            !r.optFloat(o, "range", where, light.range)) {
        return false;
    }
    if (type == "directional") light.type = Light::Type::Directional;
    else if (type == "point") light.type = Light::Type::Point;
    else if (type == "spot") light.type = Light::Type::Spot;
    else return r.fail(where + ".type", "unknown light type \"" + type + "\"");
    object spot;
    bool present;
    if (!r.optObject(o, "spot", where, spot, present)) return false;
    return !present || (r.optFloat(spot, "innerConeAngle", where + ".spot", light.innerConeAngle) &&
            r.optFloat(spot, "outerConeAngle", where + ".spot", light.outerConeAngle));
}

bool readScene(Reader& r, object o, const std::string& where, Scene& scene) {
    return r.optString(o, "name", where, scene.name) &&
            r.optIndices(o, "nodes", where, scene.nodes);
}

bool readLights(Reader& r, object root, Document& document) {
    object extensions, lights;
    bool present;
    if (!r.optObject(root, "extensions", "document", extensions, present)) return false;
    if (!present) return true;
    if (!r.optObject(extensions, "KHR_lights_punctual", "extensions", lights, present)) {
        return false;
    }
    if (!present) return true;
    return r.collection(lights, "lights", document.lights,
            [&](object o, const std::string& where, Light& light) {
                return readLight(r, o, "KHR_lights_punctual." + where, light);
            });
}

} // namespace

bool readJson(const char* json, size_t size, Document& out, std::string& error) {
    if (size >= 3 && uint8_t(json[0]) == 0xEF && uint8_t(json[1]) == 0xBB &&
            uint8_t(json[2]) == 0xBF) {
        error = "invalid JSON: byte order mark at the start";
        return false;
    }
    simdjson::dom::parser parser;
    element root;
    const auto status = parser.parse(json, size, true).get(root);
    if (status != simdjson::SUCCESS) {
        error = std::string("invalid JSON: ") + simdjson::error_message(status);
        return false;
    }
    Reader r(error);
    object o;
    if (root.get_object().get(o) != simdjson::SUCCESS) {
        error = "invalid glTF: the JSON top level is not an object";
        return false;
    }
    const auto each = [&r](auto reader) {
        return [&r, reader](object item, const std::string& where, auto& value) {
            return reader(r, item, where, value);
        };
    };
    if (!readAsset(r, o, out.asset) ||
            !r.optIndex(o, "scene", "document", out.scene) ||
            !r.optStrings(o, "extensionsUsed", "document", out.extensionsUsed) ||
            !r.optStrings(o, "extensionsRequired", "document", out.extensionsRequired) ||
            !r.collection(o, "accessors", out.accessors, each(readAccessor)) ||
            !r.collection(o, "bufferViews", out.bufferViews, each(readBufferView)) ||
            !r.collection(o, "buffers", out.buffers, each(readBuffer)) ||
            !r.collection(o, "images", out.images, each(readImage)) ||
            !r.collection(o, "samplers", out.samplers, each(readSampler)) ||
            !r.collection(o, "textures", out.textures, each(readTexture)) ||
            !r.collection(o, "materials", out.materials, each(readMaterial)) ||
            !r.collection(o, "meshes", out.meshes, each(readMesh)) ||
            !r.collection(o, "nodes", out.nodes, each(readNode)) ||
            !r.collection(o, "skins", out.skins, each(readSkin)) ||
            !r.collection(o, "animations", out.animations, each(readAnimation)) ||
            !r.collection(o, "cameras", out.cameras, each(readCamera)) ||
            !r.collection(o, "scenes", out.scenes, each(readScene)) ||
            !readLights(r, o, out)) {
        return false;
    }
    Reader::extras(o, "extras", out.extras);
    return true;
}

} // namespace filament::gltfio::doc
