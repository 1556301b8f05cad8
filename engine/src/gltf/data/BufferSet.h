// The bytes behind a document's buffers and buffer views.
//
// resolve() finds every buffer (the GLB BIN chunk, a decoded data: URI, or bytes the caller
// supplies per URI; nothing is ever opened from disk), checks it holds byteLength bytes, then
// decodes EXT_meshopt_compression buffer views and KHR_draco_mesh_compression primitives, so
// that the accessor reader sees plain buffer views. Bytes are not copied except where decoding
// produces them: the spans point into the source bytes, the document, or the caller's resources,
// which must outlive the BufferSet.
#pragma once

#include "gltf/document/Document.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace filament::gltfio::data {

struct ByteSpan {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// External resources by URI, as written in the file (a percent-decoded form is tried as well).
using ResourceMap = std::unordered_map<std::string, ByteSpan>;

// One accessor's data as a Draco primitive decoded it: `count` tightly packed elements of the
// accessor's own type, components of `componentType`.
struct DecodedAccessor {
    doc::ComponentType componentType = doc::ComponentType::Float;
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
};

class BufferSet {
public:
    // `source`/`sourceSize`: the bytes given to parseDocument (for the GLB BIN chunk).
    // Fails with a message on a missing resource, a buffer shorter than its byteLength, or
    // compressed data that does not decode.
    bool resolve(const doc::Document& document, const uint8_t* source, size_t sourceSize,
            const ResourceMap& external, std::string& error);

    // Valid after a successful resolve(); indices are the document's (already validated).
    ByteSpan buffer(uint32_t index) const noexcept;
    // The view's bytes; for a meshopt-compressed view, the decoded bytes.
    ByteSpan bufferView(uint32_t index) const noexcept;
    // The data of an accessor that a Draco primitive produced, or null.
    const DecodedAccessor* decodedAccessor(uint32_t accessor) const noexcept;

    // The encoded bytes of an image: its buffer view, its data: URI, or `external` by URI.
    static bool imageBytes(const doc::Document& document, const BufferSet& buffers,
            uint32_t image, const ResourceMap& external, ByteSpan& out, std::string& error);

private:
    std::vector<ByteSpan> mBuffers;
    std::vector<ByteSpan> mViews;
    std::vector<std::vector<uint8_t>> mDecodedViews;        // meshopt output, by view
    std::unordered_map<uint32_t, DecodedAccessor> mDecodedAccessors;   // Draco output
};

// Looks a URI up in `external`: as written, then percent-decoded.
bool findResource(const ResourceMap& external, const std::string& uri, ByteSpan& out);

} // namespace filament::gltfio::data
