#pragma once

#include "AnimationStatus.h"

#include <cstdint>

namespace velkari {

// A glTF animation of the instance's own Animator, playing.
struct GltfAnimation : AnimationStatus {
    int32_t animationIndex = -1;
};

} // namespace velkari
