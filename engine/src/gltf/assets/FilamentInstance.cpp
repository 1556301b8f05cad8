/*
 * Answers the public FilamentInstance queries and recomputes an instance's bounds from its current
 * pose. The instance holds its own entities, skins, material instances and animator, while meshes,
 * inverse bind matrices and the node tables are read from the asset it points to.
 * recomputeBoundingBoxes walks the nodes, builds skinning matrices from the present world
 * transforms, lets skinnedBounds measure each skinned primitive, then updates both the renderables
 * and the instance's box. Transforms must therefore be up to date before it is called.
 */
#include "gltf/assets/FFilamentInstance.h"
#include "gltf/assets/AssetBounds.h"
#include "gltf/assets/FFilamentAsset.h"

#include "gltf/animation/AnimationData.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <utils/Panic.h>

#include <algorithm>
#include <cmath>

namespace filament::gltfio {

using namespace math;
using utils::Entity;

// Runs from the asset's destructor, while the clips and plans shared between animators still
// exist.
FFilamentInstance::~FFilamentInstance() {
    destroyAnimator(mAnimator);
}

namespace {

// The box of a skinned primitive in its node's frame, at the joints' current pose.
Aabb skinnedBounds(const LoadedPrimitive& prim, const std::vector<mat4f>& skinning) {
    Aabb box;
    // Returns whether the vertex counts (its skinned position is finite).
    auto skinned = [&](uint32_t v, float3& q) {
        // These are the base positions, without morphs; the caller widens the finished box for the
        // morph targets.
        const float4 p{ prim.positions[v], 1.0f };
        const ushort4 j = prim.joints[v];
        const float4 w = prim.weights[v];
        q = float3{ 0.0f };
        float total = 0.0f;
        for (int k = 0; k < 4; ++k) {
            // The size test keeps a joint index beyond the skin from reading past the matrices.
            if (w[k] == 0.0f || j[k] >= skinning.size()) continue;
            // Linear blend skinning: a vertex at x = 1 with weight 0.5 on a joint that moves it by
            // 2 and 0.5 on one at rest lands at 0.5 * 3 + 0.5 * 1 = 2.
            q += w[k] * (skinning[j[k]] * p).xyz;
            total += w[k];
        }
        if (total == 0.0f) q = p.xyz;   // no influence: the vertex stays where it is
        // One NaN or infinite vertex would spoil the whole box, so the callers skip it.
        return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
    };
    // Without indices, all vertices count.
    if (prim.indexCount == 0) {
        float3 q;
        for (uint32_t v = 0; v < prim.vertexCount; ++v) {
            if (!skinned(v, q)) continue;
            box.min = min(box.min, q);
            box.max = max(box.max, q);
        }
        return box;
    }
    // Each vertex is skinned once, at its last use: the indices are walked backwards, and a tie
    // (0 and -0) keeps the value already held, which is the one a forward walk, where min and
    // max take the newer value, would end with.
    std::vector<bool> seen(prim.vertexCount, false);
    float3 q;
    for (size_t i = prim.indexCount; i-- > 0;) {
        const uint32_t v = prim.indices[i];
        // An index beyond the vertices would read past both seen and the vertex arrays, so it is
        // passed over.
        if (v >= prim.vertexCount || seen[v]) continue;
        seen[v] = true;
        if (!skinned(v, q)) continue;
        for (int c = 0; c < 3; ++c) {
            if (q[c] < box.min[c]) box.min[c] = q[c];
            if (q[c] > box.max[c]) box.max[c] = q[c];
        }
    }
    // If no vertex counted, this is still the empty box, which hasVolumeOrPoint lets the caller
    // detect.
    return box;
}

} // namespace

// ------------------------------------------------------------------------------------------------

FilamentAsset const* FilamentInstance::getAsset() const noexcept { return downcast(this)->mAsset; }

const Entity* FilamentInstance::getEntities() const noexcept {
    const auto& v = downcast(this)->mEntities;
    return v.empty() ? nullptr : v.data();
}

size_t FilamentInstance::getEntityCount() const noexcept { return downcast(this)->mEntities.size(); }

Entity FilamentInstance::getRoot() const noexcept { return downcast(this)->mRoot; }

Animator* FilamentInstance::getAnimator() noexcept { return downcast(this)->mAnimator; }

size_t FilamentInstance::getSkinCount() const noexcept { return downcast(this)->mSkins.size(); }

const char* FilamentInstance::getSkinNameAt(size_t skinIndex) const noexcept {
    const auto& skins = downcast(this)->mSkins;
    // An unnamed skin gives the empty text; null is kept for an index out of range.
    return skinIndex < skins.size() ? skins[skinIndex].name.c_str() : nullptr;
}

size_t FilamentInstance::getJointCountAt(size_t skinIndex) const noexcept {
    const auto& skins = downcast(this)->mSkins;
    return skinIndex < skins.size() ? skins[skinIndex].joints.size() : 0;
}

const Entity* FilamentInstance::getJointsAt(size_t skinIndex) const noexcept {
    const auto& skins = downcast(this)->mSkins;
    if (skinIndex >= skins.size() || skins[skinIndex].joints.empty()) return nullptr;
    return skins[skinIndex].joints.data();
}

// Unlike the other skin getters this one panics on a bad index. The matrices belong to the asset
// and are shared by its instances, in the same order as the skin's joints, and they exist only
// once resources are loaded.
mat4f const* FilamentInstance::getInverseBindMatricesAt(size_t skinIndex) const {
    const FFilamentInstance* self = downcast(this);
    ASSERT_PRECONDITION(skinIndex < self->mSkins.size(),
            "skinIndex must be less than the number of skins in this instance.");
    return self->mAsset->mInverseBindMatrices[skinIndex].data();
}

void FilamentInstance::attachSkin(size_t skinIndex, Entity target) noexcept {
    FFilamentInstance* self = downcast(this);
    if (skinIndex >= self->mSkins.size() || target.isNull()) return;
    auto& targets = self->mSkins[skinIndex].targets;
    // A target is listed once at most, so attaching it again changes nothing. Bad indices and null
    // entities are ignored.
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
        targets.push_back(target);
    }
}

