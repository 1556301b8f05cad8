/*
 * Reads back the state that renderables, vertex buffers and index buffers hold, as values the
 * caller can inspect. Each function downcasts the public object to its F class and reads the
 * fields there. An unknown renderable, primitive, attribute or buffer index gives an empty or
 * default value instead of a failure. Buffer bytes are not read from a finished copy: applyWrites
 * produces them from the recorded writes on each call.
 */
#include <headless/Inspect.h>

#include "FIndexBuffer.h"
#include "FRenderableManager.h"
#include "FVertexBuffer.h"

namespace headless {

using namespace filament;

std::vector<math::mat4f> getBones(RenderableManager const& rm, RenderableManager::Instance i) {
    auto const* r = downcast(rm).find(i);
    if (!r) {
        return {};
    }
    math::mat4f const* bones = downcast(rm).bonesOf(*r);
    return std::vector<math::mat4f>(bones, bones + r->bones.count);
}

// A known renderable gives exactly MAX_MORPH_TARGETS weights, padded with zeros, while an unknown
// one gives an empty vector, so the size tells the two apart.
std::vector<float> getMorphWeights(RenderableManager const& rm, RenderableManager::Instance i) {
    auto const* r = downcast(rm).find(i);
    if (!r) {
        return {};
    }
    std::vector<float> weights = downcast(rm).getMorphWeights(i);
    weights.resize(RenderableManager::MAX_MORPH_TARGETS, 0.0f);
    return weights;
}

Primitive getPrimitive(RenderableManager const& rm, RenderableManager::Instance i, size_t primitiveIndex) {
    auto const* p = downcast(rm).findPrimitive(i, primitiveIndex);
    if (!p) {
        return {};
    }
    // The values are matched to the members of Primitive by position, so the two orders must
    // change together.
    return { p->type, p->vertices, p->indices, p->offset, p->count, p->minIndex, p->maxIndex,
             p->materialInstance, p->blendOrder };
}

RenderableFlags getFlags(RenderableManager const& rm, RenderableManager::Instance i) {
    auto const* r = downcast(rm).find(i);
    if (!r) {
        return {};
    }
    auto const& f = r->flags;
    return { f.culling, f.castShadows, f.receiveShadows, f.screenSpaceContactShadows, f.skinningBuffers,
             f.priority, f.layerMask, f.lightChannels };
}

Attribute getAttribute(VertexBuffer const& vb, VertexAttribute attribute) {
    auto const& attributes = downcast(vb).mAttributes;
    // The attribute doubles as an array index, so it is checked before the lookup.
    if (size_t(attribute) >= attributes.size()) {
        return {};
    }
    auto const& a = attributes[attribute];
    return { a.enabled, a.buffer, a.type, a.offset, a.stride, a.normalized };
}

size_t getBufferCount(VertexBuffer const& vb) { return downcast(vb).mWrites.size(); }

std::vector<uint8_t> getBytes(VertexBuffer const& vb, size_t bufferIndex) {
    auto const& writes = downcast(vb).mWrites;
    return bufferIndex < writes.size() ? applyWrites(writes[bufferIndex]) : std::vector<uint8_t>{};
}

std::vector<uint8_t> getBytes(IndexBuffer const& ib) { return applyWrites(downcast(ib).mWrites); }

IndexBuffer::IndexType getIndexType(IndexBuffer const& ib) { return downcast(ib).mType; }

} // namespace headless
