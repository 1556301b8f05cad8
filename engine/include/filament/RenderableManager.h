#ifndef TNT_FILAMENT_RENDERABLEMANAGER_H
#define TNT_FILAMENT_RENDERABLEMANAGER_H

#include <filament/Box.h>
#include <filament/FilamentAPI.h>

#include <backend/DriverEnums.h>

#include <utils/Entity.h>
#include <utils/EntityInstance.h>
#include <utils/compiler.h>

#include <math/mat4.h>
#include <math/quat.h>
#include <math/vec3.h>

#include <cstddef>
#include <cstdint>

namespace filament {

class Engine;
class IndexBuffer;
class MaterialInstance;
class VertexBuffer;

// Drawable components: primitives with their geometry and material instances, bounds, bones and
// morph weights.
class UTILS_PUBLIC RenderableManager : public FilamentAPI {
    struct BuilderDetails;
public:
    using Instance = utils::EntityInstance<RenderableManager>;
    using PrimitiveType = backend::PrimitiveType;

    static constexpr size_t MAX_MORPH_TARGETS = backend::CONFIG_MAX_MORPH_TARGET_COUNT;
    static constexpr size_t MAX_BONE_COUNT = backend::CONFIG_MAX_BONE_COUNT;

    struct Bone {
        math::quatf unitQuaternion = { 1.f, 0.f, 0.f, 0.f };
        math::float3 translation = { 0.f, 0.f, 0.f };
        float reserved = 0;
    };

    bool hasComponent(utils::Entity e) const noexcept;
    // The invalid instance (0) when the entity has no renderable.
    Instance getInstance(utils::Entity e) const noexcept;
    size_t getComponentCount() const noexcept;

    class Builder : public BuilderBase<BuilderDetails> {
        friend struct BuilderDetails;
    public:
        enum Result { Error = -1, Success = 0 };

        explicit Builder(size_t count) noexcept;
        Builder(Builder const& rhs) noexcept;
        Builder(Builder&& rhs) noexcept;
        ~Builder() noexcept;
        Builder& operator=(Builder const& rhs) noexcept;
        Builder& operator=(Builder&& rhs) noexcept;

        // Indices of primitives past the count are ignored.
        Builder& geometry(size_t index, PrimitiveType type, VertexBuffer* vertices, IndexBuffer* indices,
                size_t offset, size_t minIndex, size_t maxIndex, size_t count) noexcept;
        Builder& geometry(size_t index, PrimitiveType type, VertexBuffer* vertices, IndexBuffer* indices,
                size_t offset, size_t count) noexcept;
        Builder& geometry(size_t index, PrimitiveType type, VertexBuffer* vertices, IndexBuffer* indices) noexcept;

        Builder& material(size_t index, MaterialInstance const* materialInstance) noexcept;
        Builder& blendOrder(size_t primitiveIndex, uint16_t order) noexcept;

        Builder& boundingBox(const Box& axisAlignedBoundingBox) noexcept;
        Builder& layerMask(uint8_t select, uint8_t values) noexcept;
        Builder& priority(uint8_t priority) noexcept;
        Builder& culling(bool enable) noexcept;
        Builder& lightChannel(unsigned int channel, bool enable = true) noexcept;
        Builder& castShadows(bool enable) noexcept;
        Builder& receiveShadows(bool enable) noexcept;
        Builder& screenSpaceContactShadows(bool enable) noexcept;

        Builder& enableSkinningBuffers(bool enabled = true) noexcept;
        // Bones start as the identity unless given.
        Builder& skinning(size_t boneCount) noexcept;
        Builder& skinning(size_t boneCount, math::mat4f const* transforms) noexcept;
        Builder& skinning(size_t boneCount, Bone const* bones) noexcept;

        Builder& morphing(size_t targetCount) noexcept;

        // Replaces any renderable the entity had. Error, with a message and nothing built, for the
        // null entity and for more than MAX_BONE_COUNT bones or MAX_MORPH_TARGETS targets.
        Result build(Engine& engine, utils::Entity entity);
    };

    void destroy(utils::Entity e) noexcept;

    // Each setter ignores the invalid instance; each getter gives a default for it.
    void setAxisAlignedBoundingBox(Instance instance, const Box& aabb) noexcept;
    const Box& getAxisAlignedBoundingBox(Instance instance) const noexcept;

    void setLayerMask(Instance instance, uint8_t select, uint8_t values) noexcept;
    uint8_t getLayerMask(Instance instance) const noexcept;
    void setPriority(Instance instance, uint8_t priority) noexcept;
    void setCulling(Instance instance, bool enable) noexcept;
    void setCastShadows(Instance instance, bool enable) noexcept;
    void setReceiveShadows(Instance instance, bool enable) noexcept;
    void setScreenSpaceContactShadows(Instance instance, bool enable) noexcept;
    bool isShadowCaster(Instance instance) const noexcept;
    bool isShadowReceiver(Instance instance) const noexcept;

    // Writes the bones that exist from the offset on; the rest of the given transforms are ignored.
    void setBones(Instance instance, Bone const* transforms, size_t boneCount = 1, size_t offset = 0);
    void setBones(Instance instance, math::mat4f const* transforms, size_t boneCount = 1, size_t offset = 0);

    // Targets offset..offset+count-1 take the weights. offset + count above MAX_MORPH_TARGETS is a
    // precondition failure.
    void setMorphWeights(Instance instance, float const* weights, size_t count, size_t offset = 0);
    // The count given to Builder::morphing.
    size_t getMorphTargetCount(Instance instance) const noexcept;

    size_t getPrimitiveCount(Instance instance) const noexcept;

    // Null past the primitive count.
    MaterialInstance* getMaterialInstanceAt(Instance instance, size_t primitiveIndex) const noexcept;
    void setMaterialInstanceAt(Instance instance, size_t primitiveIndex, MaterialInstance const* materialInstance);

    void setGeometryAt(Instance instance, size_t primitiveIndex, PrimitiveType type,
            VertexBuffer* vertices, IndexBuffer* indices, size_t offset, size_t count) noexcept;
    void setBlendOrderAt(Instance instance, size_t primitiveIndex, uint16_t order) noexcept;

protected:
    RenderableManager() noexcept = default;
    ~RenderableManager() = default;
};

} // namespace filament

#endif // TNT_FILAMENT_RENDERABLEMANAGER_H
