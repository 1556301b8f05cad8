#pragma once

#include "AnimationStatus.h"

#include <math/mat4.h>
#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velkari {

// Per-frame matrices for one joint of skin 0, applied to the right of its rest transform.
struct BoneAnimation : AnimationStatus {
    size_t boneIndex = 0;
    std::vector<utils::Entity> targetMeshes;
    size_t skinIndex = 0;
    int32_t frameCount = 0;
    float frameLengthMs = 0.0f;
    std::vector<filament::math::mat4f> frameTransforms;
};

} // namespace velkari
