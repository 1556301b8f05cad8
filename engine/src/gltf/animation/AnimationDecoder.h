// Turns a document's animations into AnimationData, reading every sampler through the accessor
// reader. Channels without a target node are dropped.
#pragma once

#include "gltf/animation/AnimationData.h"

#include <string>

namespace filament::gltfio {
namespace doc { struct Document; }
namespace data { class AccessorReader; }

// False with a message in `error` when a sampler's data is unusable (times not finite or
// decreasing, outputs not finite or not matching the keyframe count); `out` is then unspecified.
bool decodeAnimations(const doc::Document& document, const data::AccessorReader& reader,
        AnimationData& out, std::string& error);

} // namespace filament::gltfio
