// What the animators of one asset's instances share: each clip's channels gathered by node,
// planned once for all of them, the memory their per-frame state is taken from, and the order
// they were made in. Taken one animator after another, one instance's state lies together and
// the next instance's follows it, so a frame over many instances reads that state in order
// instead of from all over the heap.
#pragma once

#include "gltf/animation/AnimationData.h"

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

namespace filament::gltfio {

class FAnimator;

// What one clip drives on one node: the sampler of its last usable channel per path (T, R, S),
// -1 where no channel drives that path. A frame composes each node once from these.
struct NodeTrack {
    uint32_t node = 0;
    int32_t sampler[3] = { -1, -1, -1 };
};

struct ClipPlan {
    std::vector<NodeTrack> nodes;                   // in node order
    std::vector<const AnimationChannel*> weights;   // usable weights channels, in order
    size_t firstCursor = 0;                         // this clip's first sampler among all clips'
};

class AnimatorShared {
public:
    AnimatorShared() = default;
    AnimatorShared(const AnimatorShared&) = delete;
    AnimatorShared& operator=(const AnimatorShared&) = delete;

    // The plans of the clips, made on the first call. Every caller passes the same clips and node
    // count: those of the asset's document. A channel whose node is past nodeCount is left out;
    // one whose node has no entity in an instance is skipped by that instance's animator.
    const std::vector<ClipPlan>& plans(const AnimationData* animations, size_t nodeCount);
    // Samplers of every clip: one keyframe cursor each.
    size_t samplerCount() const noexcept { return mSamplerCount; }

    // Never given back before the animators that took from it are gone. Not thread-safe, as the
    // animators and the transform manager they write are not.
    std::pmr::memory_resource* memory() noexcept { return &mMemory; }

    // The last of its animators made and not yet gone; each one links to the one made after it.
    FAnimator* newest() const noexcept { return mNewest; }
    void setNewest(FAnimator* animator) noexcept { mNewest = animator; }

private:
    FAnimator* mNewest = nullptr;
    bool mPlanned = false;
    std::vector<ClipPlan> mPlans;
    size_t mSamplerCount = 0;
    std::pmr::monotonic_buffer_resource mMemory;
};

} // namespace filament::gltfio
