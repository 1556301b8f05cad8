#ifndef VELKARI_ENGINE_CORE_FTRANSFORMMANAGER_H
#define VELKARI_ENGINE_CORE_FTRANSFORMMANAGER_H

#include "Prefetch.h"

#include <filament/TransformManager.h>

#include <utils/Entity.h>
#include <utils/SingleInstanceComponentManager.h>

#include <math/mat4.h>
#include <math/vec3.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace filament {

class FTransformManager : public TransformManager {
public:
    using Instance = TransformManager::Instance;

    FTransformManager() noexcept;
    ~FTransformManager();

    bool hasComponent(utils::Entity e) const noexcept { return mManager.hasComponent(e); }
    Instance getInstance(utils::Entity e) const noexcept { return Instance(mManager.getInstance(e)); }
    size_t getComponentCount() const noexcept { return mManager.getComponentCount(); }

    void setAccurateTranslationsEnabled(bool enable) noexcept;
    bool isAccurateTranslationsEnabled() const noexcept { return mAccurateTranslations; }

    void create(utils::Entity entity, Instance parent, const math::mat4& localTransform);
    void destroy(utils::Entity e) noexcept;

    void setParent(Instance i, Instance newParent) noexcept;
    utils::Entity getParent(Instance i) const noexcept;
    size_t getChildCount(Instance i) const noexcept;
    size_t getChildren(Instance i, utils::Entity* children, size_t count) const noexcept;
    children_iterator getChildrenBegin(Instance parent) const noexcept;
    children_iterator getChildrenEnd(Instance parent) const noexcept;
    Instance getNextSibling(Instance i) const noexcept { return i ? next(i) : Instance{}; }

    void setTransform(Instance ci, const math::mat4f& localTransform) noexcept;
    void setTransform(Instance ci, const math::mat4& localTransform) noexcept;

    // Refers into the store, so it should not be kept across create or destroy, which can change
    // what the slot holds.
    const math::mat4f& getTransform(Instance ci) const noexcept { return local(ci); }
    math::mat4 getTransformAccurate(Instance ci) const noexcept;
    const math::mat4f& getWorldTransform(Instance ci) const noexcept { return world(ci); }
    math::mat4 getWorldTransformAccurate(Instance ci) const noexcept;

    // A flag, not a counter: transactions do not nest, and the first commit ends them. World
    // transforms read meanwhile may be out of date.
    void openLocalTransformTransaction() noexcept { mLocalTransformTransactionOpen = true; }
    void commitLocalTransformTransaction() noexcept;

    // For the engine's own batches (the animator): set several local transforms with
    // setLocalTransformOnly, then updateWorldTransforms with the same instances brings the world
    // transforms of each and of everything below it up to date, every subtree once, parents
    // before children. Once that returns, every transform is what one setTransform per instance
    // would have left. Invalid instances are ignored.
    void setLocalTransformOnly(Instance ci, const math::mat4f& localTransform) noexcept;
    // The same, for a batch that writes the elements itself: the local transform of a valid
    // instance, its lost translation cleared; null for an invalid one.
    math::mat4f* localTransformToWrite(Instance ci) noexcept;
    void updateWorldTransforms(const Instance* changed, size_t count) noexcept;
    // Cache hints for such a batch, given the span of slots its instances lie in: the local
    // transforms it will pose, or the world transforms and links of a world update. Slots outside
    // the store are left out.
    void prefetchLocals(Instance first, Instance last) const noexcept;
    void prefetchWorlds(Instance first, Instance last) const noexcept;

    // Changes whenever a component is created or destroyed, and so whenever an Instance may have
    // come to name another entity's slot: a cache of instances is good while this stays the same.
    uint64_t getSlotGeneration() const noexcept { return mSlotGeneration; }

private:
    // The values index the type list of Sim, so both orders must match: LOCAL_LO is 2, the place
    // of the first float3.
    enum {
        LOCAL,        // local transform
        WORLD,        // world transform
        LOCAL_LO,     // what the float translation of LOCAL lost, when accurate translations are on
        WORLD_LO,     // the same for WORLD
        PARENT,       // parent, or 0 for a root
        FIRST_CHILD,  // head of the child list
        NEXT,         // next sibling
        PREV,         // previous sibling
    };

    using Sim = utils::SingleInstanceComponentManager<
            math::mat4f, math::mat4f, math::float3, math::float3, Instance, Instance, Instance, Instance>;

