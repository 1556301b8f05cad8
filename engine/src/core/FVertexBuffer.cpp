/*
 * Implements the builders and the upload calls of vertex and index buffers. A builder collects its
 * settings in BuilderDetails, and build passes them to the engine, which creates the object.
 * Uploads are not copied into storage: they are queued as BufferWrite records in call order, and
 * applyWrites plays such a list back into plain bytes when the contents are wanted.
 */
#include "FVertexBuffer.h"
#include "FIndexBuffer.h"

#include "FEngine.h"

#include <utils/Log.h>
#include <utils/Panic.h>

#include <algorithm>
#include <cstring>

namespace filament {

using backend::BufferDescriptor;

// The first pass finds the furthest end and the second copies, so where writes overlap the later
// one wins. Four bytes at offset 0 and four at offset 8 give 12 bytes, with bytes 4 to 7 left at
// zero. Writes with a null buffer count for nothing.
std::vector<uint8_t> applyWrites(std::vector<BufferWrite> const& writes) {
    size_t size = 0;
    for (auto const& w : writes) {
        if (w.data.buffer) {
            size = std::max(size, size_t(w.byteOffset) + w.data.size);
        }
    }
    std::vector<uint8_t> bytes(size, 0);
    for (auto const& w : writes) {
        // An empty write can still have raised the size above. It is skipped here because memcpy
        // must not get a null pointer, which an empty vector may return.
        if (w.data.buffer && w.data.size) {
            std::memcpy(bytes.data() + w.byteOffset, w.data.buffer, w.data.size);
        }
    }
    return bytes;
}

// Takes over the descriptor without reading its bytes, so the memory behind it must stay valid and
// unchanged for as long as the contents may be asked for.
void FVertexBuffer::setBufferAt(uint8_t bufferIndex, BufferDescriptor&& buffer, uint32_t byteOffset) {
    // The list is indexed unchecked below, so the index has to be tested first.
    ASSERT_PRECONDITION(bufferIndex < mWrites.size(),
            "bufferIndex must be < bufferCount (bufferIndex=%u, bufferCount=%zu)",
            unsigned(bufferIndex), mWrites.size());
    mWrites[bufferIndex].push_back({ byteOffset, std::move(buffer) });
}

// VertexBuffer

struct VertexBuffer::BuilderDetails {
    uint32_t vertexCount = 0;
    uint8_t bufferCount = 0;
    bool bufferObjects = false;
    bool advancedSkinning = false;
    FVertexBuffer::Attributes attributes{};
};

// The special members are defaulted after BuilderDetails has been defined, so that they see a
// complete type.
VertexBuffer::Builder::Builder() noexcept = default;
VertexBuffer::Builder::Builder(Builder const& rhs) noexcept = default;
VertexBuffer::Builder::Builder(Builder&& rhs) noexcept = default;
VertexBuffer::Builder::~Builder() noexcept = default;
VertexBuffer::Builder& VertexBuffer::Builder::operator=(Builder const& rhs) noexcept = default;
VertexBuffer::Builder& VertexBuffer::Builder::operator=(Builder&& rhs) noexcept = default;

VertexBuffer::Builder& VertexBuffer::Builder::bufferCount(uint8_t bufferCount) noexcept {
    mImpl->bufferCount = bufferCount;
    return *this;
}
VertexBuffer::Builder& VertexBuffer::Builder::vertexCount(uint32_t vertexCount) noexcept {
    mImpl->vertexCount = vertexCount;
    return *this;
}
VertexBuffer::Builder& VertexBuffer::Builder::enableBufferObjects(bool enabled) noexcept {
    mImpl->bufferObjects = enabled;
    return *this;
}
// Records where one attribute lives and enables it; a repeated call replaces the earlier
// description. The normalized flag is left alone, so attribute and normalized may be called in
// either order. An attribute outside the table is ignored.
VertexBuffer::Builder& VertexBuffer::Builder::attribute(VertexAttribute attribute, uint8_t bufferIndex,
        AttributeType attributeType, uint32_t byteOffset, uint8_t byteStride) noexcept {
    if (size_t(attribute) < mImpl->attributes.size()) {
        auto& a = mImpl->attributes[attribute];
        a.enabled = true;
        a.buffer = bufferIndex;
        a.type = attributeType;
        a.offset = byteOffset;
        a.stride = byteStride;
    }
    return *this;
}
// Sets the flag without enabling the attribute.
VertexBuffer::Builder& VertexBuffer::Builder::normalized(VertexAttribute attribute, bool normalize) noexcept {
    if (size_t(attribute) < mImpl->attributes.size()) {
        mImpl->attributes[attribute].normalized = normalize;
    }
    return *this;
}
VertexBuffer::Builder& VertexBuffer::Builder::advancedSkinning(bool enabled) noexcept {
    mImpl->advancedSkinning = enabled;
    return *this;
}

// Buffer indices are checked here and not in attribute, because bufferCount may be called after
// it. With a buffer count of 1, an attribute in buffer 1 is refused: the caller gets null and the
// log an error. Disabled attributes are not checked.
VertexBuffer* VertexBuffer::Builder::build(Engine& engine) {
    for (auto const& a : mImpl->attributes) {
        if (a.enabled && a.buffer >= mImpl->bufferCount) {
            utils::slog.e << "VertexBuffer: an attribute uses buffer " << unsigned(a.buffer)
                          << " but there are only " << unsigned(mImpl->bufferCount) << utils::io::endl;
            return nullptr;
        }
    }
    return downcast(engine).createVertexBuffer(mImpl->vertexCount, mImpl->bufferCount, mImpl->attributes,
            mImpl->bufferObjects, mImpl->advancedSkinning);
}

size_t VertexBuffer::getVertexCount() const noexcept { return downcast(*this).mVertexCount; }

void VertexBuffer::setBufferAt(Engine&, uint8_t bufferIndex, BufferDescriptor&& buffer, uint32_t byteOffset) {
    downcast(*this).setBufferAt(bufferIndex, std::move(buffer), byteOffset);
}

// IndexBuffer

struct IndexBuffer::BuilderDetails {
    uint32_t indexCount = 0;
    IndexType type = IndexType::UINT;
};

IndexBuffer::Builder::Builder() noexcept = default;
IndexBuffer::Builder::Builder(Builder const& rhs) noexcept = default;
IndexBuffer::Builder::Builder(Builder&& rhs) noexcept = default;
IndexBuffer::Builder::~Builder() noexcept = default;
IndexBuffer::Builder& IndexBuffer::Builder::operator=(Builder const& rhs) noexcept = default;
IndexBuffer::Builder& IndexBuffer::Builder::operator=(Builder&& rhs) noexcept = default;

IndexBuffer::Builder& IndexBuffer::Builder::indexCount(uint32_t indexCount) noexcept {
    mImpl->indexCount = indexCount;
    return *this;
}
IndexBuffer::Builder& IndexBuffer::Builder::bufferType(IndexType indexType) noexcept {
    mImpl->type = indexType;
    return *this;
}

IndexBuffer* IndexBuffer::Builder::build(Engine& engine) {
    return downcast(engine).createIndexBuffer(mImpl->indexCount, mImpl->type);
}

// Queues the write as for vertex buffers, but an index buffer has a single list, so there is no
// buffer index to check.
void IndexBuffer::setBuffer(Engine&, BufferDescriptor&& buffer, uint32_t byteOffset) {
    downcast(*this).mWrites.push_back({ byteOffset, std::move(buffer) });
}

size_t IndexBuffer::getIndexCount() const noexcept { return downcast(*this).mIndexCount; }

} // namespace filament
