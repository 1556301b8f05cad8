// Every cross-reference, range and count of a document, checked in one place.
#pragma once

#include "gltf/document/Document.h"

#include <string>

namespace filament::gltfio::doc {

// Also completes the document: Node::parent, Buffer::isGlbBin, decoded data: URIs, image MIME
// types guessed from file extensions.
bool validateDocument(Document& document, std::string& error);

// The most bytes of accessors without a buffer view (all zeros, perhaps sparse) that one file
// may ask to expand.
constexpr uint64_t kMaxZeroAccessorBytes = uint64_t(1) << 28;

} // namespace filament::gltfio::doc