    // Slot 0 is read for the invalid instance and for an instance past the count: it keeps the
    // identity and is never written.
    Instance checked(Instance i) const noexcept {
        // With three components, 1 to 3 pass and 4 becomes 0.
        return i < mManager.getComponentCount() + 1 ? i : Instance{};
    }
    // The first test is needed because checked lets 0 through as 0.
    bool isValid(Instance i) const noexcept { return i && checked(i); }
    // Slot 1 is where begin points, hence the -1: instance 1 reads the element at begin, and
    // instance 0 the one just before it.
    template<size_t I>
    auto const& get(Instance i) const noexcept { return *(mManager.begin<I>() + int(checked(i)) - 1); }
    // Unchecked: the instance must be valid, or the write would hit slot 0 or land past the
    // components.
    template<size_t I>
    auto& at(Instance i) noexcept { return *(mManager.begin<I>() + int(i) - 1); }

    math::mat4f const& local(Instance i) const noexcept { return get<LOCAL>(i); }
    math::mat4f const& world(Instance i) const noexcept { return get<WORLD>(i); }
    Instance parent(Instance i) const noexcept { return get<PARENT>(i); }
    Instance firstChild(Instance i) const noexcept { return get<FIRST_CHILD>(i); }
    Instance next(Instance i) const noexcept { return get<NEXT>(i); }
    Instance prev(Instance i) const noexcept { return get<PREV>(i); }

    void insertNode(Instance i, Instance parent) noexcept;
    void removeNode(Instance i) noexcept;
    // Points every link to 'from' at 'to', before the store moves slot 'from' into 'to'.
    void relink(Instance from, Instance to) noexcept;
    void setLocal(Instance i, const math::mat4& localTransform) noexcept;
    void updateWorld(Instance i) noexcept;
    void updateWorldAccurate(Instance i, Instance parent) noexcept;
    void updateSubtree(Instance root) noexcept;
    bool isInSubtree(Instance node, Instance root) const noexcept;
    template<size_t I>
    void prefetchColumn(Instance first, Instance last) const noexcept;

    // Every lost translation is zero until accurate translations are first turned on, so that
    // until then nothing has to clear them.
    template<size_t I>
    void clearLost(Instance i) noexcept {
        if (mLostTranslations) at<I>(i) = math::float3{};
    }

    Sim mManager;
    std::vector<uint8_t> mChanged;   // by slot, for updateWorldTransforms; all 0 between calls
    uint64_t mSlotGeneration = 0;
    bool mAccurateTranslations = false;
    bool mLostTranslations = false;     // some LOCAL_LO or WORLD_LO may be other than zero
    // While set, setTransform and setParent leave the world transforms to the commit.
    bool mLocalTransformTransactionOpen = false;
};

inline void FTransformManager::setLocalTransformOnly(Instance ci, const math::mat4f& localTransform) noexcept {
    if (isValid(ci)) {
        at<LOCAL>(ci) = localTransform;
        clearLost<LOCAL_LO>(ci);
    }
}

inline math::mat4f* FTransformManager::localTransformToWrite(Instance ci) noexcept {
    if (!isValid(ci)) return nullptr;
    clearLost<LOCAL_LO>(ci);
    return &at<LOCAL>(ci);
}

template<size_t I>
inline void FTransformManager::prefetchColumn(Instance first, Instance last) const noexcept {
    const auto* const begin = &get<I>(first);
    core::prefetchLines(begin, size_t(&get<I>(last) + 1 - begin) * sizeof(*begin));
}

inline void FTransformManager::prefetchLocals(Instance first, Instance last) const noexcept {
    if (!isValid(first) || !isValid(last) || last < first) return;
    prefetchColumn<LOCAL>(first, last);
}

inline void FTransformManager::prefetchWorlds(Instance first, Instance last) const noexcept {
    if (!isValid(first) || !isValid(last) || last < first) return;
    prefetchColumn<WORLD>(first, last);
    prefetchColumn<PARENT>(first, last);
    prefetchColumn<FIRST_CHILD>(first, last);
    prefetchColumn<NEXT>(first, last);
}

inline FTransformManager& downcast(TransformManager& m) noexcept { return static_cast<FTransformManager&>(m); }
inline FTransformManager const& downcast(TransformManager const& m) noexcept {
    return static_cast<FTransformManager const&>(m);
}

} // namespace filament

#endif // VELKARI_ENGINE_CORE_FTRANSFORMMANAGER_H
