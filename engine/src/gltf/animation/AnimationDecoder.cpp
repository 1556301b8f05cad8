/*
 * Converts the animations of a parsed document into clips whose keyframes are plain float arrays.
 * Each clip's samplers are read and checked first, which fixes their component counts, and its
 * channels are then matched against those counts. The first unusable sampler or mismatched channel
 * stops the whole decode with a message naming the animation and sampler. Clips and samplers keep
 * the document's order, so a channel's sampler index carries over unchanged.
 */
#include "gltf/animation/AnimationDecoder.h"

#include "gltf/data/AccessorReader.h"
#include "gltf/document/Document.h"

#include <algorithm>
#include <cmath>

namespace filament::gltfio {

namespace {

// Both numbers are zero-based positions in the document, not names, which may be missing or
// repeated.
std::string where(size_t animation, size_t sampler) {
    return "animation " + std::to_string(animation) + ", sampler " + std::to_string(sampler);
}

Interpolation toInterpolation(doc::Interpolation i) noexcept {
    switch (i) {
        case doc::Interpolation::Step: return Interpolation::Step;
        case doc::Interpolation::CubicSpline: return Interpolation::CubicSpline;
        case doc::Interpolation::Linear: break;
    }
    // Linear is also the result for a value outside the enum.
    return Interpolation::Linear;
}

ChannelPath toPath(doc::AnimationPath p) noexcept {
    switch (p) {
        case doc::AnimationPath::Rotation: return ChannelPath::Rotation;
        case doc::AnimationPath::Scale: return ChannelPath::Scale;
        case doc::AnimationPath::Weights: return ChannelPath::Weights;
        case doc::AnimationPath::Translation: break;
    }
    return ChannelPath::Translation;
}

// A NaN or infinite output would reach the node's transform or the morph weights and spread
// through every world transform below it.
bool outputsAreFinite(const std::vector<float>& values) noexcept {
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Fills `out` in steps and may leave it partly written on failure. The component count is worked
// out from the array sizes, as the sampler alone doesn't know which path it drives.
bool decodeSampler(const doc::AnimationSampler& in, const data::AccessorReader& reader,
        AnimationSampler& out, const std::string& name, std::string& error) {
    out.interpolation = toInterpolation(in.interpolation);
    if (!reader.readFloats(in.input, out.times, error) ||
            !reader.readFloats(in.output, out.values, error)) {
        // The reader's own message is kept, with the sampler's position put in front.
        error = name + ": " + error;
        return false;
    }
    const size_t n = out.times.size();
    if (n == 0) {
        error = name + ": no keyframes";
        return false;
    }
    for (size_t k = 0; k < n; ++k) {
        // Equal neighbouring times pass; only a step backwards is refused. The finite test is
        // needed besides the order test, since every comparison with NaN is false.
        if (!std::isfinite(out.times[k]) || (k > 0 && out.times[k] < out.times[k - 1])) {
            error = name + ": keyframe times must be finite and increasing";
            return false;
        }
    }
    if (!outputsAreFinite(out.values)) {
        error = name + ": output values must be finite";
        return false;
    }
    const size_t perKeyframe = out.interpolation == Interpolation::CubicSpline ? 3 : 1;
    // For example, 36 floats over 4 cubic keyframes give 36 / (4 * 3) = 3 per value. With 37 the
    // division still gives 3, but multiplying back yields 36, so the remainder is caught below. An
    // empty output gives 0 and is refused too.
    const size_t floatsPerValue = out.values.size() / (n * perKeyframe);
    if (floatsPerValue == 0 || floatsPerValue * n * perKeyframe != out.values.size()) {
        error = name + ": " + std::to_string(out.values.size()) +
                " output values do not divide into " + std::to_string(n) + " keyframes";
        return false;
    }
    out.components = uint32_t(floatsPerValue);
    return true;
}

} // namespace

bool decodeAnimations(const doc::Document& document, const data::AccessorReader& reader,
        AnimationData& out, std::string& error) {
    out.clips.clear();
    out.clips.reserve(document.animations.size());
    for (size_t a = 0; a < document.animations.size(); ++a) {
        const doc::Animation& animation = document.animations[a];
        AnimationClip clip;
        clip.name = animation.name;
        clip.samplers.resize(animation.samplers.size());
        for (size_t s = 0; s < animation.samplers.size(); ++s) {
            AnimationSampler& sampler = clip.samplers[s];
            if (!decodeSampler(animation.samplers[s], reader, sampler, where(a, s), error)) {
                return false;
            }
            // The times are in order and not empty here, so the last is the largest. Samplers that
            // no channel uses count towards the duration as well.
            clip.duration = std::max(clip.duration, sampler.times.back());
        }
        for (const doc::AnimationChannel& ch : animation.channels) {
            // Skipped before the component check, so a channel without a node can't fail the
            // decode.
            if (ch.node == doc::kNone) continue;
            const AnimationChannel channel{ uint32_t(ch.node), toPath(ch.path), ch.sampler };
            const uint32_t components = clip.samplers[ch.sampler].components;
            const bool vec3 = channel.path == ChannelPath::Translation ||
                    channel.path == ChannelPath::Scale;
            // Weights have no fixed count to check, as theirs is the number of morph targets.
            if ((vec3 && components != 3) ||
                    (channel.path == ChannelPath::Rotation && components != 4)) {
                error = where(a, ch.sampler) + ": " + std::to_string(components) +
                        " components per keyframe do not fit its channel";
                return false;
            }
            clip.channels.push_back(channel);
        }
        // Reached only by a complete clip; after a failure, `out` still holds the clips before it.
        out.clips.push_back(std::move(clip));
    }
    return true;
}

} // namespace filament::gltfio
