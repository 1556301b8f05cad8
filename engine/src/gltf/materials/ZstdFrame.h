// Bounded decompression of one zstd frame, shared by the material archive and KTX2 levels.
#ifndef VELKARI_GLTF_MATERIALS_ZSTDFRAME_H
#define VELKARI_GLTF_MATERIALS_ZSTDFRAME_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace filament::gltfio {

// Decompresses `data`, which must be exactly one complete zstd frame, into `out`. Fails, with
// a message in `error`, on anything else or when the content would exceed `maxSize` bytes.
bool decompressZstdFrame(const void* data, size_t size, size_t maxSize,
        std::vector<uint8_t>* out, std::string* error);

} // namespace filament::gltfio

#endif
