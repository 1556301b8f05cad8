#include "gltf/assets/AnimatorBinding.h"

#include "gltf/assets/FFilamentAsset.h"

namespace filament::gltfio {

// Filled in once the animator's inputs are available.
bool loadAnimationData(FFilamentAsset&, const data::AccessorReader&, std::string&) {
    return true;
}

bool createAnimator(FFilamentAsset&, FFilamentInstance&, std::string&) { return true; }

void destroyAnimator(Animator*) noexcept {}

} // namespace filament::gltfio
