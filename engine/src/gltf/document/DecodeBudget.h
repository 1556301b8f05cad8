// The load budget: how many bytes loading a document decodes, told from its counts alone, so
// that a small file cannot make the loader allocate without bound.
#pragma once

#include "gltf/document/Document.h"

#include <cstdint>
#include <string>

namespace filament::gltfio::doc {

// The most bytes one load may decode.
constexpr uint64_t kMaxDecodedBytes = uint64_t(1) << 28;

// What counts, each time the loader makes it: accessors as read, widened to 4-byte floats or
// integers (zeros where there is no buffer view, sparse values over them) or as the mesh decoder
// keeps them when that is wider; the index lists it makes (generated, or fans as lists); tangent
// frames; Draco output; meshopt views. An accessor nothing reads still has to fit on its own.
// False with "<where>: <count> is too large for the load budget (...)" past kMaxDecodedBytes.
// The document's references must be valid.
bool checkDecodeBudget(const Document& document, std::string& error);

} // namespace filament::gltfio::doc
