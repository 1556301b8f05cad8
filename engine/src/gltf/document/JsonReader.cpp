#include "gltf/document/JsonReader.h"

#include "gltf/document/JsonObjects.h"

#include <utils/EntityManager.h>

namespace filament::gltfio::doc {

using namespace json;

namespace {

// Every node an instance reaches is an entity, beside the asset's root and the instance's: a
// file with more nodes than there can be entities cannot load, and is refused before its nodes
// are built (a million empty nodes take a few bytes of text each, and far more as nodes). The
// others are built in one allocation.
bool prepareNodes(PropertyReader& r, object root, std::vector<Node>& out) {
    constexpr size_t kMaxNodes = utils::EntityManager::RAW_INDEX_COUNT - 3;
    element e;
    array nodes;
    if (!PropertyReader::has(root, "nodes", e) || e.get_array().get(nodes) != simdjson::SUCCESS) {
        return true;   // absent, or refused as it is read
    }
    const size_t count = nodes.size();   // saturates on huge arrays, still past the limit
    if (count > kMaxNodes) {
        return r.fail("nodes", "count " + std::to_string(count) +
                " is too large for the entities an asset can have (at most " +
                std::to_string(kMaxNodes) + " nodes)");
    }
    out.reserve(count);
    return true;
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
    PropertyReader r(error);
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
    if (!readAsset(r, o, out.asset) || !prepareNodes(r, o, out.nodes) ||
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
    PropertyReader::extras(o, "extras", out.extras);
    return true;
}

} // namespace filament::gltfio::doc
