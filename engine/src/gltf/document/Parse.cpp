#include "gltf/document/Document.h"

namespace filament::gltfio::doc {

bool parseDocument(const uint8_t* bytes, size_t size, Document& out, std::string& error) {
    error = "glTF reader not implemented yet";
    return false;
}

} // namespace filament::gltfio::doc
