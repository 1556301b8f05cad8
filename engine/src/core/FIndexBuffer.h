/*
 * Stores an index buffer's size and element type as given at construction, next to a list of
 * writes that starts empty; the downcast helpers turn the public type into this one without a
 * runtime check.
 */
#ifndef VELKARI_ENGINE_CORE_FINDEXBUFFER_H
#define VELKARI_ENGINE_CORE_FINDEXBUFFER_H

#include <filament/IndexBuffer.h>

#include "FVertexBuffer.h"

#include <cstdint>
#include <vector>

namespace filament {

class FIndexBuffer : public IndexBuffer {
public:
    FIndexBuffer(uint32_t indexCount, IndexType type) noexcept : mIndexCount(indexCount), mType(type) {}

    uint32_t mIndexCount;
    IndexType mType;
    std::vector<BufferWrite> mWrites;
};

inline FIndexBuffer& downcast(IndexBuffer& b) noexcept { return static_cast<FIndexBuffer&>(b); }
inline FIndexBuffer const& downcast(IndexBuffer const& b) noexcept { return static_cast<FIndexBuffer const&>(b); }

} // namespace filament

#endif // VELKARI_ENGINE_CORE_FINDEXBUFFER_H
