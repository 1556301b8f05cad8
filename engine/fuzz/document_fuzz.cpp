// libFuzzer target: parse a document, resolve its buffers, read every accessor and image.
// Every external URI is served the input bytes themselves, so resolution gets past missing
// resources and the readers see data.
#include "gltf/data/AccessorReader.h"
#include "gltf/data/BufferSet.h"
#include "gltf/document/Document.h"

#include <cstddef>
#include <cstdint>

using namespace filament::gltfio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    doc::Document document;
    std::string error;
    if (!doc::parseDocument(bytes, size, document, error)) return 0;

    data::ResourceMap resources;
    for (const doc::Buffer& buffer : document.buffers) {
        if (!buffer.isDataUri && !buffer.uri.empty()) resources[buffer.uri] = {bytes, size};
    }
    for (const doc::Image& image : document.images) {
        if (!image.isDataUri && !image.uri.empty()) resources[image.uri] = {bytes, size};
    }
    data::BufferSet buffers;
    if (!buffers.resolve(document, bytes, size, resources, error)) return 0;

    data::AccessorReader reader(document, buffers);
    std::vector<float> floats;
    std::vector<uint32_t> uints;
    std::vector<uint8_t> raw;
    for (uint32_t i = 0; i < document.accessors.size(); i++) {
        reader.readFloats(i, floats, error);
        reader.readIndices(i, uints, error);
        reader.readUints(i, uints, error);
        reader.readRaw(i, raw, error);
    }
    for (uint32_t i = 0; i < document.images.size(); i++) {
        data::ByteSpan span;
        data::BufferSet::imageBytes(document, buffers, i, resources, span, error);
    }
    (void) doc::parentsFirst(document, document.scenes.empty() ? std::vector<uint32_t>{}
                                                               : document.scenes[0].nodes);
    return 0;
}
