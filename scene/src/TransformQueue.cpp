#include "SceneManager.h"

#include "CollisionComponentManager.h"
#include "Log.h"

#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <gltfio/FilamentInstance.h>
#include <gltfio/math.h>
#include <math/mat3.h>

#include <cmath>

using namespace filament;
using namespace filament::math;
using filament::gltfio::FilamentInstance;

namespace velkari {

namespace {

// The Hamilton product normalised; a zero product has no direction and gives the identity. A
// product holding a NaN or an infinity has none either, and the current rotation stays.
quatf composeRotations(const quatf& current, const quatf& queued) noexcept {
    const quatf product = current * queued;
    if (!std::isfinite(product.x) || !std::isfinite(product.y) || !std::isfinite(product.z) ||
            !std::isfinite(product.w)) {
        return current;
    }
    const float n = dot(product, product);
    return n > 0.0f ? normalize(product) : quatf(1.0f, 0.0f, 0.0f, 0.0f);
}

} // namespace

void SceneManager::queuePositionUpdate(EntityId entityId, float x, float y, float z,
        bool relative) {
    std::lock_guard<std::mutex> lock(mutex);
    PendingTransform& pending = pendingTransforms[entityId];
    pending.position = {x, y, z};
    pending.positionRelative = relative;
}

void SceneManager::queueRotationUpdate(EntityId entityId, float /*ignored*/, float x, float y,
        float z, float w, bool relative) {
    std::lock_guard<std::mutex> lock(mutex);
    PendingTransform& pending = pendingTransforms[entityId];
    pending.rotation = quatf(w, x, y, z);
    pending.rotationRelative = relative;
}

void SceneManager::updateTransforms() {
    std::lock_guard<std::mutex> lock(mutex);
    TransformManager& tm = engine->getTransformManager();

    for (const auto& [entityId, pending] : pendingTransforms) {
        FilamentInstance* instance = nullptr;
        utils::Entity entity;
        if (auto found = instancesById.find(entityId); found != instancesById.end()) {
            instance = found->second;
            entity = instance->getRoot();
        } else {
            Log("WARNING: SceneAsset not found for entity.");
            entity = utils::Entity::import(entityId);
        }

        const TransformManager::Instance ti = tm.getInstance(entity);
        float3 t;
        quatf q;
        float3 s;
        gltfio::decomposeMatrix(tm.getTransform(ti), &t, &q, &s);

        q = pending.rotationRelative ? composeRotations(q, pending.rotation) : pending.rotation;

        float3 d;
        if (pending.positionRelative) {
            // The offset is taken in the entity's new rotated frame.
            d = mat3f(q) * pending.position;
            t += d;
        } else {
            d = pending.position - t;
            t = pending.position;
        }
        mat4f transform = gltfio::composeMatrix(t, q, s);

        if (instance) {
            // The new local transform places the box; it equals the world transform while the
            // instance root's parents carry no transform of their own.
            const std::vector<float3> normals = collisionManager->collides(
                    entity, instance->getBoundingBox().transform(transform));
            if (normals.size() == 1) {
                // Deflect along the contact's face: old translation + d + n * |d|.
                t = (t - d) + (d + normals[0] * length(d));
                transform = gltfio::composeMatrix(t, q, s);
            } else if (normals.size() > 1) {
                // Boxed in: the move is cancelled, the rotation stands.
                t = t - d;
                transform = gltfio::composeMatrix(t, q, s);
            }
        }
        tm.setTransform(ti, transform);
    }
    pendingTransforms.clear();
}

} // namespace velkari
