// The GLB files the load benchmarks read, shared by the timing and the memory programs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace loadbench {

struct LoadFile {
    std::string name;
    std::string path;
};

inline bool exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (size > 0) {
        bytes.resize(size_t(size));
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    }
    std::fclose(f);
    return bytes;
}

// heavy.glb and wide.glb come from the generator, run once into the build tree; the public
// models are used when their folder is there.
inline std::vector<LoadFile> loadFiles() {
    const std::string generated = LOAD_BENCH_DATA_DIR;
    if (!exists(generated + "/heavy.glb") || !exists(generated + "/wide.glb")) {
        std::fprintf(stderr, "Generating heavy.glb and wide.glb in %s\n", generated.c_str());
        const std::string command =
                "python3 '" LOAD_BENCH_GENERATOR "' '" + generated + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "The generator failed: %s\n", command.c_str());
        }
    }
    std::vector<LoadFile> files;
    for (const char* name : { "heavy", "wide" }) {
        const std::string path = generated + "/" + name + ".glb";
        if (exists(path)) files.push_back({ name, path });
    }
    const std::string models = LOAD_BENCH_MODELS_DIR;
    for (const char* name : { "Fox", "CesiumMan" }) {
        const std::string path = models + "/valid/" + name + "/" + name + ".glb";
        if (exists(path)) {
            files.push_back({ name, path });
        } else {
            std::fprintf(stderr, "Skipping %s: %s is absent\n", name, path.c_str());
        }
    }
    return files;
}

} // namespace loadbench
