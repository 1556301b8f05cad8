// KHR_draco_mesh_compression: decodes a primitive's compressed buffer view into the data of
// the accessors it stands for (its attributes and indices), for the accessor reader.
#pragma once

#include "gltf/data/BufferSet.h"
#include "gltf/document/Document.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace filament::gltfio::data {

bool decodeDraco(const doc::Document& document, const doc::Primitive& primitive,
        ByteSpan compressed, std::unordered_map<uint32_t, DecodedAccessor>& out,
        std::string& error);

} // namespace filament::gltfio::data
