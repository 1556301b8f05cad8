/*
 * Cross-checks a parsed Document: indices against the collections they point into, byte ranges
 * against their buffers, and counts that have to agree with one another. The checks run in a fixed
 * order, since later ones follow indices that earlier ones have proved. The first failure ends the
 * run and leaves its message, "<where>: <what>", in the caller's string. Some steps also complete
 * the document: they decode data: URIs, fill in MIME types, set the nodes' parents and drop morph
 * target names that do not match. A document that fails may therefore already be partly changed.
 */
#include "gltf/document/Validate.h"

#include "gltf/document/DataUri.h"
#include "gltf/document/DecodeBudget.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace filament::gltfio::doc {

namespace {

// Looked up only for extensionsRequired. A file may list other names in extensionsUsed and still
// load, as long as it does not require them.
const char* const kSupportedExtensions[] = {
    "KHR_lights_punctual", "KHR_materials_unlit", "KHR_texture_transform",
    "KHR_mesh_quantization", "KHR_draco_mesh_compression", "EXT_meshopt_compression",
    "KHR_texture_basisu",
};

bool supported(const std::string& name) {
    for (const char* known : kSupportedExtensions) {
        if (name == known) return true;
    }
    // Material extensions that only add parameters keep the core model meaningful; the
    // specular-glossiness model replaces it.
    return name.compare(0, 14, "KHR_materials_") == 0 &&
            name != "KHR_materials_pbrSpecularGlossiness";
}

std::string at(const char* collection, size_t index) {
    return std::string(collection) + "[" + std::to_string(index) + "]";
}

// Collects the first failure as "<where>: <what>".
class Checker {
public:
    // Keeps a reference to the caller's string, which is written only by fail().
    explicit Checker(std::string& error) : mError(error) {}

    // Returns false in every case so that checks can return it directly. A second call would
    // replace the first message, so callers stop at the first failure.
    bool fail(const std::string& where, const std::string& what) {
        mError = where + ": " + what;
        return false;
    }

    // `where` is the place's text, or a function giving it: called only on failure.
    template<typename Collection, typename Where>
    bool index(int64_t value, const Collection& c, const Where& where, const char* what) {
        // `value` is a signed 64-bit number so that both int32_t and uint32_t indices arrive
        // unchanged. A negative one is refused before the unsigned cast. Index 7 into 3 buffers
        // gives "buffer 7 does not exist (3 in the file)".
        if (value >= 0 && uint64_t(value) < c.size()) return true;
        return fail(text(where), std::string(what) + " " + std::to_string(value) +
                " does not exist (" + std::to_string(c.size()) + " in the file)");
    }

    // offset + length <= limit, overflow-safe.
    static bool fits(uint64_t offset, uint64_t length, uint64_t limit) noexcept {
        // The subtraction is done only once offset <= limit is known, so it cannot wrap, whereas
        // offset + length could. With limit 100 and offset 16, lengths up to 84 fit. A length of 0
        // fits even at offset 100.
        return offset <= limit && length <= limit - offset;
    }

private:
    // For a string or a literal these two overloads win over the template below, so the template
    // gets only callables, such as those validateNodes() passes.
    static const std::string& text(const std::string& where) { return where; }
    static std::string text(const char* where) { return where; }
    template<typename F>
    static std::string text(const F& where) { return where(); }

