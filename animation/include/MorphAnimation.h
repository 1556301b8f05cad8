#pragma once

#include "AnimationStatus.h"

#include <utils/Entity.h>

#include <cstdint>
#include <vector>

namespace velkari {

// Morph-weight frames fed by the host for one mesh entity.
struct MorphAnimation : AnimationStatus {
    utils::Entity targetEntity;
    float frameLengthMs = 0.0f;
    // Frame-major: the weight of column j in frame k is at k * n + j, n = morphTargetIndices.size().
    std::vector<float> frameWeights;
    std::vector<int32_t> morphTargetIndices;
    int32_t frameCount = 0;
};

} // namespace velkari
