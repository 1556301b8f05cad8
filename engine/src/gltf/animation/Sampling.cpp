#include "gltf/animation/Sampling.h"

#include <gltfio/math.h>

#include <algorithm>
#include <cmath>

namespace filament::gltfio::sampling {

using math::quatf;

namespace {

// The first keyframe after `time`, for times[0] < time < times[count - 1]. When
// times[k] <= time < times[k + 1], every keyframe up to k is at or before `time` (the times do not
// decrease), so k + 1 is what the search would give.
size_t nextKeyframe(const float* times, size_t count, float time, size_t* cursor) noexcept {
    if (cursor) {
        for (size_t k = *cursor, tries = 0; tries < 2 && k + 1 < count; k++, tries++) {
            if (times[k] <= time && time < times[k + 1]) {
                *cursor = k;
                return k + 1;
            }
        }
    }
    const size_t next = size_t(std::upper_bound(times, times + count, time) - times);
    if (cursor) {
        *cursor = next - 1;
    }
    return next;
}

// The bodies of findKeyframes and slerpShort, forced in line into the samplers: on the per-frame
// path a call costs about as much as the work.
__attribute__((always_inline)) inline KeyframeSpan spanAt(const float* times, size_t count, float time,
        size_t* cursor) noexcept {
    KeyframeSpan span;
    if (count == 0 || !(time > times[0])) {
        return span;                                // also catches NaN
    }
    if (time >= times[count - 1]) {
        span.index = span.next = count - 1;
        return span;
    }
    // times[0] < time < times[count - 1]: the first keyframe after `time` exists and is not 0.
    const size_t next = nextKeyframe(times, count, time, cursor);
    span.index = next - 1;
    span.next = next;
    const float t0 = times[span.index];
    const float t1 = times[next];
    span.fraction = t1 > t0 ? std::min((time - t0) / (t1 - t0), 1.0f) : 0.0f;
    return span;
}

__attribute__((always_inline)) inline quatf shortArc(const quatf& a, const quatf& from, float t) noexcept {
    quatf b = from;
    float d = dot(a, b);
    if (d < 0.0f) {
        b = -b;
        d = -d;
    }
    quatf q;
    if (d > 0.9995f) {
        q = (1.0f - t) * a + t * b;                 // nearly parallel: lerp is accurate
    } else {
        const float theta = std::acos(std::min(d, 1.0f));
        const float s = std::sin(theta);
        q = (std::sin((1.0f - t) * theta) / s) * a + (std::sin(t * theta) / s) * b;
    }
    const float len = length(q);
    return len > 0.0f ? q / len : a;
}

} // namespace

KeyframeSpan findKeyframes(const float* times, size_t count, float time, size_t* cursor) noexcept {
    return spanAt(times, count, time, cursor);
}

quatf slerpShort(const quatf& a, const quatf& b, float t) noexcept {
    return shortArc(a, b, t);
}

namespace {

quatf toQuat(const float* v) noexcept {
    return quatf{ v[3], v[0], v[1], v[2] };         // (w, x, y, z)
}

void fromQuat(const quatf& q, float* out) noexcept {
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

void normalizeQuat(float* v) noexcept {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    if (len > 0.0f) {
        for (int i = 0; i < 4; ++i) v[i] /= len;
    }
}

} // namespace

quatf sampleRotation(const AnimationSampler& sampler, float time, size_t* cursor) noexcept {
    const size_t n = sampler.times.size();
    const bool cubic = sampler.interpolation == Interpolation::CubicSpline;
    const size_t stride = cubic ? 12 : 4;           // floats per keyframe
    const float* values = sampler.values.data() + (cubic ? 4 : 0);  // the value sits between the tangents
    const KeyframeSpan span = spanAt(sampler.times.data(), n, time, cursor);
    const float* v0 = values + span.index * stride;
    if (span.index == span.next || span.fraction == 0.0f
            || sampler.interpolation == Interpolation::Step) {
        return toQuat(v0);
    }
    const float t = span.fraction;
    const float* v1 = values + span.next * stride;
    if (!cubic) {
        return shortArc(toQuat(v0), toQuat(v1), t);
    }
    // Cubic spline: tangents are per second, so they scale by the keyframe interval.
    const float dt = sampler.times[span.next] - sampler.times[span.index];
    const float* out0 = v0 + 4;
    const float* in1 = v1 - 4;
    float q[4];
    for (size_t i = 0; i < 4; ++i) {
        q[i] = cubicSpline(v0[i], out0[i] * dt, v1[i], in1[i] * dt, t);
    }
    normalizeQuat(q);
    return toQuat(q);
}

bool isUsable(const AnimationSampler& sampler, bool isRotation) noexcept {
    const size_t n = sampler.times.size();
    const size_t c = sampler.components;
    const size_t stride = sampler.interpolation == Interpolation::CubicSpline ? 3 * c : c;
    // values.size() / stride >= n, without the division
    return n != 0 && c != 0 && (!isRotation || c == 4) && sampler.values.size() >= n * stride;
}

bool sample(const AnimationSampler& sampler, float time, bool isRotation, float* out,
        size_t* cursor) noexcept {
    if (!isUsable(sampler, isRotation)) {
        return false;
    }
    if (isRotation) {
        fromQuat(sampleRotation(sampler, time, cursor), out);
        return true;
    }
    const size_t n = sampler.times.size();
    const size_t c = sampler.components;
    const bool cubic = sampler.interpolation == Interpolation::CubicSpline;
    const size_t stride = cubic ? 3 * c : c;        // floats per keyframe
    const float* values = sampler.values.data();
    const size_t valueOffset = cubic ? c : 0;       // the value sits between the two tangents
    auto valueAt = [&](size_t k) { return values + k * stride + valueOffset; };

    const KeyframeSpan span = spanAt(sampler.times.data(), n, time, cursor);
    if (span.index == span.next || span.fraction == 0.0f
            || sampler.interpolation == Interpolation::Step) {
        std::copy_n(valueAt(span.index), c, out);
        return true;
    }

    const float t = span.fraction;
    if (sampler.interpolation == Interpolation::Linear) {
        const float* a = valueAt(span.index);
        const float* b = valueAt(span.next);
        for (size_t i = 0; i < c; ++i) out[i] = (1.0f - t) * a[i] + t * b[i];
        return true;
    }

    // Cubic spline: tangents are per second, so they scale by the keyframe interval.
    const float dt = sampler.times[span.next] - sampler.times[span.index];
    const float* v0 = valueAt(span.index);
    const float* out0 = v0 + c;
    const float* v1 = valueAt(span.next);
    const float* in1 = v1 - c;
    for (size_t i = 0; i < c; ++i) {
        out[i] = cubicSpline(v0[i], out0[i] * dt, v1[i], in1[i] * dt, t);
    }
    return true;
}

} // namespace filament::gltfio::sampling