    std::string& mError;
};

bool validateAsset(Checker& c, const Document& d) {
    // Accepts digits, one dot, digits, with at most four digits on either side. "2.0" gives 2 and
    // 0; "2", ".0", "2." and "2.0.1" are refused.
    const auto majorOf = [](const std::string& v, int& major, int& minor) {
        const size_t dot = v.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == v.size() || dot > 4 ||
                v.size() - dot > 5) {
            return false;
        }
        // std::stoi would take a sign or leading spaces and throws when it finds no digits, so all
        // characters are checked first. With at most four digits the result cannot overflow
        // either.
        for (size_t i = 0; i < v.size(); i++) {
            if (i != dot && (v[i] < '0' || v[i] > '9')) return false;
        }
        major = std::stoi(v.substr(0, dot));
        minor = std::stoi(v.substr(dot + 1));
        return true;
    };
    int major = 0, minor = 0;
    if (!majorOf(d.asset.version, major, minor)) {
        return c.fail("asset.version", "\"" + d.asset.version + "\" is not a glTF version");
    }
    // The minor number is not looked at: a "2.1" file loads unless its minVersion asks for more
    // than 2.0.
    if (major != 2) {
        return c.fail("asset.version", "glTF " + d.asset.version + " is not supported (only 2.x)");
    }
    if (!d.asset.minVersion.empty()) {
        if (!majorOf(d.asset.minVersion, major, minor)) {
            return c.fail("asset.minVersion", "\"" + d.asset.minVersion + "\" is not a version");
        }
        // minVersion is the least version a reader must support, so here the minor number counts
        // as well: "2.0" passes and "2.1" does not.
        if (major != 2 || minor > 0) {
            return c.fail("asset.minVersion", "glTF " + d.asset.minVersion + " is not supported");
        }
    }
    // A set, so that many required names do not each scan the whole list.
    const std::unordered_set<std::string> used(d.extensionsUsed.begin(), d.extensionsUsed.end());
    for (const std::string& required : d.extensionsRequired) {
        if (used.count(required) == 0) {
            return c.fail("extensionsRequired",
                    "\"" + required + "\" is required but not in extensionsUsed");
        }
        if (!supported(required)) {
            return c.fail("extensionsRequired",
                    "required extension \"" + required + "\" is not supported");
        }
    }
    return true;
}

bool validateBuffers(Checker& c, Document& d) {
    for (size_t i = 0; i < d.buffers.size(); i++) {
        Buffer& b = d.buffers[i];
        const std::string where = at("buffers", i);
        // Tested before the uri, because these buffers have none and would otherwise be reported
        // as having an empty one.
        if (b.isGlbBin) {
            // No uri: the GLB BIN chunk (buffer 0 only), or a meshopt fallback with no data.
            if (b.isMeshoptFallback) {
                // Clearing the flag means that, once this function succeeds, isGlbBin is left only
                // on buffer 0, the one really backed by the BIN chunk. The fallback buffer goes on
                // without bytes, and validateBufferViews() makes sure it is never read directly.
                b.isGlbBin = false;
                continue;
            }
            if (!d.isGlb || i != 0) {
                return c.fail(where, "has no uri (only buffer 0 of a GLB may omit it)");
            }
            if (!d.hasBinChunk) {
                return c.fail(where, "refers to the GLB BIN chunk, but the file has none");
            }
            // Only a chunk that is too short fails. A longer one is normal because GLB chunks are
            // padded to 4 bytes: a byteLength of 10 goes with a chunk of 12.
            if (d.binChunkSize < b.byteLength) {
                return c.fail(where, "byteLength " + std::to_string(b.byteLength) +
                        " exceeds the BIN chunk's " + std::to_string(d.binChunkSize) + " bytes");
            }
            continue;
        }
        if (b.uri.empty()) {
            return c.fail(where + ".uri", "is empty");
        }
        // Other URIs are left as they are. Their files are not opened here, so their real size is
        // not compared with byteLength.
        if (isDataUri(b.uri)) {
            std::string mime, error;
            if (!decodeDataUri(b.uri, mime, b.data, error)) {
                return c.fail(where + ".uri", error);
            }
            if (mime != "application/octet-stream" && mime != "application/gltf-buffer") {
                return c.fail(where + ".uri", "data: URI of type \"" + mime + "\" is not a buffer");
            }
            // As with the BIN chunk, surplus bytes are accepted and missing ones are not. Later
            // range checks go by byteLength, so the data must cover it.
            if (b.data.size() < b.byteLength) {
                return c.fail(where, "data: URI holds " + std::to_string(b.data.size()) +
                        " bytes, byteLength says " + std::to_string(b.byteLength));
            }
            b.isDataUri = true;
            // The uri cannot be decoded again after this; code that needs the bytes has to test
            // isDataUri and use `data`.
            b.uri = "data:" + mime + ";base64,";   // the payload is in `data` now
        }
    }
    return true;
}

