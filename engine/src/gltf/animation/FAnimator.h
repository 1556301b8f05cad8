// The state behind an Animator: the inputs it was built from and scratch space, so that the
// per-frame calls allocate nothing once warmed up.
#pragma once

#include "gltf/animation/AnimationData.h"
#include "gltf/animation/AnimatorShared.h"

#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>

#include <math/mat4.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

namespace filament {
class FTransformManager;
}

namespace filament::gltfio {

class FAnimator {
public:
    explicit FAnimator(AnimatorInputs inputs);
    ~FAnimator();
    FAnimator(const FAnimator&) = delete;
    FAnimator& operator=(const FAnimator&) = delete;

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

    // A joint's transform instance, good while the entity is still the skin's joint and the slot
    // generation is mJointsBoundAt. A fresh entry (null entity, no instance) is right for a null joint.
    struct JointTransform {
        utils::Entity entity;
        TransformManager::Instance instance;
    };
    // Poses the clip's nodes (local transforms only) and morph weights; the nodes posed are
    // appended to mChanged for one world update.
    void poseClip(size_t animationIndex, float time);
    void updateWorlds();
    utils::Entity nodeEntity(uint32_t node) const noexcept;
    // Looks the nodes' transform instances up again when slots may have moved.
    void bindNodes();
    // One skin's joints, in joint order.
    const JointTransform* jointTransforms(size_t skinIndex, const SkinBinding& skin);
    // Cache hints for the animator made after this one, which a frame over the asset's
    // instances most likely visits next: first its own fields, then, once those have had time
    // to arrive, the state its pose reads first.
    void prefetchNextAnimator() const noexcept;
    void prefetchNextPose() const noexcept;
    // Its skins live in its instance, a chain of small blocks apart from the rest, asked for one
    // link at a time: the skins at the start of this animator's bone update, their joints and
    // targets at its end, each read from a link the stage before has brought.
    void prefetchNextSkins() const noexcept;
    void prefetchNextSkinEntities() const noexcept;
    void stashPreviousTargets(const AnimationClip& clip);
    void blendWithStash(float alpha);

    AnimatorInputs mInputs;
    FTransformManager* mTransforms = nullptr;
    // This animator's own when it was given none. Declared before the state taken from its
    // memory, so that it goes after it.
    std::unique_ptr<AnimatorShared> mOwnShared;
    AnimatorShared& shared() const noexcept { return mOwnShared ? *mOwnShared : *mInputs.shared; }
    // Neighbours in the order the shared animators were made, for the hints.
    FAnimator* mMadeBefore = nullptr;
    FAnimator* mMadeAfter = nullptr;
    const std::vector<ClipPlan>* mPlans = nullptr;  // by clip
    // What every frame reads and writes, from the shared memory and sized when the animator is made.
    std::pmr::vector<size_t> mCursors;  // per sampler of every clip: the keyframe last found
    // Transform instances by node index, good while the manager's slot generation is mBoundAt.
    std::pmr::vector<TransformManager::Instance> mNodeTransforms;
    // The slots they lie in, first and last, for cache hints; invalid when too spread out.
    TransformManager::Instance mSlotSpan[2];
    uint64_t mBoundAt = 0;
    bool mBound = false;
    std::pmr::vector<std::pmr::vector<JointTransform>> mJoints;  // by skin, in joint order
    uint64_t mJointsBoundAt = 0;
    // One target of one skin: its instances, good while neither manager's slots have moved, its
    // bones, and the inverse of its world transform, kept while that world stays the same bit for bit.
    // A fresh entry (null entity, no instances) is right for a null target.
    struct SkinTarget {
        utils::Entity target;
        bool inverted = false;
        RenderableManager::Instance renderable;
        TransformManager::Instance transform;
        math::mat4f* bones = nullptr;
        size_t boneRoom = 0;
        math::mat4f world;
        math::mat4f inverse;
    };
    std::pmr::vector<std::pmr::vector<SkinTarget>> mSkinTargets;   // by skin, then target
    uint64_t mTargetsBoundAt[2] = {};   // slot generations of the transform and renderable managers
    SkinTarget& skinTarget(size_t skinIndex, size_t targetIndex, utils::Entity target);
    const math::mat4f& inverseWorld(SkinTarget& k) noexcept;
    std::pmr::vector<TransformManager::Instance> mChanged;
    std::vector<float> mValues;         // one sampled value
    std::vector<math::mat4f> mIdentities;
    std::vector<Stash> mStash;
    size_t mStashCount = 0;
    std::vector<int32_t> mStashOfNode;  // by node index; -1 when not stashed
    std::vector<float> mBlendedWeights;
};

} // namespace filament::gltfio
