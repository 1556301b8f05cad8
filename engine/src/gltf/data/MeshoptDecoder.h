// EXT_meshopt_compression: decodes one compressed buffer view into its plain bytes.
#pragma once

#include "gltf/document/Document.h"

#include <cstdint>
#include <string>
#include <vector>

namespace filament::gltfio::data {

// `compressed` holds meshopt.byteLength bytes. `out` receives byteStride * count decoded bytes
// (then padded with zeros to `viewLength`).
bool decodeMeshopt(const doc::MeshoptCompression& meshopt, const uint8_t* compressed,
        uint64_t viewLength, std::vector<uint8_t>& out, std::string& error);

} // namespace filament::gltfio::data
