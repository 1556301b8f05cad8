// The asset's own state: its renderables per instance (once resources are loaded)
// and its teardown.
#include "gltf/assets/AssetBounds.h"
#include "gltf/assets/FAssetLoader.h"
#include "gltf/assets/FFilamentAsset.h"
#include "gltf/assets/MaterialBinder.h"
#include "gltf/assets/MeshDecoder.h"
#include "gltf/assets/AnimatorBinding.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <map>
#include <utility>

namespace filament::gltfio {

using utils::Entity;

// Both pointers are borrowed. The destructor goes through both, so the loader and the engine must
// outlive the asset.
FFilamentAsset::FFilamentAsset(FAssetLoader* loader, Engine* engine) noexcept
        : mLoader(loader), mEngine(engine) {}

// With mDetached set, the material instances, the root's transform, the buffers and the textures
// are left to whoever took them over. The instance objects and the root entity are destroyed
// either way.
FFilamentAsset::~FFilamentAsset() {
    Engine& engine = *mEngine;
    // Renderables go before the material instances and buffers they use.
    for (FilamentInstance* p : mInstances) {
        FFilamentInstance* instance = downcast(p);
        mLoader->destroyInstanceEntities(this, instance);
        if (!mDetached) {
            for (MaterialInstance* mi : instance->mMaterialInstances) engine.destroy(mi);
        }
        // This also destroys the instance's animator. The clips and plans it shares are members of
        // the asset, which are freed only after this body has ended, so no animator outlives them.
        delete instance;
    }
    if (!mDetached) engine.getTransformManager().destroy(mRoot);
    mLoader->mEntityManager->destroy(mRoot);
    if (!mDetached) {
        for (LoadedMesh& mesh : mMeshes) {
            for (LoadedPrimitive& prim : mesh.primitives) {
                if (prim.vertexBuffer) engine.destroy(prim.vertexBuffer);
                if (prim.indexBuffer) engine.destroy(prim.indexBuffer);
            }
        }
        for (Texture* texture : mTextures) engine.destroy(texture);
    }
}

// Reads mDocument and, when the loader has materials, mTextureSet, so it must run after loading
// and before releaseSourceData. On failure it stops at once: renderables and material instances
// already made stay with the instance, and the asset's destructor cleans them up.
bool FFilamentAsset::buildInstanceComponents(FFilamentInstance* instance, std::string& error) {
    const doc::Document& d = *mDocument;
    Engine& engine = *mEngine;
    RenderableManager& rm = engine.getRenderableManager();

    // One material instance per glTF material (and vertex-colour use) in each instance.
    std::map<std::pair<int32_t, bool>, MaterialInstance*> materials;
    // The map lives for one call, so instances don't share material instances. If two primitives
    // use material 3 and only one has colours, they get the keys (3, false) and (3, true) and thus
    // two material instances; a later node with either key reuses the one made.
    auto materialFor = [&](int32_t material, bool colors) -> MaterialInstance* {
        auto it = materials.find({ material, colors });
        if (it != materials.end()) return it->second;
        MaterialInstance* mi = nullptr;
        if (mLoader->mMaterials) {
            mi = createMaterialInstance(*mLoader->mMaterials, d, material, colors, *mTextureSet,
                    error);
            if (mi) instance->mMaterialInstances.push_back(mi);
        }
        materials[{ material, colors }] = mi;
        return mi;
    };

    for (size_t node = 0; node < instance->mNodeEntities.size(); ++node) {
        const Entity e = instance->mNodeEntities[node];
        const int32_t meshIndex = mNodeMesh[node];
        // mNodeEntities, mNodeMesh and mNodeSkin are parallel, all by glTF node index. A null
        // entity marks a node this instance doesn't contain.
        if (e.isNull() || meshIndex == doc::kNone) continue;
        const LoadedMesh& mesh = mMeshes[meshIndex];
        if (mesh.primitives.empty()) continue;

        RenderableManager::Builder builder(mesh.primitives.size());
        Aabb box;
        for (size_t i = 0; i < mesh.primitives.size(); ++i) {
            const LoadedPrimitive& prim = mesh.primitives[i];
            // The loaded primitives must match the document's in number and order, since i indexes
            // both.
            const bool colors = d.meshes[meshIndex].primitives[i].find(doc::Semantic::Color) !=
                    doc::kNone;
            MaterialInstance* mi = materialFor(prim.material, colors);
            if (!mi && mLoader->mMaterials) return false;
            builder.geometry(i, RenderableManager::PrimitiveType(prim.primitiveType),
                    prim.vertexBuffer, prim.indexBuffer, 0, prim.indexCount);
            if (mi) builder.material(i, mi);
            unionInto(box, prim.box);
        }
        // Without any usable bounds the box would still hold the inverted limits an empty Aabb
        // starts with; a point at the node's origin is a valid box to convert into centre and half
        // extent.
        if (!hasVolumeOrPoint(box)) box.min = box.max = math::float3{ 0.0f };
        builder.boundingBox(Box().set(box.min, box.max));

        const int32_t skin = mNodeSkin[node];
        // Checked before the builder sees the count, so the caller gets an error that names the
        // skin. Exactly MAX_BONE_COUNT joints still pass.
        if (skin != doc::kNone && instance->mSkins[skin].joints.size() > RenderableManager::MAX_BONE_COUNT) {
            error = "skin " + std::to_string(skin) + " has " +
                    std::to_string(instance->mSkins[skin].joints.size()) + " joints; at most " +
                    std::to_string(RenderableManager::MAX_BONE_COUNT) + " are supported";
            return false;
        }
        if (skin != doc::kNone && !jointsFitSkin(mesh, meshIndex, skin,
                instance->mSkins[skin].joints.size(), error)) {
            return false;
        }
        if (skin != doc::kNone) {
            builder.skinning(instance->mSkins[skin].joints.size());
            // The target list says which renderables take this skin's bones; attachSkin and
            // detachSkin edit the same list later.
            instance->mSkins[skin].targets.push_back(e);
        }
        if (mesh.targetCount > 0) builder.morphing(mesh.targetCount);
        if (builder.build(engine, e) != RenderableManager::Builder::Success) {
            error = "the renderable of node " + std::to_string(node) + " could not be built";
            return false;
        }

        // The node's weights override the mesh's defaults.
        const std::vector<float>& weights = !d.nodes[node].weights.empty()
                ? d.nodes[node].weights : d.meshes[meshIndex].weights;
        // Surplus weights are dropped: five weights on a mesh with three targets set the first
        // three. With two weights, only targets 0 and 1 are set.
        const size_t count = std::min(weights.size(), mesh.targetCount);
        if (count > 0) rm.setMorphWeights(rm.getInstance(e), weights.data(), count, 0);
    }

    // Comes last because the skins' target lists are complete only after the loop over the nodes.
    return bindAnimator(*this, *instance, error);
}

} // namespace filament::gltfio
