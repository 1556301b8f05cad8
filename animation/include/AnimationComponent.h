#pragma once

#include "BoneAnimation.h"
#include "GltfAnimation.h"
#include "MorphAnimation.h"

#include <math/mat4.h>

#include <cstdint>
#include <vector>

namespace filament::gltfio {
class FilamentInstance;
}

namespace velkari {

// What is playing on one instance, and the pose its skin 0 was loaded in.
struct AnimationComponent {
    filament::gltfio::FilamentInstance* instance = nullptr;
    // Local transforms of skin 0's joints, in joint order, when the component was added.
    std::vector<filament::math::mat4f> restLocalTransforms;
    std::vector<GltfAnimation> activeGltf;
    std::vector<MorphAnimation> activeMorph;
    std::vector<BoneAnimation> activeBone;
    int32_t fadeFromIndex = -1; // -1: no cross-fade
    float fadeSecs = 0.0f;
    float fadeFromTimeSecs = 0.0f;
};

} // namespace velkari
