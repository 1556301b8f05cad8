#ifndef TNT_FILAMENT_TRANSFORMMANAGER_H
#define TNT_FILAMENT_TRANSFORMMANAGER_H

#include <filament/FilamentAPI.h>

#include <utils/Entity.h>
#include <utils/EntityInstance.h>
#include <utils/compiler.h>

#include <math/mat4.h>

#include <cstddef>
#include <iterator>

namespace filament {

class FTransformManager;

// Local and world transforms of entities arranged in a hierarchy. A local transform set with
// setTransform reaches the world transforms of the entity and of all its descendants at once.
class UTILS_PUBLIC TransformManager : public FilamentAPI {
public:
    using Instance = utils::EntityInstance<TransformManager>;

    class children_iterator {
        friend class FTransformManager;
        TransformManager const& mManager;
        Instance mInstance;
        children_iterator(TransformManager const& mgr, Instance instance) noexcept
                : mManager(mgr), mInstance(instance) {}
    public:
        using value_type = Instance;
        using difference_type = ptrdiff_t;
        using pointer = Instance*;
        using reference = Instance&;
        using iterator_category = std::forward_iterator_tag;

        children_iterator& operator++();
        children_iterator operator++(int) {
            children_iterator ret(*this);
            ++(*this);
            return ret;
        }
        bool operator==(const children_iterator& other) const noexcept { return mInstance == other.mInstance; }
        bool operator!=(const children_iterator& other) const noexcept { return mInstance != other.mInstance; }
        value_type operator*() const { return mInstance; }
    };

    bool hasComponent(utils::Entity e) const noexcept;
    // The invalid instance (0) when the entity has no transform.
    Instance getInstance(utils::Entity e) const noexcept;

    void setAccurateTranslationsEnabled(bool enable) noexcept;
    bool isAccurateTranslationsEnabled() const noexcept;

    // An entity that already has a transform loses it first. The node goes to the head of its
    // parent's child list.
    void create(utils::Entity entity, Instance parent, const math::mat4f& localTransform);
    void create(utils::Entity entity, Instance parent, const math::mat4& localTransform);
    void create(utils::Entity entity, Instance parent = {});

    // Children become roots; their world transforms are kept as they were.
    void destroy(utils::Entity e) noexcept;

    // Keeps the child's local transform and recomputes the world transforms of its subtree.
    // An invalid parent makes the child a root. A parent inside the child's own subtree is ignored.
    void setParent(Instance i, Instance newParent) noexcept;

    // The null entity for a root or the invalid instance.
    utils::Entity getParent(Instance i) const noexcept;
    size_t getChildCount(Instance i) const noexcept;
    // Most recently attached first; returns how many were written.
    size_t getChildren(Instance i, utils::Entity* children, size_t count) const noexcept;
    children_iterator getChildrenBegin(Instance parent) const noexcept;
    children_iterator getChildrenEnd(Instance parent) const noexcept;

    // Ignored for the invalid instance.
    void setTransform(Instance ci, const math::mat4f& localTransform) noexcept;
    void setTransform(Instance ci, const math::mat4& localTransform) noexcept;

    // Local transform; the identity for the invalid instance.
    const math::mat4f& getTransform(Instance ci) const noexcept;
    math::mat4 getTransformAccurate(Instance ci) const noexcept;

    // World transform; the identity for the invalid instance.
    const math::mat4f& getWorldTransform(Instance ci) const noexcept;
    math::mat4 getWorldTransformAccurate(Instance ci) const noexcept;

    // Inside a transaction setTransform stores only the local transform; commit recomputes every
    // world transform. Nothing ever needs one: both are kept for hosts written for batching.
    void openLocalTransformTransaction() noexcept;
    void commitLocalTransformTransaction() noexcept;

protected:
    TransformManager() noexcept = default;
    ~TransformManager() = default;
};

} // namespace filament

#endif // TNT_FILAMENT_TRANSFORMMANAGER_H
