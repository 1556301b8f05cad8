// Every cross-reference, range and count of a document, checked in one place.
#pragma once

#include "gltf/document/Document.h"

#include <string>

namespace filament::gltfio::doc {

// Also completes the document: Node::parent, Buffer::isGlbBin, decoded data: URIs, image MIME
// types guessed from file extensions.
bool validateDocument(Document& document, std::string& error);

} // namespace filament::gltfio::doc
