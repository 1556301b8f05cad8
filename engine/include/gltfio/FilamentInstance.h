#ifndef GLTFIO_FILAMENTINSTANCE_H
#define GLTFIO_FILAMENTINSTANCE_H

#include <filament/Box.h>
#include <utils/Entity.h>

#include <math/mat4.h>

#include <cstddef>

namespace filament {
class MaterialInstance;
}

namespace filament::gltfio {

class Animator;
class FilamentAsset;

/**
 * One copy of a glTF asset's node hierarchy: its own root entity (a child of the asset's root)
 * and its own node entities. Owned by its asset; destroyed with it.
 */
class FilamentInstance {
public:
    FilamentAsset const* getAsset() const noexcept;

    // This instance's node entities (not its root), or null when it has none.
    const utils::Entity* getEntities() const noexcept;
    size_t getEntityCount() const noexcept;

    utils::Entity getRoot() const noexcept;

    // Null until the asset's resources are loaded.
    Animator* getAnimator() noexcept;

    size_t getSkinCount() const noexcept;
    const char* getSkinNameAt(size_t skinIndex) const noexcept;
    size_t getJointCountAt(size_t skinIndex) const noexcept;
    const utils::Entity* getJointsAt(size_t skinIndex) const noexcept;

    // Throws utils::PreconditionPanic for an index past the skin count.
    math::mat4f const* getInverseBindMatricesAt(size_t skinIndex) const;

    void attachSkin(size_t skinIndex, utils::Entity target) noexcept;
    void detachSkin(size_t skinIndex, utils::Entity target) noexcept;

    /**
     * Recomputes every renderable's box from its vertex data (morph deltas included, skinned
     * primitives at their joints' current pose) and the instance's box from those.
     * Throws utils::PreconditionPanic before resources are loaded or after the source data is released.
     */
    void recomputeBoundingBoxes();

    // The box of the instance's renderables, in the frame of the instance's root.
    Aabb getBoundingBox() const noexcept;

    // Material variants (KHR_materials_variants) are not supported: the count is 0.
    size_t getMaterialVariantCount() const noexcept;
    const char* getMaterialVariantName(size_t variantIndex) const noexcept;
    void applyMaterialVariant(size_t variantIndex) noexcept;

    MaterialInstance* const* getMaterialInstances() noexcept;
    MaterialInstance const* const* getMaterialInstances() const noexcept;
    size_t getMaterialInstanceCount() const noexcept;
    void detachMaterialInstances() noexcept;

protected:
    FilamentInstance() noexcept = default;
    ~FilamentInstance() = default;

public:
    FilamentInstance(FilamentInstance const&) = delete;
    FilamentInstance& operator=(FilamentInstance const&) = delete;
};

} // namespace filament::gltfio

#endif // GLTFIO_FILAMENTINSTANCE_H
