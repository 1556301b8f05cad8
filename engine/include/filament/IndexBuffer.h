#ifndef TNT_FILAMENT_INDEXBUFFER_H
#define TNT_FILAMENT_INDEXBUFFER_H

#include <filament/FilamentAPI.h>

#include <backend/BufferDescriptor.h>
#include <backend/DriverEnums.h>

#include <utils/compiler.h>

#include <cstddef>
#include <cstdint>

namespace filament {

class Engine;

// Indices of 16 or 32 bits. Headless, the bytes stay on the CPU: the buffer keeps the descriptors it
// is given and releases them when destroyed.
class UTILS_PUBLIC IndexBuffer : public FilamentAPI {
    struct BuilderDetails;
public:
    using BufferDescriptor = backend::BufferDescriptor;

    enum class IndexType : uint8_t {
        USHORT = uint8_t(backend::ElementType::USHORT),
        UINT = uint8_t(backend::ElementType::UINT),
    };

    class Builder : public BuilderBase<BuilderDetails> {
        friend struct BuilderDetails;
    public:
        Builder() noexcept;
        Builder(Builder const& rhs) noexcept;
        Builder(Builder&& rhs) noexcept;
        ~Builder() noexcept;
        Builder& operator=(Builder const& rhs) noexcept;
        Builder& operator=(Builder&& rhs) noexcept;

        Builder& indexCount(uint32_t indexCount) noexcept;
        Builder& bufferType(IndexType indexType) noexcept;

        IndexBuffer* build(Engine& engine);
    };

    // Takes the bytes, written at byteOffset.
    void setBuffer(Engine& engine, BufferDescriptor&& buffer, uint32_t byteOffset = 0);

    size_t getIndexCount() const noexcept;

protected:
    IndexBuffer() noexcept = default;
    ~IndexBuffer() = default;
};

} // namespace filament

#endif // TNT_FILAMENT_INDEXBUFFER_H
