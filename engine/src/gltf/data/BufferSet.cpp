#include "gltf/data/BufferSet.h"

namespace filament::gltfio::data {

bool BufferSet::resolve(const doc::Document& document, const uint8_t* source, size_t sourceSize,
        const ResourceMap& external, std::string& error) {
    error = "buffer resolution not implemented yet";
    return false;
}

ByteSpan BufferSet::buffer(uint32_t index) const noexcept {
    return index < mBuffers.size() ? mBuffers[index] : ByteSpan{};
}

ByteSpan BufferSet::bufferView(uint32_t index) const noexcept {
    return index < mViews.size() ? mViews[index] : ByteSpan{};
}

const DecodedAccessor* BufferSet::decodedAccessor(uint32_t accessor) const noexcept {
    auto it = mDecodedAccessors.find(accessor);
    return it == mDecodedAccessors.end() ? nullptr : &it->second;
}

bool BufferSet::imageBytes(const doc::Document& document, const BufferSet& buffers,
        uint32_t image, const ResourceMap& external, ByteSpan& out, std::string& error) {
    error = "not implemented yet";
    return false;
}

ByteSpan findResource(const ResourceMap& external, const std::string& uri) {
    auto it = external.find(uri);
    return it == external.end() ? ByteSpan{} : it->second;
}

} // namespace filament::gltfio::data
