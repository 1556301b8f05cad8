// The public sample models and their independently computed facts (facts.json), for tests.
#pragma once

#include "ModelsDir.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace velkari::test {

struct Box3 {
    std::array<double, 3> min{}, max{};
};

// Holds one entry of the "files" array. The counts start at -1, which readInt also returns for a
// key that is absent or not an integer, so a test can tell "not stated" from a stated 0.
struct ModelFact {
    std::string file;          // relative to the models folder
    std::string kind;          // "valid" / "invalid"
    std::string expect;        // accept, reject, no-crash, accept-or-reject
    std::string format;        // glb / gltf
    int64_t nodes = -1, meshes = -1, primitives = -1, scenes = -1;
    int64_t meshNodes = -1, meshesShared = -1;
    struct Morph { int64_t targets = 0; std::vector<std::string> names; std::vector<double> weights; };
    std::vector<Morph> morphs;
    struct Skin { std::string name; int64_t joints = 0; };
    std::vector<Skin> skins;
    struct Animation { std::string name; double start = 0.0, duration = 0.0; };
    std::vector<Animation> animations;
    std::vector<std::string> cameraTypes;
    std::vector<std::string> lightTypes;
    int64_t lightNodes = 0;
    struct Image { std::string mime; std::string uri; bool embedded = false; };
    std::vector<Image> images;
    std::optional<Box3> aabb;          // default scene, or scene 0
    std::optional<Box3> aabbSkinned;   // linear-blend skinned at the rest pose
};

inline std::string modelsDir() { return modelsDirectory(); }

// Returns false only when the file can't be opened, and then leaves out as it was. An empty file
// gives true with out emptied, because assign replaces whatever the vector held.
inline bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// URIs in glTF files are percent-encoded; files on disk are not.
inline std::string percentDecoded(const std::string& uri) {
    std::string out;
    for (size_t i = 0; i < uri.size(); ++i) {
        // Both digits must exist before they are read, so a "%" among the last two characters is
        // copied as it stands. The uint8_t casts matter because isxdigit is undefined for negative
        // char values.
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(uint8_t(uri[i + 1])) &&
                std::isxdigit(uint8_t(uri[i + 2]))) {
            // For "a%20b", i is 1, the substring "20" parses as 32 and a space is appended; the
            // skip by 2 and the loop's own step then land on "b".
            out += char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

namespace detail {

inline std::optional<Box3> readBox(simdjson::dom::element e) {
    if (!e.is_object()) return std::nullopt;
    Box3 box;
    simdjson::dom::array mn, mx;
    // get returns an error code, where nonzero means failure, and a failed lookup passes its error
    // on through get, so a missing key and a value that is not an array both end here.
    if (e["min"].get(mn) || e["max"].get(mx)) return std::nullopt;
    size_t i = 0;
    for (auto v : mn) {
        double d;
        if (v.get(d) || i >= 3) return std::nullopt;   // null components: no usable box
        box.min[i++] = d;
    }
    i = 0;
    for (auto v : mx) {
        double d;
        if (v.get(d) || i >= 3) return std::nullopt;
        box.max[i++] = d;
    }
    return box;
}

// A fractional number such as 2.5 is not an integer to simdjson, so it gives -1 just like an
// absent key.
inline int64_t readInt(simdjson::dom::element e, const char* key) {
    int64_t v = -1;
    if (e[key].get(v)) return -1;
    return v;
}

inline std::string readString(simdjson::dom::element e, const char* key) {
    std::string_view v;
    if (e[key].get(v)) return {};
    // The view points into the parser's memory, so the text is copied to outlive the parser local
    // to loadFacts.
    return std::string(v);
}

} // namespace detail

// An unreadable file, broken JSON or a missing "files" array gives an empty vector, with no error
// to tell these cases apart.
inline std::vector<ModelFact> loadFacts() {
    std::vector<ModelFact> facts;
    const std::string path = modelsDir() + "/facts.json";
    // The elements are views into this parser's document, so it must stay alive, and must load
    // nothing else, until the loop has finished copying.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.load(path).get(root)) return facts;
    simdjson::dom::array files;
    if (root["files"].get(files)) return facts;
    for (simdjson::dom::element f : files) {
        using namespace detail;
        ModelFact m;
        m.file = readString(f, "file");
        m.kind = readString(f, "kind");
        m.expect = readString(f, "expect");
        m.format = readString(f, "format");
        simdjson::dom::element counts;
        if (!f["counts"].get(counts) && counts.is_object()) {
            m.nodes = readInt(counts, "nodes");
            m.meshes = readInt(counts, "meshes");
            m.primitives = readInt(counts, "primitives");
            m.scenes = readInt(counts, "scenes");
        }
        simdjson::dom::element instances;
        if (!f["mesh_instances"].get(instances) && instances.is_object()) {
            m.meshNodes = readInt(instances, "mesh_nodes");
            m.meshesShared = readInt(instances, "meshes_used_by_several_nodes");
        }
        // Reused for each of the lists below; it is read only where get has just succeeded, so one
        // key's array can't leak into another.
        simdjson::dom::array list;
        if (!f["morph"].get(list)) {
            for (auto e : list) {
                ModelFact::Morph morph;
                morph.targets = readInt(e, "targets");
                simdjson::dom::array names;
                if (!e["target_names"].get(names)) {
                    for (auto n : names) {
                        std::string_view s;
                        // A name that is not a string is kept as an empty one, so later names hold
                        // their index.
                        morph.names.emplace_back(n.get(s) ? "" : std::string(s));
                    }
                }
                simdjson::dom::array weights;
                if (!e["default_weights"].get(weights)) {
                    for (auto w : weights) {
                        double v = 0.0;
                        if (w.get(v)) v = 0.0;
                        morph.weights.push_back(v);
                    }
                }
                m.morphs.push_back(morph);
            }
        }
        if (!f["skins"].get(list)) {
            for (auto e : list) m.skins.push_back({ readString(e, "name"), readInt(e, "joints") });
        }
        if (!f["animations"].get(list)) {
            for (auto e : list) {
                ModelFact::Animation a;
                a.name = readString(e, "name");
                if (e["start"].get(a.start)) a.start = 0.0;
                if (e["duration"].get(a.duration)) a.duration = 0.0;
                m.animations.push_back(a);
            }
        }
        if (!f["cameras"].get(list)) {
            for (auto e : list) m.cameraTypes.push_back(readString(e, "type"));
        }
        if (!f["lights"].get(list)) {
            for (auto e : list) m.lightTypes.push_back(readString(e, "type"));
        }
        // readInt gives -1 for an absent key; the clamp turns that into 0, since here no statement
        // counts as no light nodes.
        m.lightNodes = std::max<int64_t>(0, readInt(f, "light_nodes"));
        if (!f["images"].get(list)) {
            for (auto e : list) {
                bool embedded = false;
                if (e["embedded"].get(embedded)) embedded = false;
                m.images.push_back({ readString(e, "mime_type"), readString(e, "uri"), embedded });
            }
        }
        simdjson::dom::element box;
        if (!f["aabb"].get(box)) m.aabb = readBox(box);
        // Runs only when "aabb" is absent or unusable, so the default scene's box wins over that
        // of scene 0.
        if (!m.aabb && !f["scene0_aabb"].get(box)) m.aabb = readBox(box);
        if (!f["aabb_skinned_rest"].get(box)) m.aabbSkinned = readBox(box);
        facts.push_back(std::move(m));
    }
    return facts;
}

} // namespace velkari::test
