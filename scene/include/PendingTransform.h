#pragma once

#include <math/quat.h>
#include <math/vec3.h>

namespace velkari {

// A queued move and rotation of one entity, applied by SceneManager::updateTransforms. A fresh entry
// is a zero offset and the identity rotation, both relative, so queueing only a move keeps the
// current rotation and queueing only a rotation keeps the position.
struct PendingTransform {
    filament::math::float3 position{0.0f, 0.0f, 0.0f};
    bool positionRelative = true;
    filament::math::quatf rotation{1.0f, 0.0f, 0.0f, 0.0f}; // (w, x, y, z): the identity
    bool rotationRelative = true;
    float reserved = 1.0f; // carried along; nothing reads or changes it
};

} // namespace velkari
