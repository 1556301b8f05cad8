#pragma once

namespace velkari {

// Lines shared by the animation calls that refuse an instance or a record.
inline constexpr const char* kNotAnimatable =
        "ERROR: specified entity is not animatable (has no animation component attached).";
inline constexpr const char* kSkinCountWarning =
        "WARNING - skin count > 1 not currently implemented. This will probably not work";

} // namespace velkari
