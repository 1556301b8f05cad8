// Reads any accessor of a validated document: vertex attributes, indices, sparse blocks,
// animation samplers, inverse bind matrices. Applies byte strides, `normalized`, the
// KHR_mesh_quantization integer types, sparse substitution, Draco-decoded data, and gives zeros
// for an accessor without a buffer view.
#pragma once

#include "gltf/data/BufferSet.h"
#include "gltf/document/Document.h"

#include <cstdint>
#include <string>
#include <vector>

namespace filament::gltfio::data {

class AccessorReader {
public:
    // Both must outlive the reader; `buffers` must be resolved.
    AccessorReader(const doc::Document& document, const BufferSet& buffers) noexcept
            : mDocument(document), mBuffers(buffers) {}

    // count * componentCount(type) floats (16 per MAT4, no column padding). Normalized integers
    // map to [0, 1] or [-1, 1]; other integers keep their value.
    bool readFloats(uint32_t accessor, std::vector<float>& out, std::string& error) const;

    // A SCALAR accessor of unsigned integers (index lists) as uint32.
    bool readIndices(uint32_t accessor, std::vector<uint32_t>& out, std::string& error) const;

    // Every component of a non-normalized unsigned integer accessor (JOINTS_n) as uint32:
    // count * componentCount(type) values.
    bool readUints(uint32_t accessor, std::vector<uint32_t>& out, std::string& error) const;

    // Elements in the accessor's own component type, tightly packed (componentCount components
    // per element, no stride, no column padding), sparse applied: count * componentCount(type)
    // * componentSize(componentType) bytes.
    bool readRaw(uint32_t accessor, std::vector<uint8_t>& out, std::string& error) const;

    // The accessor's elements where a buffer view stores them exactly as `count` tightly packed
    // elements of `components` components of `type` (no stride, not normalized, no sparse block,
    // not Draco output, aligned to the component size); null otherwise. Reading through it gives
    // what readFloats/readUints give.
    const uint8_t* packed(uint32_t accessor, doc::ComponentType type,
            uint32_t components) const noexcept;

private:
    template<typename Put>
    bool visit(uint32_t accessor, Put&& put, std::string& error) const;

    const doc::Document& mDocument;
    const BufferSet& mBuffers;
};

} // namespace filament::gltfio::data