bool validateBufferViews(Checker& c, const Document& d) {
    for (size_t i = 0; i < d.bufferViews.size(); i++) {
        const BufferView& v = d.bufferViews[i];
        const std::string where = at("bufferViews", i);
        // Must come before the buffer is fetched on the next line; the same order of index check,
        // then access, holds throughout these functions.
        if (!c.index(v.buffer, d.buffers, where + ".buffer", "buffer")) return false;
        const Buffer& buffer = d.buffers[v.buffer];
        if (v.byteLength == 0) return c.fail(where + ".byteLength", "must be at least 1");
        // Measured against the declared byteLength, which validateBuffers() has already compared
        // with the bytes at hand for the BIN chunk and data: URIs.
        if (!Checker::fits(v.byteOffset, v.byteLength, buffer.byteLength)) {
            return c.fail(where, "bytes " + std::to_string(v.byteOffset) + " + " +
                    std::to_string(v.byteLength) + " run past the end of buffer " +
                    std::to_string(v.buffer) + " (" + std::to_string(buffer.byteLength) +
                    " bytes)");
        }
        if (v.byteStride > v.byteLength) {
            return c.fail(where + ".byteStride", "is larger than byteLength");
        }
        // A fallback buffer has no bytes of its own, so a view of it only makes sense when the
        // content comes from decompression.
        if (buffer.isMeshoptFallback && !v.hasMeshopt) {
            return c.fail(where, "reads a meshopt fallback buffer without decompressing");
        }
        if (!v.hasMeshopt) continue;
        // Two buffers are involved: the view's own describes the decoded layout, while m.buffer
        // holds the compressed bytes. Both need a valid index and range, and the second must have
        // real data.
        const MeshoptCompression& m = v.meshopt;
        const std::string mpath = where + ".extensions.EXT_meshopt_compression";
        if (!c.index(m.buffer, d.buffers, mpath + ".buffer", "buffer")) return false;
        if (d.buffers[m.buffer].isMeshoptFallback) {
            return c.fail(mpath + ".buffer", "is a fallback buffer without data");
        }
        if (!Checker::fits(m.byteOffset, m.byteLength, d.buffers[m.buffer].byteLength)) {
            return c.fail(mpath, "compressed bytes run past the end of their buffer");
        }
        // Multiplied in 64 bits: a stride of 256 and a count of 16777216 give 4294967296, which
        // would be 0 in 32 bits. The decoded data may be smaller than the view, but not larger.
        if (uint64_t(m.byteStride) * m.count > v.byteLength) {
            return c.fail(mpath, "decoded size (byteStride * count) exceeds the view's byteLength");
        }
        switch (m.mode) {
            case MeshoptMode::Attributes:
                if (m.byteStride % 4 != 0 || m.byteStride > 256) {
                    return c.fail(mpath, "ATTRIBUTES byteStride must be a multiple of 4 up to 256");
                }
                break;
            case MeshoptMode::Triangles:
                // `count` is the number of indices, three to a triangle, so 12 passes and 13 does
                // not. Triangles then fall through, as the stride and filter rules for indices
                // apply to them too.
                if (m.count % 3 != 0) return c.fail(mpath, "TRIANGLES count must be a multiple of 3");
                [[fallthrough]];
            case MeshoptMode::Indices:
                if (m.byteStride != 2 && m.byteStride != 4) {
                    return c.fail(mpath, "index byteStride must be 2 or 4");
                }
                if (m.filter != MeshoptFilter::None) {
                    return c.fail(mpath, "index data cannot have a filter");
                }
                break;
        }
        // Index modes with a filter were refused above, so for them this holds trivially; the
        // stride matters only for filtered attributes. A stride of 12 suits Exponential but
        // neither Octahedral nor Quaternion.
        const bool filterStride = m.filter == MeshoptFilter::None ||
                (m.filter == MeshoptFilter::Octahedral && (m.byteStride == 4 || m.byteStride == 8)) ||
                (m.filter == MeshoptFilter::Quaternion && m.byteStride == 8) ||
                (m.filter == MeshoptFilter::Exponential && m.byteStride % 4 == 0);
        if (!filterStride) return c.fail(mpath, "byteStride does not suit the filter");
    }
    return true;
}

