#ifndef TNT_FILAMENT_VERTEXBUFFER_H
#define TNT_FILAMENT_VERTEXBUFFER_H

#include <filament/FilamentAPI.h>

#include <backend/BufferDescriptor.h>
#include <backend/DriverEnums.h>

#include <utils/compiler.h>

#include <cstddef>
#include <cstdint>

namespace filament {

class Engine;

// Vertex data in one or more buffers, with the layout of each attribute. Headless, the bytes stay
// on the CPU: the buffer keeps the descriptors it is given and releases them when destroyed.
class UTILS_PUBLIC VertexBuffer : public FilamentAPI {
    struct BuilderDetails;
public:
    using AttributeType = backend::ElementType;
    using BufferDescriptor = backend::BufferDescriptor;

    class Builder : public BuilderBase<BuilderDetails> {
        friend struct BuilderDetails;
    public:
        Builder() noexcept;
        Builder(Builder const& rhs) noexcept;
        Builder(Builder&& rhs) noexcept;
        ~Builder() noexcept;
        Builder& operator=(Builder const& rhs) noexcept;
        Builder& operator=(Builder&& rhs) noexcept;

        Builder& bufferCount(uint8_t bufferCount) noexcept;
        Builder& vertexCount(uint32_t vertexCount) noexcept;
        Builder& enableBufferObjects(bool enabled = true) noexcept;
        // A stride of 0 means tightly packed.
        Builder& attribute(VertexAttribute attribute, uint8_t bufferIndex, AttributeType attributeType,
                uint32_t byteOffset = 0, uint8_t byteStride = 0) noexcept;
        Builder& normalized(VertexAttribute attribute, bool normalize = true) noexcept;
        Builder& advancedSkinning(bool enabled) noexcept;

        // Null when an attribute names a buffer past the buffer count.
        VertexBuffer* build(Engine& engine);
    };

    size_t getVertexCount() const noexcept;

    // Takes the bytes for buffer bufferIndex, written at byteOffset. A buffer index past the count
    // is a precondition failure.
    void setBufferAt(Engine& engine, uint8_t bufferIndex, BufferDescriptor&& buffer,
            uint32_t byteOffset = 0);

protected:
    VertexBuffer() noexcept = default;
    ~VertexBuffer() = default;
};

} // namespace filament

#endif // TNT_FILAMENT_VERTEXBUFFER_H
