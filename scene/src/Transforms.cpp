#include "SceneManager.h"

#include "Log.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <gltfio/FilamentInstance.h>
#include <gltfio/math.h>

#include <algorithm>
#include <cmath>

using namespace filament;
using namespace filament::math;
using filament::gltfio::FilamentInstance;

namespace velkari {

namespace {

// Replaces one component of an entity's local transform, keeping the other two. An entity without
// a transform component reads the identity and ignores the write, so it changes nothing.
template<typename Edit>
void editLocalTransform(Engine& engine, EntityId entityId, Edit edit) {
    const utils::Entity entity = utils::Entity::import(entityId);
    if (entity.isNull()) {
        Log("Failed to find entity under ID %d", entityId);
        return;
    }
    TransformManager& tm = engine.getTransformManager();
    const TransformManager::Instance ti = tm.getInstance(entity);
    float3 translation;
    quatf rotation;
    float3 scale;
    gltfio::decomposeMatrix(tm.getTransform(ti), &translation, &rotation, &scale);
    edit(translation, rotation, scale);
    tm.setTransform(ti, gltfio::composeMatrix(translation, rotation, scale));
}

bool isFinite(const float3& v) noexcept {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

void SceneManager::setScale(EntityId entityId, float scale) {
    std::lock_guard<std::mutex> lock(mutex);
    editLocalTransform(*engine, entityId,
            [scale](float3&, quatf&, float3& s) { s = float3(scale, scale, scale); });
}

void SceneManager::setPosition(EntityId entityId, float x, float y, float z) {
    std::lock_guard<std::mutex> lock(mutex);
    editLocalTransform(*engine, entityId,
            [x, y, z](float3& t, quatf&, float3&) { t = float3(x, y, z); });
}

void SceneManager::setRotation(EntityId entityId, float /*ignored*/, float x, float y, float z,
        float w) {
    std::lock_guard<std::mutex> lock(mutex);
    // Used as given: a quaternion that is not of unit length also scales.
    editLocalTransform(*engine, entityId,
            [=](float3&, quatf& q, float3&) { q = quatf(w, x, y, z); });
}

void SceneManager::setParent(EntityId childId, EntityId parentId) {
    Log("Parenting child %d to %d", childId, parentId);
    TransformManager& tm = engine->getTransformManager();
    // A parent without a transform component gives the invalid instance, which detaches the child.
    tm.setParent(tm.getInstance(utils::Entity::import(childId)),
            tm.getInstance(utils::Entity::import(parentId)));
}

void SceneManager::transformToUnitCube(EntityId entityId) {
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return;
    }
    // The box is in the root's own frame, so replacing (not multiplying) the root's transform makes
    // a second call give the same matrix.
    const Aabb box = instance->getBoundingBox();
    const float3 center = box.center();
    const float3 halfExtent = box.extent();
    const float largest = std::max(std::max(halfExtent.x, halfExtent.y), halfExtent.z);
    const float factor = 2.0f / (2.0f * largest);
    // A point, an empty box or one beyond float range has no scale that fits it: the factor
    // would be infinite, zero or NaN and the model would vanish from the scene.
    if (!(largest > 0.0f) || !std::isfinite(factor) || !(factor > 0.0f) || !isFinite(center)) {
        Log("Cannot fit entity %d into the unit cube: its bounding box has no extent", entityId);
        return;
    }
    const mat4f fit = mat4f::scaling(float3(factor)) * mat4f::translation(-center);
    TransformManager& tm = engine->getTransformManager();
    tm.setTransform(tm.getInstance(instance->getRoot()), fit);
}

} // namespace velkari