bool validateAccessors(Checker& c, const Document& d) {
    for (size_t i = 0; i < d.accessors.size(); i++) {
        const Accessor& a = d.accessors[i];
        const std::string where = at("accessors", i);
        // Size in bytes of one element, used below for the stride, for the range in the view and
        // for the sparse values.
        const uint64_t element = elementSize(a.componentType, a.type);
        const size_t components = componentCount(a.type);
        // Empty means not given. When present, min and max need one value per component, so a VEC3
        // needs three.
        if ((!a.min.empty() && a.min.size() != components) ||
                (!a.max.empty() && a.max.size() != components)) {
            return c.fail(where, "min/max must have " + std::to_string(components) + " values");
        }
        // An accessor without a bufferView has no range of its own to check, but may still carry
        // sparse data, which is checked further down.
        if (a.bufferView != kNone) {
            if (!c.index(a.bufferView, d.bufferViews, where + ".bufferView", "bufferView")) {
                return false;
            }
            const BufferView& v = d.bufferViews[a.bufferView];
            // A stride of 0 means tightly packed. Any other stride below the element size would
            // make neighbouring elements overlap.
            if (v.byteStride != 0 && v.byteStride < element) {
                return c.fail(where, "bufferView " + std::to_string(a.bufferView) +
                        " byteStride " + std::to_string(v.byteStride) +
                        " is smaller than the element size " + std::to_string(element));
            }
            const uint64_t stride = v.byteStride != 0 ? v.byteStride : element;
            // The last element needs only its own size, not a whole stride. Three 12-byte elements
            // with stride 16 take 16 * 2 + 12 = 44 bytes, so a view of 44 is enough where 48 would
            // be asked otherwise. The formula takes `count` to be at least 1.
            const uint64_t span = stride * (uint64_t(a.count) - 1) + element;
            if (!Checker::fits(a.byteOffset, span, v.byteLength)) {
                return c.fail(where, std::to_string(a.count) + " elements from byte " +
                        std::to_string(a.byteOffset) + " do not fit bufferView " +
                        std::to_string(a.bufferView) + " (" + std::to_string(v.byteLength) +
                        " bytes)");
            }
        }
        if (!a.hasSparse) continue;
        const AccessorSparse& s = a.sparse;
        const std::string spath = where + ".sparse";
        if (!c.index(s.indicesBufferView, d.bufferViews, spath + ".indices.bufferView",
                    "bufferView") ||
                !c.index(s.valuesBufferView, d.bufferViews, spath + ".values.bufferView",
                    "bufferView")) {
            return false;
        }
        // Sparse indices and values are measured as tightly packed, ignoring any stride of their
        // views. Ten entries with 2-byte indices and 12-byte elements need 20 and 120 bytes. Only
        // the ranges are checked: the index values themselves are not read here.
        const uint64_t indexBytes = uint64_t(s.count) * componentSize(s.indicesComponentType);
        if (!Checker::fits(s.indicesByteOffset, indexBytes,
                    d.bufferViews[s.indicesBufferView].byteLength)) {
            return c.fail(spath + ".indices", "do not fit their bufferView");
        }
        if (!Checker::fits(s.valuesByteOffset, uint64_t(s.count) * element,
                    d.bufferViews[s.valuesBufferView].byteLength)) {
            return c.fail(spath + ".values", "do not fit their bufferView");
        }
    }
    return true;
}

std::string guessMimeType(const std::string& uri) {
    std::string lower;
    // Takes the text from the last dot on. Without a dot the substring starts at size(), which
    // gives an empty string and does not throw. The match must be exact, so "a.PNG" is a PNG but
    // "a.png?v=1" gives no type.
    for (char ch : uri.substr(uri.find_last_of('.') == std::string::npos ? uri.size()
                                                                        : uri.find_last_of('.'))) {
        // Lower-cases ASCII letters only, independent of the locale.
        lower += char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    }
    if (lower == ".png") return "image/png";
    if (lower == ".jpg" || lower == ".jpeg") return "image/jpeg";
    if (lower == ".ktx2") return "image/ktx2";
    if (lower == ".webp") return "image/webp";
    return "";
}

