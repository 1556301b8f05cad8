/*
 * Turns a document's buffers and views into byte spans in three passes whose order matters.
 * Buffers come first, since a view is an offset into one; then views, with meshopt ones
 * decompressed into storage held here; then Draco primitives, which read their compressed bytes
 * through the finished views. The getters only look up what those passes stored and give an empty
 * span or null when there is nothing. Buffers and images share the same URI lookup.
 */
#include "gltf/data/BufferSet.h"

#include "gltf/data/DracoDecoder.h"
#include "gltf/data/MeshoptDecoder.h"

namespace filament::gltfio::data {

namespace {

// The -1 result is how percentDecode() recognizes a malformed escape.
int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%20" and friends decoded; a malformed escape is kept as written.
std::string percentDecode(const std::string& uri) {
    std::string out;
    out.reserve(uri.size());
    for (size_t i = 0; i < uri.size(); i++) {
        // Two more characters must follow the '%', so a trailing "%2" is copied as it stands. In
        // "a%20b", hi is 2 and lo is 0, which gives character 32, a space. The output is not
        // scanned again: "%2520" becomes "%20".
        if (uri[i] == '%' && i + 2 < uri.size()) {
            const int hi = hexValue(uri[i + 1]);
            const int lo = hexValue(uri[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += uri[i];
    }
    return out;
}

} // namespace

bool findResource(const ResourceMap& external, const std::string& uri, ByteSpan& out) {
    auto it = external.find(uri);
    // Decoding is the second try, so a key that itself contains "%20" matches first and the extra
    // string is built only on a miss. `out` is untouched when both fail.
    if (it == external.end()) it = external.find(percentDecode(uri));
    if (it == external.end()) return false;
    out = it->second;
    return true;
}

bool BufferSet::resolve(const doc::Document& document, const uint8_t* source, size_t sourceSize,
        const ResourceMap& external, std::string& error) {
    // Starting from empty spans drops the results of an earlier resolve(). mDecodedViews gets its
    // final size here because mViews will point into its inner vectors.
    mBuffers.assign(document.buffers.size(), ByteSpan{});
    mViews.assign(document.bufferViews.size(), ByteSpan{});
    mDecodedViews.assign(document.bufferViews.size(), {});
    mDecodedAccessors.clear();

    for (size_t i = 0; i < document.buffers.size(); i++) {
        const doc::Buffer& b = document.buffers[i];
        const std::string where = "buffers[" + std::to_string(i) + "]";
        ByteSpan span;
        if (b.isMeshoptFallback) {
            continue;   // never read: every view of it is decompressed
        } else if (b.isGlbBin) {
            // Compared by subtraction so that offset plus size cannot overflow; the offset test
            // before it keeps the subtraction from wrapping. With 100 source bytes and an offset
            // of 40, a chunk of up to 60 bytes passes.
            if (source == nullptr || document.binChunkOffset > sourceSize ||
                    document.binChunkSize > sourceSize - document.binChunkOffset) {
                error = where + ": the GLB BIN chunk is not in the given bytes";
                return false;
            }
            span = {source + document.binChunkOffset, document.binChunkSize};
        } else if (b.isDataUri) {
            span = {b.data.data(), b.data.size()};
        } else {
            if (!findResource(external, b.uri, span)) {
                error = where + ": resource \"" + b.uri + "\" was not supplied";
                return false;
            }
        }
        // Only too few bytes is an error; a longer resource passes and its span keeps the full
        // size.
        if (span.size < b.byteLength) {
            error = where + ": " + std::to_string(span.size) + " bytes, byteLength says " +
                    std::to_string(b.byteLength);
            return false;
        }
        mBuffers[i] = span;
    }

    for (size_t i = 0; i < document.bufferViews.size(); i++) {
        const doc::BufferView& v = document.bufferViews[i];
        if (v.hasMeshopt) {
            // The compressed bytes come from the extension's own buffer, not from v.buffer, which
            // may be a fallback with an empty span.
            const ByteSpan compressed = mBuffers[v.meshopt.buffer];
            std::string decodeError;
            if (!decodeMeshopt(v.meshopt, compressed.data + v.meshopt.byteOffset, v.byteLength,
                    mDecodedViews[i], decodeError)) {
                error = "bufferViews[" + std::to_string(i) + "]: " + decodeError;
                return false;
            }
            mViews[i] = {mDecodedViews[i].data(), mDecodedViews[i].size()};
        } else {
            // Validation keeps the view within byteLength, and resolution the buffer above it.
            mViews[i] = {mBuffers[v.buffer].data + v.byteOffset, size_t(v.byteLength)};
        }
    }

    for (size_t m = 0; m < document.meshes.size(); m++) {
        const doc::Mesh& mesh = document.meshes[m];
        for (size_t p = 0; p < mesh.primitives.size(); p++) {
            const doc::Primitive& primitive = mesh.primitives[p];
            if (!primitive.hasDraco) continue;
            std::string decodeError;
            // All primitives write to one map keyed by accessor index, so when two share an
            // accessor the data decoded last stays.
            if (!decodeDraco(document, primitive, mViews[primitive.draco.bufferView],
                    mDecodedAccessors, decodeError)) {
                error = "meshes[" + std::to_string(m) + "].primitives[" + std::to_string(p) +
                        "]: " + decodeError;
                return false;
            }
        }
    }
    return true;
}

ByteSpan BufferSet::buffer(uint32_t index) const noexcept {
    return index < mBuffers.size() ? mBuffers[index] : ByteSpan{};
}

ByteSpan BufferSet::bufferView(uint32_t index) const noexcept {
    return index < mViews.size() ? mViews[index] : ByteSpan{};
}

// The pointer is good until the next resolve() clears the map.
const DecodedAccessor* BufferSet::decodedAccessor(uint32_t accessor) const noexcept {
    auto it = mDecodedAccessors.find(accessor);
    return it == mDecodedAccessors.end() ? nullptr : &it->second;
}

bool BufferSet::imageBytes(const doc::Document& document, const BufferSet& buffers,
        uint32_t image, const ResourceMap& external, ByteSpan& out, std::string& error) {
    if (image >= document.images.size()) {
        error = "image " + std::to_string(image) + " does not exist";
        return false;
    }
    const doc::Image& i = document.images[image];
    const std::string where = "images[" + std::to_string(image) + "]";
    if (i.bufferView != doc::kNone) {
        out = buffers.bufferView(uint32_t(i.bufferView));
        // bufferView() gives a null span for an index it does not hold, which is the case before
        // resolve() has run.
        if (out.data == nullptr) {
            error = where + ": its bufferView has no data (buffers not resolved)";
            return false;
        }
        return true;
    }
    if (i.isDataUri) {
        out = {i.data.data(), i.data.size()};
        return true;
    }
    if (!findResource(external, i.uri, out)) {
        error = where + ": resource \"" + i.uri + "\" was not supplied";
        return false;
    }
    return true;
}

} // namespace filament::gltfio::data
