// A reference keyframe evaluator for tests, written straight from the glTF formulas: a linear
// scan for the keyframe, double precision, and rotations interpolated as q0 · (q0⁻¹ · q1)^u
// through axis and angle. Independent of the sampler in gltf/animation.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace animtest {

enum class Mode { Step, Linear, CubicSpline };

struct Q { double w, x, y, z; };

inline Q mul(Q a, Q b) {
    return { a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
             a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
             a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
             a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w };
}

inline Q normalized(Q q) {
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return { q.w / n, q.x / n, q.y / n, q.z / n };
}

// q0 · (q0⁻¹ · q1)^u, the shorter way round.
inline Q slerp(Q q0, Q q1, double u) {
    Q rel = mul({ q0.w, -q0.x, -q0.y, -q0.z }, q1);
    if (rel.w < 0) rel = { -rel.w, -rel.x, -rel.y, -rel.z };
    const double s = std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z);
    if (s < 1e-12) return q0;
    const double angle = 2 * std::atan2(s, rel.w) * u;
    const double k = std::sin(angle / 2) / s;
    return normalized(mul(q0, { std::cos(angle / 2), rel.x * k, rel.y * k, rel.z * k }));
}

// `values`: components floats per keyframe, or (in-tangent, value, out-tangent) triplets for
// CubicSpline. Rotations are (x, y, z, w).
inline std::vector<double> sample(Mode mode, bool rotation, size_t c, const std::vector<float>& times,
        const std::vector<float>& values, double time) {
    const bool cubic = mode == Mode::CubicSpline;
    const size_t stride = cubic ? 3 * c : c;
    auto at = [&](size_t key, size_t part, size_t i) {   // part: 0 in, 1 value, 2 out
        return double(values[key * stride + (cubic ? part * c : 0) + i]);
    };
    auto valueOf = [&](size_t key) {
        std::vector<double> v(c);
        for (size_t i = 0; i < c; ++i) v[i] = at(key, 1, i);
        return v;
    };
    const size_t n = times.size();
    if (time <= times[0]) return valueOf(0);
    if (time >= times[n - 1]) return valueOf(n - 1);
    size_t k = 0;
    while (!(times[k] <= time && time < times[k + 1])) ++k;
    const double t0 = times[k], t1 = times[k + 1];
    const double u = (time - t0) / (t1 - t0);

    std::vector<double> out(c);
    switch (mode) {
        case Mode::Step:
            return valueOf(k);
        case Mode::Linear:
            if (rotation) {
                const Q q = slerp({ at(k, 1, 3), at(k, 1, 0), at(k, 1, 1), at(k, 1, 2) },
                        { at(k + 1, 1, 3), at(k + 1, 1, 0), at(k + 1, 1, 1), at(k + 1, 1, 2) }, u);
                return { q.x, q.y, q.z, q.w };
            }
            for (size_t i = 0; i < c; ++i) out[i] = at(k, 1, i) + u * (at(k + 1, 1, i) - at(k, 1, i));
            return out;
        case Mode::CubicSpline: {
            const double dt = t1 - t0;
            const double u2 = u * u, u3 = u2 * u;
            for (size_t i = 0; i < c; ++i) {
                out[i] = (2 * u3 - 3 * u2 + 1) * at(k, 1, i) + (u3 - 2 * u2 + u) * dt * at(k, 2, i)
                        + (-2 * u3 + 3 * u2) * at(k + 1, 1, i) + (u3 - u2) * dt * at(k + 1, 0, i);
            }
            if (rotation) {
                const Q q = normalized({ out[3], out[0], out[1], out[2] });
                return { q.x, q.y, q.z, q.w };
            }
            return out;
        }
    }
    return out;
}

} // namespace animtest