bool validateImages(Checker& c, Document& d) {
    for (size_t i = 0; i < d.images.size(); i++) {
        Image& image = d.images[i];
        const std::string where = at("images", i);
        // An image has exactly one origin, a bufferView or a uri. For a bufferView the index is
        // all that is checked; mimeType stays as the file gave it.
        if (image.bufferView != kNone) {
            if (!image.uri.empty()) return c.fail(where, "has both uri and bufferView");
            if (!c.index(image.bufferView, d.bufferViews, where + ".bufferView", "bufferView")) {
                return false;
            }
            continue;
        }
        if (image.uri.empty()) return c.fail(where, "has neither uri nor bufferView");
        if (isDataUri(image.uri)) {
            std::string mime, error;
            if (!decodeDataUri(image.uri, mime, image.data, error)) {
                return c.fail(where + ".uri", error);
            }
            // A mimeType written in the file wins over the one in the data: URI.
            if (image.mimeType.empty()) image.mimeType = mime;
            image.isDataUri = true;
            image.uri = "data:" + mime + ";base64,";
        } else if (image.mimeType.empty()) {
            // May leave mimeType empty, which is not an error here.
            image.mimeType = guessMimeType(image.uri);
        }
    }
    for (size_t i = 0; i < d.samplers.size(); i++) {
        const Sampler& s = d.samplers[i];
        // Wrap modes must be one of these three values. The filters may also be 0, and minFilter
        // accepts the range 9984 to 9987, which magFilter does not.
        const auto wrap = [](uint32_t w) { return w == 33071 || w == 33648 || w == 10497; };
        const bool mag = s.magFilter == 0 || s.magFilter == 9728 || s.magFilter == 9729;
        const bool min = s.minFilter == 0 || s.minFilter == 9728 || s.minFilter == 9729 ||
                (s.minFilter >= 9984 && s.minFilter <= 9987);
        if (!mag || !min || !wrap(s.wrapS) || !wrap(s.wrapT)) {
            return c.fail(at("samplers", i), "invalid filter or wrap mode");
        }
    }
    for (size_t i = 0; i < d.textures.size(); i++) {
        const Texture& t = d.textures[i];
        const std::string where = at("textures", i);
        // Sampler and both image sources are optional, and a texture with none of them passes.
        // Each one that is given must exist, the KHR_texture_basisu source included.
        if ((t.sampler != kNone && !c.index(t.sampler, d.samplers, where + ".sampler", "sampler")) ||
                (t.source != kNone && !c.index(t.source, d.images, where + ".source", "image")) ||
                (t.basisuSource != kNone && !c.index(t.basisuSource, d.images,
                        where + ".extensions.KHR_texture_basisu.source", "image"))) {
            return false;
        }
    }
    for (size_t i = 0; i < d.materials.size(); i++) {
        const Material& m = d.materials[i];
        const std::string where = at("materials", i);
        // Pairs each texture slot with its JSON path for the message. Only slots in this table
        // have their index checked, so a slot added to Material needs a row here.
        const std::pair<const TextureInfo*, const char*> infos[] = {
            {&m.baseColorTexture, ".pbrMetallicRoughness.baseColorTexture"},
            {&m.metallicRoughnessTexture, ".pbrMetallicRoughness.metallicRoughnessTexture"},
            {&m.normalTexture, ".normalTexture"}, {&m.occlusionTexture, ".occlusionTexture"},
            {&m.emissiveTexture, ".emissiveTexture"}};
        for (const auto& [info, name] : infos) {
            if (info->texture != kNone &&
                    !c.index(info->texture, d.textures, where + name + ".index", "texture")) {
                return false;
            }
        }
    }
    return true;
}

// `count` goes in and out: negative means no attribute has been seen yet. The first one sets it
// and the following ones must match, so attributes of 24, 24 and 20 elements fail at the third.
bool validateAttributes(Checker& c, const Document& d, const std::vector<Attribute>& attributes,
        const std::string& where, int64_t& count) {
    for (const Attribute& attribute : attributes) {
        const std::string path = where + "." + attribute.name;
        if (!c.index(attribute.accessor, d.accessors, path, "accessor")) return false;
        const uint32_t n = d.accessors[attribute.accessor].count;
        if (count >= 0 && n != count) {
            return c.fail(path, "accessor count " + std::to_string(n) +
                    " differs from the primitive's other attributes (" + std::to_string(count) +
                    ")");
        }
        count = n;
    }
    return true;
}

