/*
 * Turns the bytes behind an accessor into flat arrays of floats, uint32 values or components in
 * their own type. The read methods size and zero the output, then pass visit() a callback that
 * converts or copies one component. visit() picks the source (Draco output, a buffer view, or
 * nothing), then lays the sparse elements over it. packed() is the way round the copy: a pointer
 * straight into the view, or null when a read method has to be used. The reader keeps no state of
 * its own between calls.
 */
#include "gltf/data/AccessorReader.h"

#include <algorithm>
#include <cstring>

namespace filament::gltfio::data {

namespace {

using doc::AccessorType;
using doc::ComponentType;

std::string name(uint32_t accessor) {
    return "accessors[" + std::to_string(accessor) + "]";
}

// Byte offset of each component within one element as stored in a buffer view, where the
// columns of MAT2/MAT3 with 1- or 2-byte components start on 4-byte boundaries.
void storedOffsets(const doc::Accessor& a, uint32_t* offsets) noexcept {
    const uint32_t size = doc::componentSize(a.componentType);
    const uint32_t count = doc::componentCount(a.type);
    // Stays 0 for scalars and vectors, which selects plain c * size below and keeps the divisions
    // by rows from running with zero.
    uint32_t rows = 0;
    if (a.type == AccessorType::Mat2) rows = 2;
    if (a.type == AccessorType::Mat3) rows = 3;
    if (a.type == AccessorType::Mat4) rows = 4;
    // Rounds a column up to a multiple of 4. A MAT3 of bytes has 3-byte columns stored 4 apart, so
    // its components sit at 0 1 2, 4 5 6, 8 9 10; float columns are multiples of 4 already and do
    // not change.
    const uint32_t columnStride = rows == 0 ? 0 : (rows * size + 3) & ~3u;
    for (uint32_t c = 0; c < count; c++) {
        offsets[c] = rows == 0 ? c * size : (c / rows) * columnStride + (c % rows) * size;
    }
}

// Copies instead of casting the pointer, as strides and offsets can leave p unaligned for T.
template<typename T>
T load(const uint8_t* p) noexcept {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

float toFloat(const uint8_t* p, ComponentType type, bool normalized) noexcept {
    switch (type) {
        case ComponentType::Float: return load<float>(p);
        case ComponentType::Byte: {
            const float v = float(load<int8_t>(p));
            // The signed range has one more negative value than positive: -128 / 127 is about
            // -1.008, so it is clamped and both -127 and -128 give -1.
            return normalized ? std::max(v / 127.0f, -1.0f) : v;
        }
        case ComponentType::UnsignedByte: {
            const float v = float(load<uint8_t>(p));
            return normalized ? v / 255.0f : v;
        }
        case ComponentType::Short: {
            const float v = float(load<int16_t>(p));
            return normalized ? std::max(v / 32767.0f, -1.0f) : v;
        }
        case ComponentType::UnsignedShort: {
            const float v = float(load<uint16_t>(p));
            return normalized ? v / 65535.0f : v;
        }
        // `normalized` has no effect here. A float holds integers exactly only up to 2^24, so
        // 16777217 reads as 16777216.
        case ComponentType::UnsignedInt: return float(load<uint32_t>(p));
    }
    return 0.0f;
}

// Signed and float types give 0. readUints() refuses them before it gets here, so the default case
// never stands for real data there.
uint32_t toUint(const uint8_t* p, ComponentType type) noexcept {
    switch (type) {
        case ComponentType::UnsignedByte: return load<uint8_t>(p);
        case ComponentType::UnsignedShort: return load<uint16_t>(p);
        case ComponentType::UnsignedInt: return load<uint32_t>(p);
        default: return 0;
    }
}

} // namespace

// Visits every component of every element once, base data first, then the sparse values over
// it: put(flatComponentIndex, pointerToComponent). Outputs start as zeros, which is what an
// accessor without a buffer view holds.
template<typename Put>
bool AccessorReader::visit(uint32_t index, Put&& put, std::string& error) const {
    if (index >= mDocument.accessors.size()) {
        error = name(index) + " does not exist";
        return false;
    }
    const doc::Accessor& a = mDocument.accessors[index];
    const uint32_t components = doc::componentCount(a.type);
    const uint32_t size = doc::componentSize(a.componentType);
    const uint64_t element = doc::elementSize(a.componentType, a.type);
    uint32_t stored[16];
    storedOffsets(a, stored);

    // Draco output is looked up first, so it wins over any buffer view the accessor also names.
    if (const DecodedAccessor* decoded = mBuffers.decodedAccessor(index)) {
        if (decoded->count != a.count ||
                decoded->bytes.size() != size_t(a.count) * components * size) {
            error = name(index) + ": decoded data does not match the accessor";
            return false;
        }
        const uint8_t* p = decoded->bytes.data();
        const size_t total = size_t(a.count) * components;
        for (size_t c = 0; c < total; c++) {
            // Decoded components follow each other without gaps, so the padded offsets in `stored`
            // must not be used here.
            put(c, p + c * size);
        }
    } else if (a.bufferView != doc::kNone) {
        const ByteSpan view = mBuffers.bufferView(uint32_t(a.bufferView));
        const uint32_t viewStride = mDocument.bufferViews[a.bufferView].byteStride;
        const uint64_t stride = viewStride != 0 ? viewStride : element;
        // Validation checked this against byteLength; the span is checked as well in case the
        // buffers were not resolved.
        const uint64_t span = stride * (uint64_t(a.count) - 1) + element;
        // The last element needs only its own bytes, not a full stride: 3 elements of 12 bytes at
        // stride 16 span 2 * 16 + 12 = 44. Comparing byteOffset first lets the rest be a
        // subtraction that cannot wrap.
        if (view.data == nullptr || a.byteOffset > view.size || span > view.size - a.byteOffset) {
            error = name(index) + ": its bufferView has no data for it (buffers not resolved?)";
            return false;
        }
        const uint8_t* base = view.data + a.byteOffset;
        for (size_t e = 0; e < a.count; e++) {
            const uint8_t* p = base + e * stride;
            for (uint32_t c = 0; c < components; c++) {
                put(e * components + c, p + stored[c]);
            }
        }
    }

    // With neither Draco output nor a buffer view, `put` has not been called yet, and the caller's
    // zeros are the base data.
    if (!a.hasSparse) return true;
    const doc::AccessorSparse& s = a.sparse;
    const ByteSpan indices = mBuffers.bufferView(s.indicesBufferView);
    const ByteSpan values = mBuffers.bufferView(s.valuesBufferView);
    const uint32_t indexSize = doc::componentSize(s.indicesComponentType);
    // Both blocks are checked whole before the loop reads them. Sparse values are stepped by the
    // element size; the view's byteStride plays no part.
    if (indices.data == nullptr || values.data == nullptr ||
            s.indicesByteOffset + uint64_t(s.count) * indexSize > indices.size ||
            s.valuesByteOffset + uint64_t(s.count) * element > values.size) {
        error = name(index) + ": sparse data missing (buffers not resolved?)";
        return false;
    }
    for (size_t k = 0; k < s.count; k++) {
        const uint32_t target = toUint(indices.data + s.indicesByteOffset + k * indexSize,
                s.indicesComponentType);
        // The callbacks write at the index they are given without a check, so a target past the
        // end has to stop here. Earlier elements have been written by then, which is why the
        // callers clear their output on failure.
        if (target >= a.count) {
            error = name(index) + ": sparse index " + std::to_string(target) +
                    " is past the accessor's " + std::to_string(a.count) + " elements";
            return false;
        }
        const uint8_t* p = values.data + s.valuesByteOffset + k * element;
        for (uint32_t c = 0; c < components; c++) {
            // Sparse values have the same column padding as base data, hence `stored` again. If a
            // target occurs twice, the later value stays.
            put(size_t(target) * components + c, p + stored[c]);
        }
    }
    return true;
}

const uint8_t* AccessorReader::packed(uint32_t index, ComponentType type,
        uint32_t components) const noexcept {
    if (index >= mDocument.accessors.size()) return nullptr;
    const doc::Accessor& a = mDocument.accessors[index];
    // Each condition rules out a case where the stored bytes may differ from what a read gives.
    // MAT2 and MAT3 are refused for every component type, although only 1- and 2-byte columns can
    // carry padding.
    if (a.componentType != type || doc::componentCount(a.type) != components || a.normalized ||
            a.hasSparse || a.bufferView == doc::kNone || a.count == 0 ||
            a.type == AccessorType::Mat2 || a.type == AccessorType::Mat3 ||
            mBuffers.decodedAccessor(index) != nullptr) {
        return nullptr;
    }
    const uint64_t element = doc::elementSize(a.componentType, a.type);
    const uint32_t viewStride = mDocument.bufferViews[a.bufferView].byteStride;
    // An explicit stride equal to the element size is still tight packing, so it is accepted.
    if (viewStride != 0 && viewStride != element) return nullptr;
    const ByteSpan view = mBuffers.bufferView(uint32_t(a.bufferView));
    if (view.data == nullptr || a.byteOffset > view.size ||
            element * a.count > view.size - a.byteOffset) {
        return nullptr;
    }
    const uint8_t* p = view.data + a.byteOffset;
    // Tests the final address, not just the offset, since the start of the source bytes may itself
    // be unaligned. A caller may then read through the pointer as an array of `type`.
    return reinterpret_cast<uintptr_t>(p) % doc::componentSize(type) == 0 ? p : nullptr;
}

bool AccessorReader::readFloats(uint32_t index, std::vector<float>& out,
        std::string& error) const {
    if (index >= mDocument.accessors.size()) {
        error = name(index) + " does not exist";
        return false;
    }
    const doc::Accessor& a = mDocument.accessors[index];
    // assign() and not resize(): a reused vector would keep old values, and visit() writes nothing
    // for elements that have no stored data.
    out.assign(size_t(a.count) * doc::componentCount(a.type), 0.0f);
    float* data = out.data();
    const ComponentType type = a.componentType;
    const bool normalized = a.normalized;
    // Captures the raw data pointer by value, so `out` must not be resized until visit() returns.
    const bool ok = visit(index, [=](size_t i, const uint8_t* p) {
        data[i] = toFloat(p, type, normalized);
    }, error);
    if (!ok) out.clear();
    return ok;
}

bool AccessorReader::readUints(uint32_t index, std::vector<uint32_t>& out,
        std::string& error) const {
    if (index >= mDocument.accessors.size()) {
        error = name(index) + " does not exist";
        return false;
    }
    const doc::Accessor& a = mDocument.accessors[index];
    // Refused before `out` is touched, so the vector keeps its earlier content here, while a
    // failed visit() empties it.
    if (a.normalized || (a.componentType != ComponentType::UnsignedByte &&
            a.componentType != ComponentType::UnsignedShort &&
            a.componentType != ComponentType::UnsignedInt)) {
        error = name(index) + ": not an unsigned integer accessor";
        return false;
    }
    out.assign(size_t(a.count) * doc::componentCount(a.type), 0);
    uint32_t* data = out.data();
    const ComponentType type = a.componentType;
    const bool ok = visit(index, [=](size_t i, const uint8_t* p) {
        data[i] = toUint(p, type);
    }, error);
    if (!ok) out.clear();
    return ok;
}

bool AccessorReader::readIndices(uint32_t index, std::vector<uint32_t>& out,
        std::string& error) const {
    // An index out of range passes this test on purpose of the && order: readUints() then reports
    // it.
    if (index < mDocument.accessors.size() &&
            mDocument.accessors[index].type != AccessorType::Scalar) {
        error = name(index) + ": indices must be SCALAR";
        return false;
    }
    return readUints(index, out, error);
}

bool AccessorReader::readRaw(uint32_t index, std::vector<uint8_t>& out,
        std::string& error) const {
    if (index >= mDocument.accessors.size()) {
        error = name(index) + " does not exist";
        return false;
    }
    const doc::Accessor& a = mDocument.accessors[index];
    const uint32_t size = doc::componentSize(a.componentType);
    out.assign(size_t(a.count) * doc::componentCount(a.type) * size, 0);
    uint8_t* data = out.data();
    const bool ok = visit(index, [=](size_t i, const uint8_t* p) {
        // i counts components, not elements, so stride and column padding drop out: a byte MAT3
        // stored in 12 bytes becomes 9.
        std::memcpy(data + i * size, p, size);
    }, error);
    if (!ok) out.clear();
    return ok;
}

} // namespace filament::gltfio::data
