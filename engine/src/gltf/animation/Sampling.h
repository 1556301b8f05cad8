// Keyframe sampling as pure functions over AnimationSampler tables; nothing here touches the
// engine, so it is tested on plain tables.
#pragma once

#include "gltf/animation/AnimationData.h"

#include <math/quat.h>

#include <cstddef>

namespace filament::gltfio::sampling {

// The keyframes around a time: `index` and `next` (equal when the time is at or outside the
// ends), and how far the time lies from index to next, in [0, 1).
struct KeyframeSpan {
    size_t index = 0;
    size_t next = 0;
    float fraction = 0.0f;
};

// Binary search over non-decreasing `times` (count > 0). A time before the first keyframe (or
// not a number) gives the first, one at or after the last gives the last.
//
// With a cursor (any value; 0 to start), the interval it names and the one after it are tried
// before the search, and the cursor is left at the interval found: a clip played forward frame
// by frame finds its keyframes without searching. The span is the same either way.
KeyframeSpan findKeyframes(const float* times, size_t count, float time, size_t* cursor = nullptr) noexcept;

// True when sample() can read the sampler: keyframes, values for each, four components for a
// rotation.
bool isUsable(const AnimationSampler& sampler, bool isRotation) noexcept;

// Writes `sampler.components` floats for `time` into `out`. Rotations (x, y, z, w) are slerped
// along the shorter arc and normalised. False, writing nothing, for a sampler that is not usable.
// The cursor is findKeyframes's.
bool sample(const AnimationSampler& sampler, float time, bool isRotation, float* out,
        size_t* cursor = nullptr) noexcept;

// sample() of a rotation sampler that isUsable accepts, as a quaternion: what sample() writes,
// without going through memory.
math::quatf sampleRotation(const AnimationSampler& sampler, float time, size_t* cursor = nullptr) noexcept;

// Spherical interpolation along the shorter arc, normalised; t = 0 gives a, t = 1 gives b.
math::quatf slerpShort(const math::quatf& a, const math::quatf& b, float t) noexcept;

} // namespace filament::gltfio::sampling