void FilamentInstance::detachSkin(size_t skinIndex, Entity target) noexcept {
    FFilamentInstance* self = downcast(this);
    if (skinIndex >= self->mSkins.size() || target.isNull()) return;
    auto& targets = self->mSkins[skinIndex].targets;
    // remove moves the kept targets forward and erase cuts off the rest; a target that isn't
    // attached leaves the list as it was.
    targets.erase(std::remove(targets.begin(), targets.end(), target), targets.end());
}

void FilamentInstance::recomputeBoundingBoxes() {
    FFilamentInstance* self = downcast(this);
    FFilamentAsset* asset = self->mAsset;
    ASSERT_PRECONDITION(asset->mResourcesLoaded,
            "Do not call recomputeBoundingBoxes before loadResources or asyncBeginLoad");
    ASSERT_PRECONDITION(!asset->mSourceReleased,
            "Do not call releaseSourceData before recomputeBoundingBoxes");

    Engine& engine = *asset->mEngine;
    TransformManager& tm = engine.getTransformManager();
    RenderableManager& rm = engine.getRenderableManager();
    // Takes the root's placement out of the instance's box: with the root moved to x = 10 and a
    // node at world x = 12, the node's box is offset by 2.
    const mat4f rootFromWorld = inverse(tm.getWorldTransform(tm.getInstance(self->mRoot)));

    Aabb instanceBox;
    std::vector<mat4f> skinning;
    for (size_t node = 0; node < self->mNodeEntities.size(); ++node) {
        const Entity e = self->mNodeEntities[node];
        const int32_t meshIndex = asset->mNodeMesh[node];
        if (e.isNull() || meshIndex == doc::kNone) continue;
        const LoadedMesh& mesh = asset->mMeshes[meshIndex];
        const mat4f world = tm.getWorldTransform(tm.getInstance(e));

        const int32_t skinIndex = asset->mNodeSkin[node];
        // Emptied for each node, because an empty list is what marks a node as unskinned below;
        // leftovers would apply the previous node's skin.
        skinning.clear();
        if (skinIndex != doc::kNone) {
            // Vertices go to world space through joint world x inverse bind, then back to the node.
            const mat4f nodeFromWorld = inverse(world);
            const SkinBinding& skin = self->mSkins[skinIndex];
            const auto& binds = asset->mInverseBindMatrices[skinIndex];
            for (size_t j = 0; j < skin.joints.size(); ++j) {
                // A joint outside the instantiated scene has no entity and counts as identity. It
                // still gets a matrix, so position j keeps matching the joint indices stored in
                // the vertices.
                const mat4f jointWorld = skin.joints[j].isNull()
                        ? mat4f() : tm.getWorldTransform(tm.getInstance(skin.joints[j]));
                skinning.push_back(nodeFromWorld * jointWorld * binds[j]);
            }
        }

        Aabb renderableBox;
        for (const LoadedPrimitive& prim : mesh.primitives) {
            // The loaded box already includes the morphs. It stays in use for primitives without
            // joints or weights, even on a node with a skin.
            Aabb box = prim.box;
            if (!skinning.empty() && prim.joints && prim.weights) {
                box = skinnedBounds(prim, skinning);
                widenByMorphTargets(box, prim.morphDeltas);
            }
            unionInto(renderableBox, box);
        }
        // Without usable bounds the renderable keeps the box it had, and the node adds nothing to
        // the instance's.
        if (!hasVolumeOrPoint(renderableBox)) continue;
        auto ri = rm.getInstance(e);
        if (ri) rm.setAxisAlignedBoundingBox(ri, Box().set(renderableBox.min, renderableBox.max));
        // The renderable's box is in the node's frame, so it is brought into the root's frame
        // before being merged.
        unionInto(instanceBox, transformed(renderableBox, rootFromWorld * world));
    }
    // Replaces the old box altogether; if no node had bounds, the result is an empty box.
    self->mBoundingBox = instanceBox;
}

Aabb FilamentInstance::getBoundingBox() const noexcept { return downcast(this)->mBoundingBox; }

size_t FilamentInstance::getMaterialVariantCount() const noexcept { return 0; }

const char* FilamentInstance::getMaterialVariantName(size_t) const noexcept { return nullptr; }

void FilamentInstance::applyMaterialVariant(size_t) noexcept {}

MaterialInstance* const* FilamentInstance::getMaterialInstances() noexcept {
    auto& v = downcast(this)->mMaterialInstances;
    return v.empty() ? nullptr : v.data();
}

MaterialInstance const* const* FilamentInstance::getMaterialInstances() const noexcept {
    const auto& v = downcast(this)->mMaterialInstances;
    return v.empty() ? nullptr : v.data();
}

size_t FilamentInstance::getMaterialInstanceCount() const noexcept {
    return downcast(this)->mMaterialInstances.size();
}

void FilamentInstance::detachMaterialInstances() noexcept {
    // The asset's destructor destroys what this list holds, so clearing it hands the material
    // instances to the caller. Copy the pointers first: the array from getMaterialInstances is no
    // longer valid afterwards.
    downcast(this)->mMaterialInstances.clear();
}

} // namespace filament::gltfio
