#pragma once

#include "ModelFacts.h" // engine/tests/support: facts.json of the public models

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace velkari::testing {

// A model file for the corpus-wide tests: the sample model and the public models of facts.json.
struct CorpusFile {
    std::string path;     // absolute
    std::string relative; // as facts.json names it (the sample model: its own name)
    std::string expect;   // accept, reject, no-crash, accept-or-reject
    bool gltf = false;
    // A GLB that names external files: loading it from a buffer cannot get them.
    bool glbWithExternalFiles = false;
};

inline std::string sampleModelPath() {
    return std::string(VELKARI_EXAMPLE_DIR) + "/assets/shapes/shapes.glb";
}

inline std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

inline void PrintTo(const CorpusFile& file, std::ostream* out) { *out << file.relative; }

// Models of facts.json selected by `keep`; empty when the models folder is absent.
template<typename Keep>
std::vector<CorpusFile> corpusFiles(Keep keep) {
    std::vector<CorpusFile> files;
    for (const velkari::test::ModelFact& fact : velkari::test::loadFacts()) {
        if (!keep(fact)) continue;
        CorpusFile file;
        file.path = velkari::test::modelsDir() + "/" + fact.file;
        file.relative = fact.file;
        file.expect = fact.expect;
        file.gltf = fact.format == "gltf";
        for (const auto& image : fact.images) {
            file.glbWithExternalFiles |= !file.gltf && !image.embedded;
        }
        files.push_back(file);
    }
    return files;
}

// A test name from a path: letters and digits, everything else an underscore.
inline std::string testNameOf(const std::string& path) {
    std::string name;
    for (char c : path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

} // namespace velkari::testing
