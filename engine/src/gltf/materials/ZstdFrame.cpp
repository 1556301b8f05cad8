/*
 * Unpacks a zstd frame into a vector whose size never passes the caller's limit. The extent of the
 * frame and its declared content size are checked before a decoder is created, then a streaming
 * loop fills the buffer and enlarges it whenever it runs full. A failure leaves a message and an
 * empty vector; on success the vector is cut to the bytes written.
 */
#include "gltf/materials/ZstdFrame.h"

#include <zstd.h>

#include <algorithm>
#include <memory>

namespace filament::gltfio {

namespace {

// Keeps a hostile frame from asking for a huge decoding window.
constexpr int MAX_WINDOW_LOG = 27;

struct DCtxDeleter {
    void operator()(ZSTD_DCtx* ctx) const noexcept { ZSTD_freeDCtx(ctx); }
};

} // namespace

bool decompressZstdFrame(const void* data, size_t size, size_t maxSize,
        std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    if (!data || size == 0) {
        *error = "no data";
        return false;
    }
    // Finds the end of the frame without decompressing it, so a cut-off frame fails before any
    // output is allocated. A 100-byte frame in a 104-byte input is refused by the size comparison
    // below.
    size_t const frameSize = ZSTD_findFrameCompressedSize(data, size);
    if (ZSTD_isError(frameSize)) {
        *error = std::string("not a complete zstd frame (") + ZSTD_getErrorName(frameSize) + ")";
        return false;
    }
    if (frameSize != size) {
        *error = "bytes after the zstd frame";
        return false;
    }
    unsigned long long const contentSize = ZSTD_getFrameContentSize(data, size);
    if (contentSize == ZSTD_CONTENTSIZE_ERROR) {
        *error = "not a zstd frame";
        return false;
    }
    if (contentSize != ZSTD_CONTENTSIZE_UNKNOWN && contentSize > maxSize) {
        *error = "zstd content of " + std::to_string(contentSize) + " bytes exceeds the limit of " +
                std::to_string(maxSize);
        return false;
    }

    std::unique_ptr<ZSTD_DCtx, DCtxDeleter> const ctx(ZSTD_createDCtx());
    if (!ctx) {
        *error = "out of memory";
        return false;
    }
    ZSTD_DCtx_setParameter(ctx.get(), ZSTD_d_windowLogMax, MAX_WINDOW_LOG);

    // Without a declared size the first guess is four times the input, at least 4096 and at most
    // maxSize: 300 bytes give 4096, 5000 give 20000.
    size_t capacity = contentSize != ZSTD_CONTENTSIZE_UNKNOWN
            ? size_t(contentSize)
            : std::min<size_t>(maxSize, std::max<size_t>(size * 4, 4096));
    out->resize(capacity);
    ZSTD_inBuffer input{ data, size, 0 };
    ZSTD_outBuffer output{ out->data(), out->size(), 0 };
    for (;;) {
        size_t const result = ZSTD_decompressStream(ctx.get(), &output, &input);
        if (ZSTD_isError(result)) {
            *error = std::string("zstd: ") + ZSTD_getErrorName(result);
            out->clear();
            return false;
        }
        if (result == 0) {
            break;   // frame complete
        }
        if (output.pos < output.size) {
            if (input.pos == input.size) {
                *error = "truncated zstd frame";
                out->clear();
                return false;
            }
            continue;
        }
        // Output full and the frame not done.
        if (out->size() >= maxSize) {
            *error = "zstd content exceeds the limit of " + std::to_string(maxSize) + " bytes";
            out->clear();
            return false;
        }
        // With a limit of 50000, a buffer of 20000 grows to 40000 and then to exactly 50000.
        size_t const grown = std::min(maxSize, std::max<size_t>(out->size() * 2, 4096));
        out->resize(grown);
        // The resize may have moved the storage. output.pos is kept, so decoding resumes behind
        // the bytes already written.
        output.dst = out->data();
        output.size = out->size();
    }
    if (contentSize != ZSTD_CONTENTSIZE_UNKNOWN && output.pos != contentSize) {
        *error = "zstd content size does not match its header";
        out->clear();
        return false;
    }
    out->resize(output.pos);
    return true;
}

} // namespace filament::gltfio
