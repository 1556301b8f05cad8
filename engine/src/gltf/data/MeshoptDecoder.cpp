/*
 * Decompresses one view with meshoptimizer: the mode selects the decoder, then an optional filter
 * rewrites the decoded elements in place. The filter must come second because it works on the
 * decoder's output.
 */
#include "gltf/data/MeshoptDecoder.h"

#include <meshoptimizer.h>

namespace filament::gltfio::data {

// The buffer is sized by the view, not by the elements. With stride 12, count 10 and a view of 128
// bytes, 120 bytes are decoded and the last 8 stay zero.
bool decodeMeshopt(const doc::MeshoptCompression& m, const uint8_t* compressed,
        uint64_t viewLength, std::vector<uint8_t>& out, std::string& error) {
    // Validation guarantees byteStride * count <= viewLength, and viewLength fits its buffer.
    out.assign(size_t(viewLength), 0);
    const size_t count = m.count;
    const size_t stride = m.byteStride;
    const size_t size = size_t(m.byteLength);
    // Starts as a failure, so a mode that matches no case is reported as an error instead of
    // returning zeros.
    int status = -1;
    switch (m.mode) {
        case doc::MeshoptMode::Attributes:
            status = meshopt_decodeVertexBuffer(out.data(), count, stride, compressed, size);
            break;
        case doc::MeshoptMode::Triangles:
            status = meshopt_decodeIndexBuffer(out.data(), count, stride, compressed, size);
            break;
        case doc::MeshoptMode::Indices:
            status = meshopt_decodeIndexSequence(out.data(), count, stride, compressed, size);
            break;
    }
    if (status != 0) {
        error = "EXT_meshopt_compression data does not decode (error " +
                std::to_string(status) + ")";
        return false;
    }
    switch (m.filter) {
        case doc::MeshoptFilter::None: break;
        case doc::MeshoptFilter::Octahedral: meshopt_decodeFilterOct(out.data(), count, stride); break;
        case doc::MeshoptFilter::Quaternion: meshopt_decodeFilterQuat(out.data(), count, stride); break;
        case doc::MeshoptFilter::Exponential: meshopt_decodeFilterExp(out.data(), count, stride); break;
    }
    return true;
}

} // namespace filament::gltfio::data
