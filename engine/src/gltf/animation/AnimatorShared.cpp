#include "gltf/animation/AnimatorShared.h"

#include "gltf/animation/Sampling.h"

#include <algorithm>

namespace filament::gltfio {

const std::vector<ClipPlan>& AnimatorShared::plans(const AnimationData* animations, size_t nodeCount) {
    if (mPlanned) return mPlans;
    mPlanned = true;
    if (!animations) return mPlans;
    // For a path driven twice on one node, the later channel is the one that shows, as when
    // channels are applied one by one.
    std::vector<int32_t> trackOfNode(nodeCount, -1);
    mPlans.resize(animations->clips.size());
    for (size_t c = 0; c < animations->clips.size(); c++) {
        const AnimationClip& clip = animations->clips[c];
        ClipPlan& plan = mPlans[c];
        plan.firstCursor = mSamplerCount;
        mSamplerCount += clip.samplers.size();
        for (const AnimationChannel& channel : clip.channels) {
            if (channel.node >= nodeCount || channel.sampler >= clip.samplers.size()) continue;
            const AnimationSampler& sampler = clip.samplers[channel.sampler];
            if (!sampling::isUsable(sampler, channel.path == ChannelPath::Rotation)) continue;
            if (channel.path == ChannelPath::Weights) {
                plan.weights.push_back(&channel);
                continue;
            }
            if (sampler.components < 3) continue;
            int32_t& track = trackOfNode[channel.node];
            if (track < 0) {
                track = int32_t(plan.nodes.size());
                plan.nodes.push_back(NodeTrack{ channel.node });
            }
            plan.nodes[size_t(track)].sampler[uint8_t(channel.path)] = int32_t(channel.sampler);
        }
        for (const NodeTrack& track : plan.nodes) trackOfNode[track.node] = -1;
        // Each node is posed on its own, so the order is free: an instance's nodes take slots
        // in node order, mostly, and rising slots are what the hardware's prefetcher follows.
        std::sort(plan.nodes.begin(), plan.nodes.end(),
                [](const NodeTrack& a, const NodeTrack& b) { return a.node < b.node; });
    }
    return mPlans;
}

} // namespace filament::gltfio
