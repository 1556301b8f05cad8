// Hands the asset's animation clips and one instance's nodes and skins to the animator.
#pragma once

#include "gltf/data/AccessorReader.h"

#include <string>

namespace filament::gltfio {

class FFilamentAsset;
class FFilamentInstance;

// Decodes every clip of the document once per asset.
bool loadAnimationData(FFilamentAsset& asset, const data::AccessorReader& reader,
        std::string& error);

// Gives the instance its Animator over the asset's clips, its node entities and its skins.
bool bindAnimator(FFilamentAsset& asset, FFilamentInstance& instance, std::string& error);

} // namespace filament::gltfio
