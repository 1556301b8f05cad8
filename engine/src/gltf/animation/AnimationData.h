// What an Animator is built from: the decoded animation clips of an asset (shared by all of its
// instances) and, per instance, the entities the clips and skins act on.
//
// How the asset side builds one (once resources are loaded, one Animator per instance):
//
//     auto data = std::make_unique<AnimationData>();         // kept by the asset
//     decodeAnimations(document, accessorReader, *data, error);   // AnimationDecoder.h
//     AnimatorInputs in;
//     in.engine = engine;
//     in.animations = data.get();                 // shared, must outlive the Animator
//     in.nodes = instance->mNodeEntities;         // by glTF node index, null where absent
//     in.skins = &instance->mSkins;               // std::vector<SkinBinding>, read live
//     in.inverseBindMatrices = &asset->mInverseBindMatrices;   // by skin index
//     in.shared = asset->mAnimatorShared.get();   // plans and memory for all its animators
//     instance->mAnimator = createAnimator(std::move(in));
//     ...
//     destroyAnimator(instance->mAnimator);       // or `delete`, from a befriended class
//
// Public code only ever sees gltfio/Animator.h through FilamentInstance::getAnimator().
#pragma once

#include <utils/Entity.h>

#include <math/mat4.h>

#include <cstdint>
#include <string>
#include <vector>

namespace filament {
class Engine;
}

namespace filament::gltfio {

class Animator;
class AnimatorShared;

enum class Interpolation : uint8_t { Step, Linear, CubicSpline };
enum class ChannelPath : uint8_t { Translation, Rotation, Scale, Weights };

struct AnimationSampler {
    std::vector<float> times;       // keyframe times in seconds, non-decreasing
    // times.size() keyframes of `components` floats each; for CubicSpline each keyframe is the
    // triplet (in-tangent, value, out-tangent), so 3 * components floats.
    std::vector<float> values;
    uint32_t components = 0;        // 3 for T and S, 4 for R (x, y, z, w), target count for weights
    Interpolation interpolation = Interpolation::Linear;

    size_t keyframeCount() const noexcept { return times.size(); }
};

struct AnimationChannel {
    uint32_t node = 0;              // glTF node index
    ChannelPath path = ChannelPath::Translation;
    uint32_t sampler = 0;           // index into the clip's samplers
};

struct AnimationClip {
    std::string name;
    float duration = 0.0f;          // largest input time of its samplers
    std::vector<AnimationSampler> samplers;
    std::vector<AnimationChannel> channels;
};

struct AnimationData {
    std::vector<AnimationClip> clips;
};

// One skin of one instance. The instance keeps a vector of these; the Animator reads it live, so
// attaching or detaching a target takes effect at the next bone update.
struct SkinBinding {
    std::string name;
    std::vector<utils::Entity> joints;      // in joint order; null for a joint the instance lacks
    std::vector<utils::Entity> targets;     // the renderables this skin deforms
};

struct AnimatorInputs {
    Engine* engine = nullptr;
    const AnimationData* animations = nullptr;          // shared with the asset; null: no clips
    std::vector<utils::Entity> nodes;                   // by glTF node index
    const std::vector<SkinBinding>* skins = nullptr;    // the instance's skins; null: none
    // By skin index, in joint order. A skin without matrices (or with fewer than joints) uses the
    // identity for the missing ones.
    const std::vector<std::vector<math::mat4f>>* inverseBindMatrices = nullptr;
    // The asset's, for every animator of its instances (AnimatorShared.h); must outlive them.
    // Null: the animator keeps one of its own.
    AnimatorShared* shared = nullptr;
};

// Never null. The inputs' pointers must outlive the Animator.
Animator* createAnimator(AnimatorInputs inputs);
void destroyAnimator(Animator* animator) noexcept;

} // namespace filament::gltfio