bool validateMeshes(Checker& c, Document& d) {
    for (size_t i = 0; i < d.meshes.size(); i++) {
        Mesh& mesh = d.meshes[i];
        const std::string where = at("meshes", i);
        // Relies on the mesh having at least one primitive, as validateNodes() and
        // validateAnimations() do later. The first primitive sets the number of morph targets for
        // the whole mesh.
        const size_t targetCount = mesh.primitives[0].targets.size();
        for (size_t k = 0; k < mesh.primitives.size(); k++) {
            const Primitive& p = mesh.primitives[k];
            const std::string ppath = where + ".primitives[" + std::to_string(k) + "]";
            // Reset for each primitive, as primitives of one mesh may differ in vertex count.
            int64_t count = -1;
            if (!validateAttributes(c, d, p.attributes, ppath + ".attributes", count)) {
                return false;
            }
            for (size_t t = 0; t < p.targets.size(); t++) {
                // The same `count` is passed on, so a morph target must have as many elements as
                // the base attributes it displaces.
                if (!validateAttributes(c, d, p.targets[t].attributes,
                        ppath + ".targets[" + std::to_string(t) + "]", count)) {
                    return false;
                }
            }
            if (p.targets.size() != targetCount) {
                return c.fail(ppath, "has " + std::to_string(p.targets.size()) +
                        " morph targets, the mesh's first primitive " +
                        std::to_string(targetCount));
            }
            if (p.indices != kNone) {
                if (!c.index(p.indices, d.accessors, ppath + ".indices", "accessor")) return false;
                const Accessor& a = d.accessors[p.indices];
                // Signed, float and normalized accessors are refused because the values are vertex
                // numbers.
                if (a.type != AccessorType::Scalar || a.normalized ||
                        (a.componentType != ComponentType::UnsignedByte &&
                         a.componentType != ComponentType::UnsignedShort &&
                         a.componentType != ComponentType::UnsignedInt)) {
                    return c.fail(ppath + ".indices", "must be a SCALAR unsigned integer accessor");
                }
            }
            if (p.material != kNone &&
                    !c.index(p.material, d.materials, ppath + ".material", "material")) {
                return false;
            }
            if (p.hasDraco) {
                const std::string dpath = ppath + ".extensions.KHR_draco_mesh_compression";
                if (!c.index(p.draco.bufferView, d.bufferViews, dpath + ".bufferView",
                        "bufferView")) {
                    return false;
                }
                std::unordered_set<std::string> names;
                for (const Attribute& a : p.attributes) names.insert(a.name);
                // Checked in one direction only: each Draco attribute must exist on the primitive,
                // but the primitive may have attributes that Draco does not carry.
                for (const auto& entry : p.draco.attributes) {
                    const std::string& name = entry.first;
                    if (names.count(name) == 0) {
                        return c.fail(dpath + ".attributes." + name,
                                "is not an attribute of the primitive");
                    }
                }
            }
        }
        // Empty weights mean the file gives none; otherwise there must be one per target.
        if (!mesh.weights.empty() && mesh.weights.size() != targetCount) {
            return c.fail(where + ".weights", "has " + std::to_string(mesh.weights.size()) +
                    " values for " + std::to_string(targetCount) + " morph targets");
        }
        // Afterwards targetNames is either empty or has one entry per target, so it can be indexed
        // by target once it is known not to be empty. A mismatch does not refuse the file.
        if (mesh.targetNames.size() != targetCount) {
            mesh.targetNames.clear();   // names that do not match the targets name nothing
        }
    }
    return true;
}

