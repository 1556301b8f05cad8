/*
 * Decodes the document's clips once into the asset, then points each instance's animator at that
 * shared data. loadAnimationData has to run before bindAnimator, which takes the clips and the
 * shared state from the asset.
 */
#include "gltf/assets/AnimatorBinding.h"

#include "gltf/animation/AnimationData.h"
#include "gltf/animation/AnimationDecoder.h"
#include "gltf/animation/AnimatorShared.h"
#include "gltf/assets/FFilamentAsset.h"
#include "gltf/assets/FFilamentInstance.h"

namespace filament::gltfio {

bool loadAnimationData(FFilamentAsset& asset, const data::AccessorReader& reader,
        std::string& error) {
    auto data = std::make_unique<AnimationData>();
    // Decoding goes into a local, so a failure leaves the asset's clips as they were.
    if (!decodeAnimations(*asset.mDocument, reader, *data, error)) return false;
    asset.mAnimationData = std::move(data);
    asset.mAnimatorShared = std::make_unique<AnimatorShared>();
    return true;
}

bool bindAnimator(FFilamentAsset& asset, FFilamentInstance& instance, std::string&) {
    // An instance keeps the animator it has, so a second call changes nothing.
    if (instance.mAnimator) return true;
    AnimatorInputs inputs;
    inputs.engine = asset.mEngine;
    inputs.animations = asset.mAnimationData.get();
    inputs.nodes = instance.mNodeEntities;
    inputs.skins = &instance.mSkins;
    inputs.inverseBindMatrices = &asset.mInverseBindMatrices;
    inputs.shared = asset.mAnimatorShared.get();
    instance.mAnimator = createAnimator(std::move(inputs));
    return true;
}

} // namespace filament::gltfio
