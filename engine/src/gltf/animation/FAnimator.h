// The state behind an Animator: the inputs it was built from and scratch space, so that the
// per-frame calls allocate nothing once warmed up.
#pragma once

#include "gltf/animation/AnimationData.h"

#include <math/mat4.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace filament::gltfio {

class FAnimator {
public:
    explicit FAnimator(AnimatorInputs inputs);

    void applyAnimation(size_t animationIndex, float time);
    void applyCrossFade(size_t previousAnimIndex, float previousAnimTime, float alpha);
    void updateBoneMatrices();
    void resetBoneMatrices();

    size_t getAnimationCount() const noexcept;
    const AnimationClip* getClip(size_t animationIndex) const noexcept;

private:
    // What the previous animation of a cross-fade drives on one node, and the pose before it.
    struct Stash {
        uint32_t node = 0;
        uint8_t paths = 0;              // bit per ChannelPath
        math::mat4f local;
        std::vector<float> weights;     // morph weights before, when paths has Weights
        size_t weightCount = 0;
    };

    void applyClip(const AnimationClip& clip, float time);
    utils::Entity nodeEntity(uint32_t node) const noexcept;
    void stashPreviousTargets(const AnimationClip& clip);
    void blendWithStash(float alpha);

    AnimatorInputs mInputs;
    std::vector<float> mValues;         // one sampled value
    std::vector<math::mat4f> mBones;    // one renderable's bone matrices
    std::vector<math::mat4f> mIdentities;
    std::vector<Stash> mStash;
    size_t mStashCount = 0;
    std::vector<int32_t> mStashOfNode;  // by node index; -1 when not stashed
    std::vector<float> mBlendedWeights;
};

} // namespace filament::gltfio