bool validateNodes(Checker& c, Document& d) {
    const size_t n = d.nodes.size();
    // Parents are worked out here from the child lists. They all have to be reset first, because
    // the loop below takes a parent already set as proof of a second one.
    for (Node& node : d.nodes) node.parent = kNone;
    for (size_t i = 0; i < n; i++) {
        Node& node = d.nodes[i];
        // "nodes[i]<key>", spelled out only for a message.
        const auto where = [i](const char* key = "") { return at("nodes", i) + key; };
        // Wraps the key in a callable that index() calls only on failure, so a file with many
        // nodes builds no path strings for valid references. It refers to `where`, so it must not
        // outlive this pass of the loop.
        const auto place = [&where](const char* key) { return [&where, key] { return where(key); }; };
        if ((node.mesh != kNone && !c.index(node.mesh, d.meshes, place(".mesh"), "mesh")) ||
                (node.skin != kNone && !c.index(node.skin, d.skins, place(".skin"), "skin")) ||
                (node.camera != kNone &&
                        !c.index(node.camera, d.cameras, place(".camera"), "camera")) ||
                (node.light != kNone && !c.index(node.light, d.lights,
                        place(".extensions.KHR_lights_punctual.light"), "light"))) {
            return false;
        }
        if (!node.weights.empty()) {
            // node.mesh was checked just above and can be followed. A node without a mesh has 0
            // targets, so any weights on it fail.
            const size_t targets =
                    node.mesh == kNone ? 0 : d.meshes[node.mesh].primitives[0].targets.size();
            if (node.weights.size() != targets) {
                return c.fail(where(".weights"), "has " + std::to_string(node.weights.size()) +
                        " values for " + std::to_string(targets) + " morph targets");
            }
        }
        for (uint32_t child : node.children) {
            if (!c.index(child, d.nodes, place(".children"), "node")) return false;
            if (child == i) return c.fail(where(), "is its own child");
            Node& childNode = d.nodes[child];
            // Also catches a child listed twice by the same node, which is then reported with that
            // node named as both parents.
            if (childNode.parent != kNone) {
                return c.fail(at("nodes", child), "has two parents (nodes " +
                        std::to_string(childNode.parent) + " and " + std::to_string(i) + ")");
            }
            childNode.parent = int32_t(i);
        }
    }
    // With at most one parent each, a cycle is a walk up the parents that never ends at a
    // root. Every node is walked once: 0 unseen, 1 on the current walk, 2 known to reach a root.
    std::vector<uint8_t> state(n, 0);
    std::vector<uint32_t> walk;
    for (size_t start = 0; start < n; start++) {
        walk.clear();
        int64_t k = int64_t(start);
        // Stops at a root's missing parent or at a node already marked. If 0's parent is 1, 1's is
        // 2 and 2's is 0, the walk from 0 marks all three and arrives at 0 again with state 1.
        while (k != kNone && state[k] == 0) {
            state[k] = 1;
            walk.push_back(uint32_t(k));
            k = d.nodes[k].parent;
        }
        // State 1 can only come from this walk, as earlier walks have turned theirs into 2.
        // Arriving at a 2 is fine: that node is known to reach a root.
        if (k != kNone && state[k] == 1) {
            return c.fail(at("nodes", size_t(k)), "is part of a cycle of nodes");
        }
        // Marking the walk as done lets later walks stop here, which keeps the total work linear
        // even for deep chains.
        for (uint32_t visited : walk) state[visited] = 2;
    }
    std::vector<uint8_t> seen(n, 0);   // cleared after each scene: many scenes stay linear
    for (size_t i = 0; i < d.scenes.size(); i++) {
        const Scene& scene = d.scenes[i];
        const std::string where = at("scenes", i) + ".nodes";
        for (uint32_t root : scene.nodes) {
            if (!c.index(root, d.nodes, where, "node")) return false;
            // Needs the parents of all nodes, so scenes are checked only after the loop over the
            // nodes.
            if (d.nodes[root].parent != kNone) {
                return c.fail(where, "node " + std::to_string(root) +
                        " is not a root (it is a child of node " +
                        std::to_string(d.nodes[root].parent) + ")");
            }
            if (seen[root]) return c.fail(where, "lists node " + std::to_string(root) + " twice");
            seen[root] = 1;
        }
        // Clears just the entries this scene set. The same node may be a root of several scenes,
        // but only once in each.
        for (uint32_t root : scene.nodes) seen[root] = 0;
    }
    // The default scene is optional; when given, it has to exist.
    if (d.scene != kNone && !c.index(d.scene, d.scenes, "scene", "scene")) return false;
    return true;
}

bool validateSkins(Checker& c, const Document& d) {
    for (size_t i = 0; i < d.skins.size(); i++) {
        const Skin& skin = d.skins[i];
        const std::string where = at("skins", i);
        for (uint32_t joint : skin.joints) {
            if (!c.index(joint, d.nodes, where + ".joints", "node")) return false;
        }
        if (skin.skeleton != kNone &&
                !c.index(skin.skeleton, d.nodes, where + ".skeleton", "node")) {
            return false;
        }
        if (skin.inverseBindMatrices != kNone) {
            if (!c.index(skin.inverseBindMatrices, d.accessors, where + ".inverseBindMatrices",
                    "accessor")) {
                return false;
            }
            const Accessor& a = d.accessors[skin.inverseBindMatrices];
            if (a.type != AccessorType::Mat4 || a.componentType != ComponentType::Float) {
                return c.fail(where + ".inverseBindMatrices", "must be a MAT4 float accessor");
            }
            // Extra matrices are accepted, missing ones are not: 20 joints work with 24 matrices
            // but not with 19. A skin without this accessor skips the check.
            if (a.count < skin.joints.size()) {
                return c.fail(where + ".inverseBindMatrices", "has " + std::to_string(a.count) +
                        " matrices for " + std::to_string(skin.joints.size()) + " joints");
            }
        }
    }
    return true;
}

