#ifndef VELKARI_HEADLESS_INSPECT_H
#define VELKARI_HEADLESS_INSPECT_H

// Read-back of state a GPU engine would keep on the device. For tests only: the system's own code
// never calls these.

#include <filament/IndexBuffer.h>
#include <filament/RenderableManager.h>
#include <filament/VertexBuffer.h>

#include <backend/DriverEnums.h>

#include <math/mat4.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace filament {
class MaterialInstance;
} // namespace filament

namespace headless {

using filament::RenderableManager;

// Bone matrices as last written (the identity until then); empty for the invalid instance.
std::vector<filament::math::mat4f> getBones(RenderableManager const& rm, RenderableManager::Instance i);

// All MAX_MORPH_TARGETS weights (0 until written); empty for the invalid instance.
std::vector<float> getMorphWeights(RenderableManager const& rm, RenderableManager::Instance i);

struct Primitive {
    filament::backend::PrimitiveType type = filament::backend::PrimitiveType::NONE;
    filament::VertexBuffer const* vertices = nullptr;
    filament::IndexBuffer const* indices = nullptr;
    size_t offset = 0;
    size_t count = 0;
    size_t minIndex = 0;
    size_t maxIndex = 0;
    filament::MaterialInstance const* materialInstance = nullptr;
    uint16_t blendOrder = 0;
};

// A default Primitive for the invalid instance or an index past the count.
Primitive getPrimitive(RenderableManager const& rm, RenderableManager::Instance i, size_t primitiveIndex);

struct RenderableFlags {
    bool culling = true;
    bool castShadows = false;
    bool receiveShadows = true;
    bool screenSpaceContactShadows = false;
    bool skinningBuffers = false;
    uint8_t priority = 4;
    uint8_t layerMask = 1;
    uint8_t lightChannels = 1;
};

RenderableFlags getFlags(RenderableManager const& rm, RenderableManager::Instance i);

struct Attribute {
    bool enabled = false;
    uint8_t buffer = 0;
    filament::backend::ElementType type = filament::backend::ElementType::FLOAT;
    uint32_t offset = 0;
    uint8_t stride = 0;
    bool normalized = false;
};

// The layout of one attribute slot; disabled when it was not declared.
Attribute getAttribute(filament::VertexBuffer const& vb, filament::VertexAttribute attribute);
size_t getBufferCount(filament::VertexBuffer const& vb);

// The bytes of a buffer with every setBufferAt applied in order; empty when nothing was written.
std::vector<uint8_t> getBytes(filament::VertexBuffer const& vb, size_t bufferIndex);
std::vector<uint8_t> getBytes(filament::IndexBuffer const& ib);

filament::IndexBuffer::IndexType getIndexType(filament::IndexBuffer const& ib);

} // namespace headless

#endif // VELKARI_HEADLESS_INSPECT_H
