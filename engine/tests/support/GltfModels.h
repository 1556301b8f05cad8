// Test helpers for the public sample models: reading files, supplying a .gltf file's external
// resources the way a resource loader would, and the corpus facts (facts.json).
#pragma once

#include "gltf/data/AccessorReader.h"
#include "gltf/data/BufferSet.h"
#include "gltf/document/Document.h"
#include "ModelsDir.h"

#include <simdjson.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace gltftest {

inline std::string modelsDir() { return velkari::test::modelsDirectory(); }

inline bool hasModels() {
    struct stat st {};
    const std::string dir = modelsDir();
    return !dir.empty() && stat((dir + "/facts.json").c_str(), &st) == 0;
}

inline bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

inline std::string percentDecoded(const std::string& uri) {
    std::string out;
    for (size_t i = 0; i < uri.size(); i++) {
        // An escape needs two characters after the percent sign: a%20b becomes "a b", while a
        // trailing %2 is copied as it stands.
        if (uri[i] == '%' && i + 2 < uri.size()) {
            out += char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// A model read from disk: its bytes, document, the external files it names (those that exist
// beside it) and its resolved buffers. `stage` tells how far it got.
struct LoadedModel {
    enum class Stage { Read, Parsed, Resolved };
    std::vector<uint8_t> bytes;
    filament::gltfio::doc::Document document;
    // loadModel fills resources from pointers into these vectors, keyed by the URI as the document
    // spells it.
    std::map<std::string, std::vector<uint8_t>> files;
    filament::gltfio::data::ResourceMap resources;
    filament::gltfio::data::BufferSet buffers;
    Stage stage = Stage::Read;
    std::string error;
};

// On false, stage tells which step failed: Read means the file couldn't be read or parsed, Parsed
// means the buffers didn't resolve. Pass a fresh model, since stage, files and error aren't reset
// here.
inline bool loadModel(const std::string& path, LoadedModel& model) {
    using namespace filament::gltfio;
    if (!readFile(path, model.bytes)) {
        model.error = "cannot read " + path;
        return false;
    }
    if (!doc::parseDocument(model.bytes.data(), model.bytes.size(), model.document, model.error)) {
        return false;
    }
    model.stage = LoadedModel::Stage::Parsed;
    const std::string dir = path.substr(0, path.find_last_of('/') + 1);
    std::vector<std::string> uris;
    for (const auto& b : model.document.buffers) {
        if (!b.isDataUri && !b.uri.empty()) uris.push_back(b.uri);
    }
    for (const auto& i : model.document.images) {
        if (!i.isDataUri && !i.uri.empty()) uris.push_back(i.uri);
    }
    // A file that can't be read is left out without an error here; resolve then works with what
    // was found.
    for (const std::string& uri : uris) {
        std::vector<uint8_t> data;
        // Only plain relative file names: the corpus holds no network resources.
        if (uri.find("://") == std::string::npos && readFile(dir + percentDecoded(uri), data)) {
            model.files[uri] = std::move(data);
        }
    }
    for (const auto& [uri, data] : model.files) {
        model.resources[uri] = {data.data(), data.size()};
    }
    if (!model.buffers.resolve(model.document, model.bytes.data(), model.bytes.size(),
            model.resources, model.error)) {
        return false;
    }
    model.stage = LoadedModel::Stage::Resolved;
    return true;
}

// The entries of facts.json, parsed once; none when the models folder is absent or the file
// does not read as the list of files.
inline const std::vector<simdjson::dom::element>& facts() {
    static simdjson::dom::parser parser;
    static const std::vector<simdjson::dom::element> entries = [] {
        std::vector<simdjson::dom::element> out;
        simdjson::dom::element root;
        simdjson::dom::array files;
        if (hasModels() && !parser.load(modelsDir() + "/facts.json").get(root) &&
                !root["files"].get(files)) {
            for (simdjson::dom::element entry : files) out.push_back(entry);
        }
        return out;
    }();
    return entries;
}

inline std::vector<std::string> factFiles(const char* kind, std::vector<std::string> expects) {
    std::vector<std::string> out;
    for (simdjson::dom::element entry : facts()) {
        std::string_view k, e, file;
        // get returns an error code, zero on success, so an entry lacking one of these strings is
        // skipped.
        if (entry["kind"].get(k) || entry["expect"].get(e) || entry["file"].get(file)) continue;
        if (k != kind) continue;
        for (const std::string& expect : expects) {
            if (e == expect) out.emplace_back(file);
        }
    }
    return out;
}

inline simdjson::dom::element factsOf(const std::string& file) {
    for (simdjson::dom::element entry : facts()) {
        std::string_view f;
        // The first entry with this name wins.
        if (!entry["file"].get(f) && f == file) return entry;
    }
    return {};
}

// A gtest-friendly name for a corpus file.
inline std::string testName(const std::string& file) {
    std::string out;
    for (char c : file) {
        // Fox/Fox.gltf becomes Fox_Fox_gltf, but a-b and a_b both become a_b. The cast matters
        // because isalnum is undefined for negative char values.
        out += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    }
    return out;
}

} // namespace gltftest
