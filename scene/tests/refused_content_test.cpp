// Models whose content would corrupt the scene once loaded: non-finite animation values and
// joint indices past their skin. Each is refused at load with the engine's reason, and leaves
// nothing behind; its sound twin loads.
#include "AnimationComponentManager.h"
#include "SceneManager.h"

#include "support/SceneFixture.h"
#include "support/SceneQueries.h"

#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkari::testing {
namespace {

using Lines = std::vector<std::string>;

std::string dataPath(const std::string& name) {
    return std::string(VELKARI_SCENE_TEST_DATA_DIR) + "/" + name;
}

struct RefusedFile {
    const char* name;
    const char* reason; // the engine's line on standard error
};

class RefusedContent : public SceneFixture {
protected:
    // Loads a fixture with two instances; its lines on standard output and error.
    EntityId load(const std::string& name, Lines& out, Lines& err) {
        const std::string path = dataPath(name);
        ::testing::internal::CaptureStderr();
        StdoutCapture capture;
        const EntityId id = manager->loadGlb(path.c_str(), 2);
        out = capture.stop();
        err = StdoutCapture::splitLines(::testing::internal::GetCapturedStderr());
        return id;
    }

    void expectRefused(const RefusedFile& c) {
        SCOPED_TRACE(c.name);
        const size_t entitiesBefore = utils::EntityManager::get().getEntityCount();
        Lines out, err;
        EXPECT_EQ(load(c.name, out, err), 0);
        const std::string length = std::to_string(readBytes(dataPath(c.name)).size());
        EXPECT_EQ(out, (Lines{"Loading GLB from buffer of length " + length,
                               "Unknown error loading glb asset"}));
        EXPECT_EQ(err, Lines{std::string("Unable to load resources: ") + c.reason});
        EXPECT_TRUE(access().assetsById().empty());
        EXPECT_TRUE(access().instancesById().empty());
        EXPECT_EQ(access().animationManager().getComponentCount(), 0u);
        EXPECT_EQ(sceneEntityCount(scene), 0u);
        EXPECT_EQ(utils::EntityManager::get().getEntityCount(), entitiesBefore);
    }
};

TEST_F(RefusedContent, NonFiniteAnimationValues) {
    // Samplers 0 to 3 drive translation, rotation, scale and weights.
    const RefusedFile cases[] = {
            {"animation_inf_translation.glb", "animation 0, sampler 0: output values must be finite"},
            {"animation_nan_rotation.glb", "animation 0, sampler 1: output values must be finite"},
            {"animation_minus_inf_scale.glb", "animation 0, sampler 2: output values must be finite"},
            {"animation_nan_weight.glb", "animation 0, sampler 3: output values must be finite"},
            {"animation_cubic_nan_tangent.glb", "animation 0, sampler 0: output values must be finite"},
    };
    for (const RefusedFile& c : cases) {
        expectRefused(c);
    }
    for (const char* name : {"animation_finite.glb", "animation_cubic_finite.glb"}) {
        SCOPED_TRACE(name);
        Lines out, err;
        const EntityId id = load(name, out, err);
        ASSERT_NE(id, 0) << ::testing::PrintToString(err);
        EXPECT_EQ(*manager->getAnimationNames(id), Lines{"Wobble"});
        manager->destroyAll();
    }
}

TEST_F(RefusedContent, JointsPastTheirSkin) {
    const RefusedFile cases[] = {
            {"joints_past_skin.glb", "mesh 0 primitive 0: joint 2 of vertex 1 is past the 2 joints of skin 0"},
            // Unweighted, yet it names no joint.
            {"joints_unweighted_past_skin.glb",
                    "mesh 0 primitive 0: joint 200 of vertex 1 is past the 2 joints of skin 0"},
    };
    for (const RefusedFile& c : cases) {
        expectRefused(c);
    }
    Lines out, err;
    const EntityId id = load("joints_within_skin.glb", out, err);
    ASSERT_NE(id, 0) << ::testing::PrintToString(err);
    EXPECT_EQ(manager->getInstanceCount(id), 2);
}

} // namespace
} // namespace velkari::testing