bool validateAnimations(Checker& c, const Document& d) {
    for (size_t i = 0; i < d.animations.size(); i++) {
        const Animation& animation = d.animations[i];
        const std::string where = at("animations", i);
        // All samplers are checked before any channel, so the channel loop can follow their input
        // and output directly. This also covers samplers that no channel uses.
        for (size_t k = 0; k < animation.samplers.size(); k++) {
            const AnimationSampler& s = animation.samplers[k];
            const std::string spath = where + ".samplers[" + std::to_string(k) + "]";
            if (!c.index(s.input, d.accessors, spath + ".input", "accessor") ||
                    !c.index(s.output, d.accessors, spath + ".output", "accessor")) {
                return false;
            }
            const Accessor& input = d.accessors[s.input];
            // The input holds the keyframe times, one float per key, and its count is the number
            // of keyframes used below.
            if (input.type != AccessorType::Scalar || input.componentType != ComponentType::Float) {
                return c.fail(spath + ".input", "must be a SCALAR float accessor");
            }
        }
        for (size_t k = 0; k < animation.channels.size(); k++) {
            const AnimationChannel& ch = animation.channels[k];
            const std::string cpath = where + ".channels[" + std::to_string(k) + "]";
            if (!c.index(ch.sampler, animation.samplers, cpath + ".sampler", "sampler")) {
                return false;
            }
            // Without a target node only the sampler index is checked, and the output's type and
            // length are not.
            if (ch.node == kNone) continue;
            if (!c.index(ch.node, d.nodes, cpath + ".target.node", "node")) return false;
            const AnimationSampler& s = animation.samplers[ch.sampler];
            const Accessor& input = d.accessors[s.input];
            const Accessor& output = d.accessors[s.output];
            // Scalar is the type for weights, which leave it unchanged; the other paths set their
            // own. `perKey` is the number of output elements for one keyframe.
            AccessorType type = AccessorType::Scalar;
            uint64_t perKey = 1;
            switch (ch.path) {
                case AnimationPath::Translation:
                case AnimationPath::Scale: type = AccessorType::Vec3; break;
                case AnimationPath::Rotation: type = AccessorType::Vec4; break;
                case AnimationPath::Weights: {
                    const Node& node = d.nodes[ch.node];
                    if (node.mesh == kNone) {
                        return c.fail(cpath, "animates the weights of a node without a mesh");
                    }
                    // validateNodes() has already checked node.mesh, so it can be followed here.
                    // Weights are stored as one scalar per morph target for each key.
                    perKey = d.meshes[node.mesh].primitives[0].targets.size();
                    break;
                }
            }
            if (output.type != type) {
                return c.fail(cpath, "sampler output accessor has the wrong type for its path");
            }
            if (output.componentType != ComponentType::Float && !output.normalized) {
                return c.fail(cpath, "sampler output must be float or normalized integers");
            }
            // A cubic spline stores an in-tangent, the value and an out-tangent for each key.
            if (s.interpolation == Interpolation::CubicSpline) perKey *= 3;
            // The count must match exactly. Ten keyframes of weights for 4 targets need 40
            // elements, or 120 with a cubic spline; ten translations need 10 or 30.
            if (uint64_t(output.count) != uint64_t(input.count) * perKey) {
                return c.fail(cpath, "sampler output has " + std::to_string(output.count) +
                        " elements, " + std::to_string(uint64_t(input.count) * perKey) +
                        " expected for " + std::to_string(input.count) + " keyframes");
            }
        }
    }
    return true;
}

} // namespace

// Returns true when all checks pass. `error` is meaningful only after false.
bool validateDocument(Document& document, std::string& error) {
    Checker c(error);
    // && stops at the first failure, and the order matters. Accessors are measured against views
    // already known to fit their buffers, and animations follow node.mesh, which validateNodes()
    // has checked. The decode budget comes last, on a document whose references and ranges have
    // passed.
    return validateAsset(c, document) && validateBuffers(c, document) &&
            validateBufferViews(c, document) && validateAccessors(c, document) &&
            validateImages(c, document) && validateMeshes(c, document) &&
            validateNodes(c, document) && validateSkins(c, document) &&
            validateAnimations(c, document) && checkDecodeBudget(document, error);
}

} // namespace filament::gltfio::doc
