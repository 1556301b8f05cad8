#include "CollisionComponentManager.h"
#include "SceneManager.h"

#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <gltfio/FilamentInstance.h>
#include <utils/EntityManager.h>

using namespace filament;
using namespace filament::math;
using filament::gltfio::FilamentInstance;

namespace velkari {

namespace {

// The outward normal of the face of `box` nearest to `p`; ties go to the earlier face in the order
// min x, min y, min z, max x, max y, max z.
float3 nearestFaceNormal(const Aabb& box, float3 p) noexcept {
    static constexpr float3 normals[6] = {
            {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float distances[6] = {box.min.x - p.x, box.min.y - p.y, box.min.z - p.z,
            p.x - box.max.x, p.y - box.max.y, p.z - box.max.z};
    float largest = distances[0];
    for (float d : distances) {
        largest = d > largest ? d : largest;
    }
    for (int k = 0; k < 5; ++k) {
        if (distances[k] == largest) {
            return normals[k];
        }
    }
    return normals[5];
}

// A point on a face, an edge or a corner of the box counts as inside; NaN never does.
bool inside(const Aabb& box, float3 p) noexcept { return box.contains(p) <= 0.0f; }

// True when, on some axis, both boxes run from min to max and one ends before the other begins:
// then no corner of either lies in the other. A NaN bound or a box inside out on that axis never
// rejects, so the corner tests alone decide such boxes, as they would without this test.
bool apart(const Aabb& a, const Aabb& b) noexcept {
    for (size_t i = 0; i < 3; ++i) {
        if (a.min[i] <= a.max[i] && b.min[i] <= b.max[i] && (a.max[i] < b.min[i] || b.max[i] < a.min[i])) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<float3> CollisionComponentManager::collides(utils::Entity entity, Aabb box) {
    std::vector<float3> normals;
    const Aabb::Corners tested = box.getCorners();
    // The slot count is read afresh for every slot: a callback may register or remove boxes.
    for (Instance slot = begin(); slot < end(); ++slot) {
        const utils::Entity other = getEntity(slot);
        if (other == entity) {
            continue;
        }
        // A box left registered by a removed instance has lost its transform with its entity: it
        // stands nowhere and touches nothing.
        const TransformManager::Instance ti = transformManager.getInstance(other);
        if (!ti.isValid()) {
            continue;
        }
        const Aabb placed = localBounds(slot).transform(transformManager.getWorldTransform(ti));
        if (apart(placed, box)) {
            continue;
        }
        const Aabb::Corners corners = placed.getCorners();

        // Corners of the two boxes are tried alternately: tested 0, other 0, tested 1, ...
        const Aabb* container = nullptr;
        float3 point;
        for (size_t k = 0; k < 8 && !container; ++k) {
            if (inside(placed, tested.vertices[k])) {
                container = &placed;
                point = tested.vertices[k];
            } else if (inside(box, corners.vertices[k])) {
                container = &box;
                point = corners.vertices[k];
            }
        }
        // Nor does the box of an entity destroyed while its transform stayed. Asked only on a hit:
        // the entity manager takes a lock.
        if (!container || !utils::EntityManager::get().isAlive(other)) {
            continue;
        }
        if (blocksMovement(slot)) {
            normals.push_back(nearestFaceNormal(*container, point));
        }
        if (CollisionCallback callback = onCollision(slot)) {
            callback(utils::Entity::smuggle(other), utils::Entity::smuggle(entity));
        }
    }
    return normals;
}

void SceneManager::addCollisionComponent(EntityId entityId, CollisionCallback onCollision,
        bool blocksMovement) {
    std::lock_guard<std::mutex> lock(mutex);
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return;
    }
    const auto slot = collisionManager->addComponent(instance->getRoot());
    collisionManager->localBounds(slot) = instance->getBoundingBox();
    collisionManager->onCollision(slot) = onCollision;
    collisionManager->blocksMovement(slot) = blocksMovement;
}

void SceneManager::testCollisions(EntityId entityId) {
    FilamentInstance* instance = resolveInstance(entityId);
    if (!instance) {
        return;
    }
    const TransformManager& tm = engine->getTransformManager();
    const utils::Entity root = instance->getRoot();
    const mat4f& world = tm.getWorldTransform(tm.getInstance(root));
    collisionManager->collides(root, instance->getBoundingBox().transform(world));
}

} // namespace velkari
