/*
 * Turns GLB or plain JSON bytes into a validated Document, resetting the output first; on failure
 * the output may be partly filled.
 */
#include "gltf/document/Document.h"

#include "gltf/document/Glb.h"
#include "gltf/document/JsonReader.h"
#include "gltf/document/Validate.h"

namespace filament::gltfio::doc {

bool parseDocument(const uint8_t* bytes, size_t size, Document& out, std::string& error) {
    out = Document{};
    if (bytes == nullptr || size == 0) {
        error = "empty glTF data";
        return false;
    }
    if (isGlb(bytes, size)) {
        GlbChunks chunks;
        if (!readGlb(bytes, size, chunks, error)) return false;
        // Recorded before validation because validateBuffers() compares buffer 0 with these
        // values. The BIN bytes are not copied, just their offset and size.
        out.isGlb = true;
        out.hasBinChunk = chunks.hasBin;
        out.binChunkOffset = chunks.binOffset;
        out.binChunkSize = chunks.binSize;
        if (!readJson(chunks.json, chunks.jsonSize, out, error)) return false;
    } else if (size >= 3 && bytes[0] == 'g' && bytes[1] == 'l' && bytes[2] == 'T') {
        error = "GLB: bad magic";
        return false;
    } else if (!readJson(reinterpret_cast<const char*>(bytes), size, out, error)) {
        return false;
    }
    return validateDocument(out, error);
}

} // namespace filament::gltfio::doc
