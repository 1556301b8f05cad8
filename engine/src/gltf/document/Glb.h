// The GLB container: a 12-byte header, a JSON chunk, an optional BIN chunk, unknown chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace filament::gltfio::doc {

struct GlbChunks {
    const char* json = nullptr;
    size_t jsonSize = 0;
    bool hasBin = false;
    size_t binOffset = 0;       // from the start of the file
    size_t binSize = 0;
};

// True when the bytes start with the GLB magic "glTF".
bool isGlb(const uint8_t* bytes, size_t size) noexcept;

// Splits a GLB into its chunks, checking every length against the bytes.
bool readGlb(const uint8_t* bytes, size_t size, GlbChunks& out, std::string& error);

} // namespace filament::gltfio::doc
