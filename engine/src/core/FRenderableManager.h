#ifndef VELKARI_ENGINE_CORE_FRENDERABLEMANAGER_H
#define VELKARI_ENGINE_CORE_FRENDERABLEMANAGER_H

#include "BoneStore.h"

#include <filament/Box.h>
#include <filament/RenderableManager.h>

#include <utils/Entity.h>
#include <utils/SingleInstanceComponentManager.h>

#include <math/mat4.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace filament {

class FRenderableManager : public RenderableManager {
public:
    using Instance = RenderableManager::Instance;

    // The buffers and the material instance are borrowed; a primitive does not delete them.
    struct Primitive {
        PrimitiveType type = PrimitiveType::TRIANGLES;
        VertexBuffer* vertices = nullptr;
        IndexBuffer* indices = nullptr;
        size_t offset = 0;
        size_t count = 0;
        size_t minIndex = 0;
        size_t maxIndex = 0;
        MaterialInstance const* materialInstance = nullptr;
        uint16_t blendOrder = 0;
    };

    struct Flags {
        bool culling = true;
        bool castShadows = false;
        bool receiveShadows = true;
        bool screenSpaceContactShadows = false;
        bool skinningBuffers = false;
        // From 0 to 7, the range the builder and setPriority clamp to.
        uint8_t priority = 4;
        // One bit per layer; 1 is the lowest layer alone.
        uint8_t layerMask = 1;
        uint8_t lightChannels = 1;
    };

    // Everything a renderable is made of; what Builder::build installs.
    struct Renderable {
        std::vector<Primitive> primitives;
        Box aabb;
        Flags flags;
        BoneStore::Range bones;     // in the manager's bone store
        size_t morphTargetCount = 0;
    };

    FRenderableManager() noexcept;
    ~FRenderableManager();

    bool hasComponent(utils::Entity e) const noexcept { return mManager.hasComponent(e); }
    Instance getInstance(utils::Entity e) const noexcept { return Instance(mManager.getInstance(e)); }
    size_t getComponentCount() const noexcept { return mManager.getComponentCount(); }
    // Changes whenever a component is created or removed: instances, and the bones pointers
    // bonesToWrite hands out, are good while it stays the same.
    uint64_t getSlotGeneration() const noexcept { return mSlotGeneration; }

    // The renderable gets room for bones.size() bones, holding those.
    void create(utils::Entity entity, Renderable&& renderable, std::vector<math::mat4f> const& bones);
    void destroy(utils::Entity e) noexcept;

    // Null for the invalid instance or one past the count.
    Renderable* find(Instance i) noexcept { return isValid(i) ? &mManager.elementAt<RENDERABLE>(i) : nullptr; }
    Renderable const* find(Instance i) const noexcept {
        return isValid(i) ? &mManager.elementAt<RENDERABLE>(i) : nullptr;
    }
    Primitive* findPrimitive(Instance i, size_t index) noexcept;
    Primitive const* findPrimitive(Instance i, size_t index) const noexcept;

    const Box& getAxisAlignedBoundingBox(Instance i) const noexcept;
    // The renderable's r.bones.count bone matrices.
    math::mat4f const* bonesOf(Renderable const& r) const noexcept { return mBones.data(r.bones); }

    void setBones(Instance i, math::mat4f const* transforms, size_t boneCount, size_t offset);
    // The bone matrices setBones copies into, for a caller that computes them in place; `count`
    // gets how many there are. Null without a renderable; refused as setBones refuses.
    math::mat4f* bonesToWrite(Instance i, size_t& count);
    void setMorphWeights(Instance i, float const* weights, size_t count, size_t offset);
    // All MAX_MORPH_TARGETS weights; empty until one is written.
    std::vector<float> const& getMorphWeights(Instance i) const noexcept;

private:
    // Positions of mManager's template arguments, so the two have to be kept in the same order.
    enum { RENDERABLE, MORPH_WEIGHTS };
    // Instances start at 1: with two components, 1 and 2 pass while 0 and 3 fail. This checks the
    // range only, not whether the instance still belongs to the same entity.
    bool isValid(Instance i) const noexcept { return i && i <= mManager.getComponentCount(); }

    utils::SingleInstanceComponentManager<Renderable, std::vector<float>> mManager;
    BoneStore mBones;
    uint64_t mSlotGeneration = 0;
    // Returned by reference for an invalid instance, so it has to be a member that outlives the
    // call.
    Box const mEmptyBox{};
    std::vector<float> const mNoWeights{};
};

// Valid only for objects that are FRenderableManager; the cast is not checked at run time.
inline FRenderableManager& downcast(RenderableManager& m) noexcept { return static_cast<FRenderableManager&>(m); }
inline FRenderableManager const& downcast(RenderableManager const& m) noexcept {
    return static_cast<FRenderableManager const&>(m);
}

} // namespace filament

#endif // VELKARI_ENGINE_CORE_FRENDERABLEMANAGER_H
