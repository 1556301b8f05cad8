/*
 * Splits a binary glTF container into its JSON and BIN chunks without copying either. readGlb
 * checks the 12-byte header first, then walks the chunks in file order, testing each length
 * against the bytes left before using it, and stops at the first problem with a message in error.
 * isGlb looks at the first four bytes only, so it can tell the format apart before a full read.
 */
#include "gltf/document/Glb.h"

namespace filament::gltfio::doc {

namespace {

constexpr uint32_t kMagic = 0x46546C67;     // "glTF"
constexpr uint32_t kJsonChunk = 0x4E4F534A; // "JSON"
constexpr uint32_t kBinChunk = 0x004E4942;  // "BIN\0"
constexpr size_t kHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;

// Builds the value low byte first, so the result depends on neither the host's byte order nor
// alignment: bytes 67 6C 54 46 give 0x46546C67. The caller must have checked that four bytes are
// readable.
uint32_t readU32(const uint8_t* p) noexcept {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool isGlb(const uint8_t* bytes, size_t size) noexcept {
    return size >= 4 && readU32(bytes) == kMagic;
}

bool readGlb(const uint8_t* bytes, size_t size, GlbChunks& out, std::string& error) {
    out = {};
    if (size < kHeaderSize) {
        error = "GLB: the file (" + std::to_string(size) + " bytes) is shorter than its header";
        return false;
    }
    if (readU32(bytes) != kMagic) {
        error = "GLB: bad magic";
        return false;
    }
    const uint32_t version = readU32(bytes + 4);
    if (version != 2) {
        error = "GLB: version " + std::to_string(version) + " is not supported (only 2)";
        return false;
    }
    const size_t length = readU32(bytes + 8);
    // Requiring 20 bytes makes the loop below run at least once, so out.json is set whenever that
    // loop completes.
    if (length < kHeaderSize + kChunkHeaderSize) {
        error = "GLB: declared length " + std::to_string(length) + " is too small";
        return false;
    }
    if (length > size) {
        error = "GLB: declared length " + std::to_string(length) + " exceeds the file's " +
                std::to_string(size) + " bytes";
        return false;
    }
    // Bytes past the declared length are not part of the GLB and are ignored.
    size_t offset = kHeaderSize;
    for (size_t chunk = 0; offset < length; chunk++) {
        if (length - offset < kChunkHeaderSize) {
            error = "GLB: truncated chunk header at byte " + std::to_string(offset);
            return false;
        }
        const size_t chunkLength = readU32(bytes + offset);
        const uint32_t chunkType = readU32(bytes + offset + 4);
        offset += kChunkHeaderSize;
        // offset is at most length here, so the subtraction cannot wrap. Testing offset +
        // chunkLength instead could overflow where size_t has 32 bits.
        if (chunkLength > length - offset) {
            error = "GLB: chunk " + std::to_string(chunk) + " (" + std::to_string(chunkLength) +
                    " bytes) runs past the end of the GLB";
            return false;
        }
        if (chunkLength % 4 != 0) {
            error = "GLB: chunk " + std::to_string(chunk) + " length is not a multiple of 4";
            return false;
        }
        if (chunk == 0) {
            if (chunkType != kJsonChunk) {
                error = "GLB: the first chunk is not JSON";
                return false;
            }
            if (chunkLength == 0) {
                error = "GLB: the JSON chunk is empty";
                return false;
            }
            // Points into the caller's bytes, which must outlive out. The text need not end in a
            // NUL, so jsonSize has to travel with it.
            out.json = reinterpret_cast<const char*>(bytes + offset);
            out.jsonSize = chunkLength;
        } else if (chunkType == kJsonChunk) {
            error = "GLB: more than one JSON chunk";
            return false;
        } else if (chunkType == kBinChunk) {
            if (chunk != 1) {
                error = "GLB: the BIN chunk must be the second chunk";
                return false;
            }
            out.hasBin = true;
            out.binOffset = offset;
            out.binSize = chunkLength;
        }
        // Chunks of other types are skipped.
        offset += chunkLength;
    }
    // Some exporters pad the JSON with NULs instead of spaces.
    while (out.jsonSize > 0 && (out.json[out.jsonSize - 1] == '\0' ||
            out.json[out.jsonSize - 1] == ' ')) {
        out.jsonSize--;
    }
    return true;
}

} // namespace filament::gltfio::doc
