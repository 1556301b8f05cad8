/*
 * Keeps the renderables of entities, which a builder installs in one step and setters then edit by
 * instance. Builder::build checks the counts and hands a Renderable with its bones to create,
 * which puts the matrices in the shared bone store and the rest in the entity's component slot.
 * The find and findPrimitive lookups give null when nothing is there, and then setters do nothing
 * and getters return a neutral value. Creating or destroying a renderable raises the slot
 * generation, which tells holders of instances and bone pointers to fetch them again.
 */
#include "FRenderableManager.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/VertexBuffer.h>

#include <utils/Log.h>
#include <utils/Panic.h>

#include <math/mat3.h>
#include <math/quat.h>

#include <algorithm>

namespace filament {

using namespace math;
using utils::Entity;

FRenderableManager::FRenderableManager() noexcept = default;
FRenderableManager::~FRenderableManager() = default;

void FRenderableManager::create(Entity entity, Renderable&& renderable, std::vector<mat4f> const& bones) {
    // A renderable replaces the one the entity had. A new one moves no slot, but an entity looked
    // up before without a renderable now has one, and the bone store may have moved.
    destroy(entity);
    mSlotGeneration++;
    // The old renderable is gone by now, so if this or addComponent throws, the entity is left
    // without one.
    renderable.bones = mBones.add(bones.data(), bones.size());
    try {
        auto const i = mManager.addComponent(entity);
        mManager.elementAt<RENDERABLE>(i) = std::move(renderable);
    } catch (...) {
        // When addComponent fails, no slot holds the new range and a later destroy could not give
        // it back, so it is returned here before the exception goes on.
        mBones.remove(renderable.bones);
        throw;
    }
}

void FRenderableManager::destroy(Entity e) noexcept {
    Renderable const* r = find(getInstance(e));
    if (!r) {
        return;
    }
    // r points into the component's slot, so the bone range is read and given back before
    // removeComponent touches that slot. An entity without a renderable has returned above and
    // leaves the generation unchanged.
    mBones.remove(r->bones);
    mManager.removeComponent(e);
    mSlotGeneration++;
}

FRenderableManager::Primitive* FRenderableManager::findPrimitive(Instance i, size_t index) noexcept {
    Renderable* const r = find(i);
    return (r && index < r->primitives.size()) ? &r->primitives[index] : nullptr;
}

FRenderableManager::Primitive const* FRenderableManager::findPrimitive(Instance i, size_t index) const noexcept {
    Renderable const* const r = find(i);
    return (r && index < r->primitives.size()) ? &r->primitives[index] : nullptr;
}

// The reference leads into the component's slot, or to mEmptyBox for an invalid instance. Copy the
// box if renderables may be created or destroyed while it is in use.
const Box& FRenderableManager::getAxisAlignedBoundingBox(Instance i) const noexcept {
    Renderable const* const r = find(i);
    return r ? r->aabb : mEmptyBox;
}

// Copies what fits and drops the rest: with room for 4 bones, offset 3 and boneCount 5, only
// transforms[0] is copied, to bone 3. Null transforms return before the skinning buffer check.
void FRenderableManager::setBones(Instance i, mat4f const* transforms, size_t boneCount, size_t offset) {
    if (!transforms) {
        return;
    }
    size_t room = 0;
    mat4f* const bones = bonesToWrite(i, room);
    // This also covers a missing renderable, whose room is 0, and keeps room - offset below from
    // wrapping around.
    if (offset >= room) {
        return;
    }
    std::copy_n(transforms, std::min(boneCount, room - offset), bones + offset);
}

mat4f* FRenderableManager::bonesToWrite(Instance i, size_t& count) {
    // Set first, so that a caller who gets null also reads a count of 0.
    count = 0;
    Renderable* const r = find(i);
    if (!r) {
        return nullptr;
    }
    ASSERT_PRECONDITION(!r->flags.skinningBuffers, "Disable skinning buffer mode to use this API");
    count = r->bones.count;
    return mBones.data(r->bones);
}

void FRenderableManager::setMorphWeights(Instance i, float const* weights, size_t count, size_t offset) {
    if (!isValid(i)) {
        return;
    }
    ASSERT_PRECONDITION(count + offset <= MAX_MORPH_TARGETS && count <= MAX_MORPH_TARGETS,
            "Only %d morph targets are supported (count=%d, offset=%d)",
            int(MAX_MORPH_TARGETS), int(count), int(offset));
    if (!weights || count == 0) {
        return;
    }
    std::vector<float>& stored = mManager.elementAt<MORPH_WEIGHTS>(i);
    // The first write makes the full array, with zeros for the weights not given. Later calls find
    // it at that size already, so weights outside the written run keep their values.
    stored.resize(MAX_MORPH_TARGETS, 0.0f);
    std::copy_n(weights, count, stored.begin() + ptrdiff_t(offset));
}

std::vector<float> const& FRenderableManager::getMorphWeights(Instance i) const noexcept {
    // mNoWeights is a member, so the reference for an invalid instance lives as long as the
    // manager.
    return isValid(i) ? mManager.elementAt<MORPH_WEIGHTS>(i) : mNoWeights;
}

static mat4f boneToMatrix(RenderableManager::Bone const& bone) noexcept {
    mat4f m{ bone.unitQuaternion };
    // The quaternion fills the rotation; replacing column 3 adds the translation, which thus
    // applies after the rotation and is not turned by it.
    m[3] = float4{ bone.translation, 1.0f };
    return m;
}

// Builder

struct RenderableManager::BuilderDetails {
    // The primitive count is fixed here. The setters that take an index compare it with this size
    // and ignore one beyond it, so no call adds a primitive.
    explicit BuilderDetails(size_t count) : primitives(count) {}
    std::vector<FRenderableManager::Primitive> primitives;
    Box aabb;
    FRenderableManager::Flags flags;
    // Kept apart from bones, which stays empty when only a count was given; build then fills up to
    // this number.
    size_t boneCount = 0;
    std::vector<mat4f> bones;
    size_t morphTargetCount = 0;
};

RenderableManager::Builder::Builder(size_t count) noexcept : BuilderBase<BuilderDetails>(count) {}
RenderableManager::Builder::Builder(Builder const& rhs) noexcept = default;
RenderableManager::Builder::Builder(Builder&& rhs) noexcept = default;
RenderableManager::Builder::~Builder() noexcept = default;
RenderableManager::Builder& RenderableManager::Builder::operator=(Builder const& rhs) noexcept = default;
RenderableManager::Builder& RenderableManager::Builder::operator=(Builder&& rhs) noexcept = default;

// Only the buffer pointers are kept: the renderable does not own the buffers, and they have to
// outlive its use of them.
RenderableManager::Builder& RenderableManager::Builder::geometry(size_t index, PrimitiveType type,
        VertexBuffer* vertices, IndexBuffer* indices, size_t offset, size_t minIndex, size_t maxIndex,
        size_t count) noexcept {
    if (index < mImpl->primitives.size()) {
        auto& p = mImpl->primitives[index];
        p.type = type;
        p.vertices = vertices;
        p.indices = indices;
        p.offset = offset;
        p.minIndex = minIndex;
        p.maxIndex = maxIndex;
        p.count = count;
    }
    return *this;
}

RenderableManager::Builder& RenderableManager::Builder::geometry(size_t index, PrimitiveType type,
        VertexBuffer* vertices, IndexBuffer* indices, size_t offset, size_t count) noexcept {
    // Without an index range from the caller, both minIndex and maxIndex are stored as 0.
    return geometry(index, type, vertices, indices, offset, 0, 0, count);
}

RenderableManager::Builder& RenderableManager::Builder::geometry(size_t index, PrimitiveType type,
        VertexBuffer* vertices, IndexBuffer* indices) noexcept {
    // Uses both buffers whole: with 36 indices and 24 vertices, count is 36 and maxIndex 23. A
    // null buffer gives 0, and the test for an empty vertex buffer keeps 0 - 1 from wrapping to a
    // huge index.
    size_t const count = indices ? indices->getIndexCount() : 0;
    size_t const maxIndex = (vertices && vertices->getVertexCount()) ? vertices->getVertexCount() - 1 : 0;
    return geometry(index, type, vertices, indices, 0, 0, maxIndex, count);
}

RenderableManager::Builder& RenderableManager::Builder::material(size_t index,
        MaterialInstance const* materialInstance) noexcept {
    if (index < mImpl->primitives.size()) {
        mImpl->primitives[index].materialInstance = materialInstance;
    }
    return *this;
}

RenderableManager::Builder& RenderableManager::Builder::blendOrder(size_t index, uint16_t order) noexcept {
    if (index < mImpl->primitives.size()) {
        // Keeps the low 15 bits, so a larger order wraps and is not clamped: 0x8001 becomes 1.
        mImpl->primitives[index].blendOrder = order & 0x7FFF;
    }
    return *this;
}

RenderableManager::Builder& RenderableManager::Builder::boundingBox(const Box& axisAlignedBoundingBox) noexcept {
    mImpl->aabb = axisAlignedBoundingBox;
    return *this;
}

RenderableManager::Builder& RenderableManager::Builder::layerMask(uint8_t select, uint8_t values) noexcept {
    // Bits set in select are taken from values and the others stay. From the initial mask 0x01,
    // select 0x03 with values 0x02 gives 0x02, while select 0x02 with values 0x02 gives 0x03.
    mImpl->flags.layerMask = uint8_t((mImpl->flags.layerMask & ~select) | (values & select));
    return *this;
}

RenderableManager::Builder& RenderableManager::Builder::priority(uint8_t priority) noexcept {
    // Priorities run from 0 to 7, and a larger one is lowered to 7.
    mImpl->flags.priority = std::min<uint8_t>(priority, 7);
    return *this;
}

RenderableManager::Builder& RenderableManager::Builder::culling(bool enable) noexcept {
    mImpl->flags.culling = enable;
    return *this;
}

RenderableManager::Builder& RenderableManager::Builder::lightChannel(unsigned int channel, bool enable) noexcept {
    // The channels are the 8 bits of one byte; a number of 8 or more changes nothing. From the
    // initial 0x01, enabling channel 2 sets bit 0x04 and gives 0x05.
    if (channel < 8) {
        uint8_t const bit = uint8_t(1u << channel);
        mImpl->flags.lightChannels = uint8_t(enable ? (mImpl->flags.lightChannels | bit)
                                                    : (mImpl->flags.lightChannels & ~bit));
    }
    return *this;
}

RenderableManager::Builder& RenderableManager::Builder::castShadows(bool enable) noexcept {
    mImpl->flags.castShadows = enable;
    return *this;
}

RenderableManager::Builder& RenderableManager::Builder::receiveShadows(bool enable) noexcept {
    mImpl->flags.receiveShadows = enable;
    return *this;
}

RenderableManager::Builder& RenderableManager::Builder::screenSpaceContactShadows(bool enable) noexcept {
    mImpl->flags.screenSpaceContactShadows = enable;
    return *this;
}

RenderableManager::Builder& RenderableManager::Builder::enableSkinningBuffers(bool enabled) noexcept {
    // With this set, bonesToWrite refuses the renderable, and setBones with it. Matrices given to
    // skinning are still stored by build.
    mImpl->flags.skinningBuffers = enabled;
    return *this;
}

RenderableManager::Builder& RenderableManager::Builder::skinning(size_t boneCount) noexcept {
    mImpl->boneCount = boneCount;
    // The last skinning call wins: matrices from an earlier one are dropped, so the bones start as
    // identity.
    mImpl->bones.clear();
    return *this;
}

// A non-null transforms must hold boneCount matrices, which are copied now, so the caller's array
// may go away before build. With null the bones start as identity.
RenderableManager::Builder& RenderableManager::Builder::skinning(size_t boneCount, mat4f const* transforms) noexcept {
    mImpl->boneCount = boneCount;
    mImpl->bones.clear();
    if (transforms) {
        mImpl->bones.assign(transforms, transforms + boneCount);
    }
    return *this;
}

// Converts each bone to a matrix at once, since the store holds nothing but matrices; null again
// means identity.
RenderableManager::Builder& RenderableManager::Builder::skinning(size_t boneCount, Bone const* bones) noexcept {
    mImpl->boneCount = boneCount;
    mImpl->bones.clear();
    if (bones) {
        mImpl->bones.reserve(boneCount);
        for (size_t i = 0; i < boneCount; i++) {
            mImpl->bones.push_back(boneToMatrix(bones[i]));
        }
    }
    return *this;
}

RenderableManager::Builder& RenderableManager::Builder::morphing(size_t targetCount) noexcept {
    // Only recorded here; build compares it with the limit.
    mImpl->morphTargetCount = targetCount;
    return *this;
}

// The checks come before the manager is touched, so an Error leaves a renderable the entity
// already has in place. Success replaces it.
RenderableManager::Builder::Result RenderableManager::Builder::build(Engine& engine, Entity entity) {
    if (entity.isNull()) {
        return Error;
    }
    // Refused rather than thrown: these counts often come straight from a file.
    if (mImpl->boneCount > MAX_BONE_COUNT) {
        utils::slog.e << "bone count > " << unsigned(MAX_BONE_COUNT) << " (" << mImpl->boneCount << ")"
                      << utils::io::endl;
        return Error;
    }
    if (mImpl->morphTargetCount > MAX_MORPH_TARGETS) {
        utils::slog.e << "morph target count > " << unsigned(MAX_MORPH_TARGETS) << " ("
                      << mImpl->morphTargetCount << ")" << utils::io::endl;
        return Error;
    }

    FRenderableManager::Renderable r;
    // Copied and not moved out of the builder, which can therefore build the same renderable for
    // further entities.
    r.primitives = mImpl->primitives;
    r.aabb = mImpl->aabb;
    r.flags = mImpl->flags;
    r.morphTargetCount = mImpl->morphTargetCount;
    std::vector<mat4f> bones = mImpl->bones;
    // bones holds either nothing or boneCount matrices at this point. Nothing grows to boneCount
    // identity matrices, and a full array stays as it is.
    bones.resize(mImpl->boneCount, mat4f{});
    downcast(engine.getRenderableManager()).create(entity, std::move(r), bones);
    return Success;
}

// The public class forwards to the implementation.

bool RenderableManager::hasComponent(Entity e) const noexcept { return downcast(*this).hasComponent(e); }
// The downcast is an unchecked static_cast, so a RenderableManager these methods are called on has
// to be an FRenderableManager.
RenderableManager::Instance RenderableManager::getInstance(Entity e) const noexcept {
    return downcast(*this).getInstance(e);
}
size_t RenderableManager::getComponentCount() const noexcept { return downcast(*this).getComponentCount(); }
void RenderableManager::destroy(Entity e) noexcept { downcast(*this).destroy(e); }

// Like the other setters here, it ignores an invalid instance.
void RenderableManager::setAxisAlignedBoundingBox(Instance i, const Box& aabb) noexcept {
    if (auto* r = downcast(*this).find(i)) {
        r->aabb = aabb;
    }
}
const Box& RenderableManager::getAxisAlignedBoundingBox(Instance i) const noexcept {
    return downcast(*this).getAxisAlignedBoundingBox(i);
}

// Merges bits as Builder::layerMask does: only those in select change.
void RenderableManager::setLayerMask(Instance i, uint8_t select, uint8_t values) noexcept {
    if (auto* r = downcast(*this).find(i)) {
        r->flags.layerMask = uint8_t((r->flags.layerMask & ~select) | (values & select));
    }
}
uint8_t RenderableManager::getLayerMask(Instance i) const noexcept {
    auto const* r = downcast(*this).find(i);
    // An invalid instance reads as 0, in no layer, whereas a new renderable starts with mask 1.
    return r ? r->flags.layerMask : 0;
}
void RenderableManager::setPriority(Instance i, uint8_t priority) noexcept {
    if (auto* r = downcast(*this).find(i)) {
        // The same upper limit of 7 as in the builder.
        r->flags.priority = std::min<uint8_t>(priority, 7);
    }
}
void RenderableManager::setCulling(Instance i, bool enable) noexcept {
    if (auto* r = downcast(*this).find(i)) {
        r->flags.culling = enable;
    }
}
void RenderableManager::setCastShadows(Instance i, bool enable) noexcept {
    if (auto* r = downcast(*this).find(i)) {
        r->flags.castShadows = enable;
    }
}
void RenderableManager::setReceiveShadows(Instance i, bool enable) noexcept {
    if (auto* r = downcast(*this).find(i)) {
        r->flags.receiveShadows = enable;
    }
}
void RenderableManager::setScreenSpaceContactShadows(Instance i, bool enable) noexcept {
    if (auto* r = downcast(*this).find(i)) {
        r->flags.screenSpaceContactShadows = enable;
    }
}
bool RenderableManager::isShadowCaster(Instance i) const noexcept {
    auto const* r = downcast(*this).find(i);
    return r && r->flags.castShadows;
}
bool RenderableManager::isShadowReceiver(Instance i) const noexcept {
    auto const* r = downcast(*this).find(i);
    return r && r->flags.receiveShadows;
}

// Converts the bones to matrices in a temporary array and passes that to the matrix overload. The
// offset counts bones of the renderable, not of transforms: transforms[0] goes to bone offset.
void RenderableManager::setBones(Instance i, Bone const* transforms, size_t boneCount, size_t offset) {
    FRenderableManager& rm = downcast(*this);
    auto const* r = rm.find(i);
    if (!r || !transforms) {
        return;
    }
    // Only bones that will fit are converted: of 4 stored bones, offset 3 leaves 1. The comparison
    // gives 0 for an offset past the end, where the subtraction would wrap.
    size_t const available = offset < r->bones.count ? r->bones.count - offset : 0;
    std::vector<mat4f> matrices;
    matrices.reserve(std::min(boneCount, available));
    for (size_t b = 0; b < std::min(boneCount, available); b++) {
        matrices.push_back(boneToMatrix(transforms[b]));
    }
    rm.setBones(i, matrices.data(), matrices.size(), offset);
}
void RenderableManager::setBones(Instance i, mat4f const* transforms, size_t boneCount, size_t offset) {
    downcast(*this).setBones(i, transforms, boneCount, offset);
}

void RenderableManager::setMorphWeights(Instance i, float const* weights, size_t count, size_t offset) {
    downcast(*this).setMorphWeights(i, weights, count, offset);
}
size_t RenderableManager::getMorphTargetCount(Instance i) const noexcept {
    auto const* r = downcast(*this).find(i);
    // This is the count given to Builder::morphing; setMorphWeights neither checks against it nor
    // changes it.
    return r ? r->morphTargetCount : 0;
}

size_t RenderableManager::getPrimitiveCount(Instance i) const noexcept {
    auto const* r = downcast(*this).find(i);
    return r ? r->primitives.size() : 0;
}

// Null means either that there is no such primitive or that it has no material instance.
MaterialInstance* RenderableManager::getMaterialInstanceAt(Instance i, size_t primitiveIndex) const noexcept {
    auto const* p = downcast(*this).findPrimitive(i, primitiveIndex);
    // Stored const, handed out mutable, as the engine's own API does.
    return p ? const_cast<MaterialInstance*>(p->materialInstance) : nullptr;
}
void RenderableManager::setMaterialInstanceAt(Instance i, size_t primitiveIndex, MaterialInstance const* mi) {
    if (auto* p = downcast(*this).findPrimitive(i, primitiveIndex)) {
        // Only the pointer is replaced; the previous material instance is not released.
        p->materialInstance = mi;
    }
}

// Replaces what the primitive draws from and leaves its material instance and blend order alone.
void RenderableManager::setGeometryAt(Instance i, size_t primitiveIndex, PrimitiveType type,
        VertexBuffer* vertices, IndexBuffer* indices, size_t offset, size_t count) noexcept {
    if (auto* p = downcast(*this).findPrimitive(i, primitiveIndex)) {
        p->type = type;
        p->vertices = vertices;
        p->indices = indices;
        p->offset = offset;
        p->count = count;
    }
}
void RenderableManager::setBlendOrderAt(Instance i, size_t primitiveIndex, uint16_t order) noexcept {
    if (auto* p = downcast(*this).findPrimitive(i, primitiveIndex)) {
        // Cut to 15 bits as in Builder::blendOrder, so both ways of setting an order agree.
        p->blendOrder = order & 0x7FFF;
    }
}

} // namespace filament
