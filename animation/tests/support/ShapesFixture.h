#pragma once

#include "AnimationComponentManager.h"
#include "SceneManager.h"
#include "TestClock.h"

#include "support/SceneFixture.h"

#include <gltfio/Animator.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>

#include <gtest/gtest.h>

#include <string>

namespace velkari::testing {

// The sample model's animations, in order.
enum ShapesAnimation : int32_t { kCubeSpin = 0, kConeHop = 1, kMorphWave = 2, kBoneBend = 3 };

// The sample model loaded as two instances: `played` goes through the scene manager, `reference`
// through its own animator with the calls a test expects, so the two poses must match exactly.
class ShapesFixture : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        const std::string path = std::string(VELKARI_EXAMPLE_DIR) + "/assets/shapes/shapes.glb";
        VELKARI_REQUIRE_FILE(path);
        assetId = quietLoadGlb(path, 2);
        ASSERT_NE(assetId, 0);
        filament::gltfio::FilamentAsset* asset = access().assetsById().at(assetId);
        ASSERT_EQ(asset->getAssetInstanceCount(), 2u);
        played = asset->getAssetInstances()[0];
        reference = asset->getAssetInstances()[1];
        playedId = utils::Entity::smuggle(played->getRoot());
        ASSERT_EQ(played->getAnimator()->getAnimationCount(), 4u);
        // Only `played` takes part in the passes; the reference sees the test's calls alone.
        access().animationManager().removeComponent(reference->getRoot());
    }

    AnimationComponent& componentOf(const filament::gltfio::FilamentInstance* instance) {
        AnimationComponentManager& m = access().animationManager();
        return m.elementAt<0>(m.getInstance(instance->getRoot()));
    }

    filament::gltfio::Animator& referenceAnimator() { return *reference->getAnimator(); }

    TestClock clock;
    EntityId assetId = 0;
    EntityId playedId = 0;
    filament::gltfio::FilamentInstance* played = nullptr;
    filament::gltfio::FilamentInstance* reference = nullptr;
};

} // namespace velkari::testing
