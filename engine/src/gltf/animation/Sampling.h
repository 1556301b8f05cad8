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
KeyframeSpan findKeyframes(const float* times, size_t count, float time) noexcept;

// Writes `sampler.components` floats for `time` into `out`. Rotations (x, y, z, w) are slerped
// along the shorter arc and normalised. False, writing nothing, for a sampler without keyframes
// or whose values are shorter than its keyframes need.
bool sample(const AnimationSampler& sampler, float time, bool isRotation, float* out) noexcept;

// Spherical interpolation along the shorter arc, normalised; t = 0 gives a, t = 1 gives b.
math::quatf slerpShort(const math::quatf& a, const math::quatf& b, float t) noexcept;

} // namespace filament::gltfio::sampling
