// glTF JSON text to Document structs: types, required properties and value domains only;
// cross-references are checked afterwards by validateDocument().
#pragma once

#include "gltf/document/Document.h"

#include <cstddef>
#include <string>

namespace filament::gltfio::doc {

bool readJson(const char* json, size_t size, Document& out, std::string& error);

} // namespace filament::gltfio::doc
