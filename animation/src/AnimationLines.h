#pragma once

#include <cmath>
#include <cstdint>

namespace velkari {

// Lines shared by the animation calls that refuse an instance or a record.
inline constexpr const char* kNotAnimatable =
        "ERROR: specified entity is not animatable (has no animation component attached).";
inline constexpr const char* kSkinCountWarning =
        "WARNING - skin count > 1 not currently implemented. This will probably not work";

// Frames the update can place: a frame length that is not finite, or a negative length with a
// negative number of frames, gives positions outside the frames given.
inline bool describesFrames(float frameMs, int32_t frameTotal) noexcept {
    return std::isfinite(frameMs) && !(frameMs < 0.0f && frameTotal < 0);
}

} // namespace velkari
