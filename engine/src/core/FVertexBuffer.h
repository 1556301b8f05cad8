/*
 * Holds the data of a vertex buffer: its attribute layout and, for each of its buffers, the list
 * of writes made to it. No flat copy of the contents is stored; applyWrites builds one from a list
 * on request.
 */
#ifndef VELKARI_ENGINE_CORE_FVERTEXBUFFER_H
#define VELKARI_ENGINE_CORE_FVERTEXBUFFER_H

#include <filament/VertexBuffer.h>

#include <backend/BufferDescriptor.h>
#include <backend/DriverEnums.h>

#include <array>
#include <cstdint>
#include <vector>

namespace filament {

// One write of bytes into a buffer: the descriptor is kept until the buffer is destroyed.
struct BufferWrite {
    uint32_t byteOffset = 0;
    backend::BufferDescriptor data;
};

// Applies the writes in order.
std::vector<uint8_t> applyWrites(std::vector<BufferWrite> const& writes);

class FVertexBuffer : public VertexBuffer {
public:
    struct AttributeData {
        bool enabled = false;
        // Index into mWrites, checked by the builder only when the attribute is enabled.
        uint8_t buffer = 0;
        AttributeType type = AttributeType::FLOAT;
        uint32_t offset = 0;
        uint8_t stride = 0;
        bool normalized = false;
    };
    using Attributes = std::array<AttributeData, backend::MAX_VERTEX_ATTRIBUTE_COUNT>;

    // Each buffer starts with an empty write list, so the length of mWrites is also the buffer
    // count.
    FVertexBuffer(uint32_t vertexCount, uint8_t bufferCount, Attributes const& attributes,
            bool bufferObjects, bool advancedSkinning)
            : mVertexCount(vertexCount), mAttributes(attributes), mWrites(bufferCount),
              mBufferObjects(bufferObjects), mAdvancedSkinning(advancedSkinning) {}

    void setBufferAt(uint8_t bufferIndex, BufferDescriptor&& buffer, uint32_t byteOffset);

    uint32_t mVertexCount;
    Attributes mAttributes;
    // The outer index is the buffer; the inner order is call order, which decides what overlapping
    // writes leave behind.
    std::vector<std::vector<BufferWrite>> mWrites;
    bool mBufferObjects;
    bool mAdvancedSkinning;
};

// Unchecked: the object must have been built as an FVertexBuffer.
inline FVertexBuffer& downcast(VertexBuffer& b) noexcept { return static_cast<FVertexBuffer&>(b); }
inline FVertexBuffer const& downcast(VertexBuffer const& b) noexcept { return static_cast<FVertexBuffer const&>(b); }

} // namespace filament

#endif // VELKARI_ENGINE_CORE_FVERTEXBUFFER_H
