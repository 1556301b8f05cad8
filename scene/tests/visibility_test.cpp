// Visibility, material colour and entity queries on the sample model.
#include "support/BoxGlb.h"
#include "support/GlbBuilder.h"
#include "support/SceneFixture.h"
#include "support/SceneQueries.h"

#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Scene.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <headless/InspectMaterials.h>
#include <math/vec4.h>

#include <string>
#include <vector>

using namespace filament;
using namespace filament::math;
using namespace velkari;
using namespace velkari::testing;
using Lines = std::vector<std::string>;

namespace {

const std::string kShapes = std::string(VELKARI_EXAMPLE_DIR) + "/assets/shapes/shapes.glb";

// Loads two instances of one asset, so a test can change the first and use the second to show that
// the effect did not spread.
class SampleModel : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        VELKARI_REQUIRE_FILE(kShapes);
        asset = quietLoadGlb(kShapes, 2);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on a
        // valid asset and filled members.
        ASSERT_NE(asset, 0);
        // Sized before the call because getInstances writes through a bare pointer.
        ids.resize(2);
        manager->getInstances(asset, ids.data());
        // at() throws for an id that is not in the table, so the pointers below are not left null
        // by a failed lookup.
        first = access().instancesById().at(ids[0]);
        second = access().instancesById().at(ids[1]);
    }
    // The instance's entity of that name, found without the scene manager.
    utils::Entity named(gltfio::FilamentInstance* instance, const char* name) {
        // The search is limited to the given instance: "Cone" in the first and in the second are
        // different entities.
        return manager->findEntityByName(instance, name);
    }
    // Equals the instance's entity count when nothing is hidden, and 0 when everything is.
    size_t inScene(gltfio::FilamentInstance* instance) {
        return countInScene(scene, instance->getEntities(), instance->getEntityCount());
    }
    // The line printed when an asset id is passed where an instance is looked up first. The call
    // then goes on with the asset's first instance, so this line alone does not mean failure.
    std::string missLine(EntityId id) {
        return "Failed to find FilamentInstance for entity " + std::to_string(id);
    }
    EntityId asset = 0;
    std::vector<EntityId> ids;
    gltfio::FilamentInstance* first = nullptr;
    gltfio::FilamentInstance* second = nullptr;
};

TEST_F(SampleModel, HideAndRevealEveryEntityOfTheFirstInstanceOnly) {
    const size_t all = first->getEntityCount();
    // Loading has already put every entity of the instance into the scene; the counts after hiding
    // are measured against this.
    ASSERT_EQ(inScene(first), all);

    StdoutCapture out;
    // A null name selects every entity of the instance. The asset id stands for the first
    // instance, so the second keeps its full count.
    EXPECT_TRUE(manager->hide(asset, nullptr));
    EXPECT_EQ(out.stop(), (Lines{missLine(asset), "Hiding all child entities"}));
    EXPECT_EQ(inScene(first), 0u);
    EXPECT_EQ(inScene(second), all);

    // A stopped capture can be started again. While one is running, start() does nothing, so
    // stop() has to come first.
    out.start();
    EXPECT_TRUE(manager->reveal(ids[0], nullptr));
    EXPECT_EQ(out.stop(), (Lines{"Revealing all child entities"}));
    EXPECT_EQ(inScene(first), all);
}

TEST_F(SampleModel, HideAndRevealOneNamedEntity) {
    const utils::Entity cube = named(first, "Cube");
    StdoutCapture out;
    EXPECT_TRUE(manager->hide(ids[0], "Cube"));
    // Hiding what is already hidden says and returns the same.
    EXPECT_TRUE(manager->hide(ids[0], "Cube"));
    // The space at the end belongs to the logged text, and the lines are compared whole.
    EXPECT_EQ(out.stop(), (Lines{"Hiding child entity under name Cube ", "Hiding child entity under name Cube "}));
    EXPECT_FALSE(scene->hasEntity(cube));
    EXPECT_EQ(inScene(first), first->getEntityCount() - 1);

    out.start();
    EXPECT_TRUE(manager->reveal(ids[0], "Cube"));
    // Revealing by name prints nothing on success, unlike hiding by name.
    EXPECT_TRUE(out.stop().empty());
    EXPECT_TRUE(scene->hasEntity(cube));
}

// hide announces the attempt before it looks for the name, so its failure gives two lines; reveal
// gives only the error.
TEST_F(SampleModel, NamesThatAreNotFound) {
    const Lines hideFailure{"Hiding child entity under name Nope ",
            "Failed to hide entity; specified mesh name does not exist under the target entity, or "
            "the target entity itself is no longer valid."};
    const Lines revealFailure{
            "Failed to reveal entity; specified mesh name does not exist under the target entity, "
            "or the target entity itself is no longer valid."};
    StdoutCapture out;
    EXPECT_FALSE(manager->hide(ids[0], "Nope"));
    EXPECT_EQ(out.stop(), hideFailure);
    out.start();
    EXPECT_FALSE(manager->reveal(ids[0], "Nope"));
    EXPECT_EQ(out.stop(), revealFailure);
    // Names are case-sensitive.
    out.start();
    EXPECT_FALSE(manager->reveal(ids[0], "cube"));
    EXPECT_EQ(out.stop(), revealFailure);
    EXPECT_EQ(inScene(first), first->getEntityCount());
}

TEST_F(SampleModel, UnknownIdsGiveNeutralResults) {
    // The same two lines hold for each call below: the id is tried as an instance and then as an
    // asset.
    const Lines misses{"Failed to find FilamentInstance for entity 99999",
            "Failed to find FilamentAsset for entity 99999"};
    // The type of expected is deduced, so callers pass a value of the type the call returns. For
    // example, size_t(0) avoids comparing signed with unsigned.
    auto check = [&](const char* call, auto&& invoke, auto expected) {
        SCOPED_TRACE(call);
        StdoutCapture out;
        EXPECT_EQ(invoke(), expected);
        EXPECT_EQ(out.stop(), misses);
    };
    check("hide", [&] { return manager->hide(99999, nullptr); }, false);
    check("reveal", [&] { return manager->reveal(99999, "Cube"); }, false);
    check("setMaterialColor", [&] { return manager->setMaterialColor(99999, "Cube", 0, 1, 1, 1, 1); }, false);
    check("getCameraEntities", [&] { return manager->getCameraEntities(99999); },
            static_cast<const utils::Entity*>(nullptr));
    check("getCameraEntityCount", [&] { return manager->getCameraEntityCount(99999); }, size_t(0));
    check("getLightEntities", [&] { return manager->getLightEntities(99999); },
            static_cast<const utils::Entity*>(nullptr));
    check("getLightEntityCount", [&] { return manager->getLightEntityCount(99999); }, size_t(0));
    check("getEntityCount", [&] { return manager->getEntityCount(99999, true); }, 0);
    check("getEntityNameAt", [&] { return manager->getEntityNameAt(99999, 0, false); },
            static_cast<const char*>(nullptr));
}

// Unlike hide or setMaterialColor, this lookup does not fall back from an asset id to its first
// instance. The successful call is silent, which leaves three lines for four calls.
TEST_F(SampleModel, FindChildEntityByNameTakesInstanceIdsOnly) {
    StdoutCapture out;
    const utils::Entity cone = manager->findChildEntityByName(ids[1], "Cone");
    const utils::Entity viaAsset = manager->findChildEntityByName(asset, "Cone");
    const utils::Entity missing = manager->findChildEntityByName(ids[1], "Nope");
    // A null name counts as a name that is not found, and the log shows it as "(null)".
    const utils::Entity unnamed = manager->findChildEntityByName(ids[1], nullptr);
    EXPECT_EQ(out.stop(), (Lines{"Couldn't find asset under specified entity id.",
                                  "Failed to find entity Nope.", "Failed to find entity (null)."}));
    // The name exists in both instances, so the result is checked against each: it must be the
    // second one's entity.
    EXPECT_EQ(cone, named(second, "Cone"));
    EXPECT_NE(cone, named(first, "Cone"));
    EXPECT_TRUE(viaAsset.isNull());
    EXPECT_TRUE(missing.isNull());
    EXPECT_TRUE(unnamed.isNull());
}

// For 0.5 the sRGB curve gives ((0.5 + 0.055) / 1.055)^2.4, about 0.21404. Times the alpha of 0.5,
// that is about 0.10702 in each colour channel.
TEST_F(SampleModel, SetMaterialColorStoresLinearPremultipliedColour) {
    RenderableManager& rm = engine->getRenderableManager();
    // Primitive 0 of the first instance's cube, the same target that the asset id, "Cube" and
    // index 0 select in the call below.
    MaterialInstance* material = rm.getMaterialInstanceAt(rm.getInstance(named(first, "Cube")), 0);
    ASSERT_NE(material, nullptr);

    StdoutCapture out;
    EXPECT_TRUE(manager->setMaterialColor(asset, "Cube", 0, 0.5f, 0.5f, 0.5f, 0.5f));
    // The log repeats the arguments as passed, before conversion and premultiplication, so it
    // differs from the stored value.
    EXPECT_EQ(out.stop(), (Lines{missLine(asset), "Set baseColorFactor for entity " +
                                                          std::to_string(asset) +
                                                          " to 0.500000 0.500000 0.500000 0.500000"}));
    float4 stored;
    ASSERT_TRUE(headless::getParameter(material, "baseColorFactor", &stored));
    // sRGB 0.5 is 0.2140411 linear, then multiplied by alpha; alpha itself stays.
    EXPECT_NEAR(stored.r, 0.2140411f * 0.5f, 1e-5f);
    EXPECT_NEAR(stored.g, 0.2140411f * 0.5f, 1e-5f);
    EXPECT_NEAR(stored.b, 0.2140411f * 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(stored.a, 0.5f);
}

struct ColorRefusal {
    const char* name;
    // May be null, for the case in which no name is passed.
    const char* mesh;
    int32_t index;
    const char* line;
};

// The cube has one primitive, so index 1 is the first past the end. An entity without a
// renderable, an unknown name and a null name share one message, so the log does not tell them
// apart.
TEST_F(SampleModel, SetMaterialColorRefusals) {
    const char* outOfRange = "ERROR: material index must be less than number of material instances";
    const char* noRenderable = "Renderable not valid, was the entity id correct?";
    const ColorRefusal cases[] = {
            {"negative index", "Cube", -1, outOfRange},
            {"index past the primitives", "Cube", 1, outOfRange},
            {"entity without a renderable", "Root", 0, noRenderable},
            {"name not found", "Nope", 0, noRenderable},
            {"no name", nullptr, 0, noRenderable},
    };
    RenderableManager& rm = engine->getRenderableManager();
    // Read before the loop to show that no refused call touches the cube's colour.
    MaterialInstance* material = rm.getMaterialInstanceAt(rm.getInstance(named(first, "Cube")), 0);
    float4 before;
    ASSERT_TRUE(headless::getParameter(material, "baseColorFactor", &before));
    for (const ColorRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        StdoutCapture out;
        // Uses an instance id, so no lookup miss comes before the expected line.
        EXPECT_FALSE(manager->setMaterialColor(ids[0], c.mesh, c.index, 1, 0, 0, 1));
        EXPECT_EQ(out.stop(), (Lines{c.line}));
    }
    float4 after;
    ASSERT_TRUE(headless::getParameter(material, "baseColorFactor", &after));
    // An exact comparison is right here: nothing should have written the value, so there is no
    // rounding to allow for.
    EXPECT_EQ(after, before);
}

// Cameras and lights are kept per asset, not per instance. Both instance ids return the asset's
// own array, so a change to a camera or light found through one instance concerns the other as
// well.
TEST_F(SampleModel, CameraAndLightListsAreTheAssetsOwn) {
    const gltfio::FilamentAsset* owner = first->getAsset();
    EXPECT_EQ(manager->getCameraEntityCount(ids[0]), owner->getCameraEntityCount());
    // Compares the pointers, which shows that the asset's array is handed out and not a copy.
    EXPECT_EQ(manager->getCameraEntities(ids[1]), owner->getCameraEntities());
    EXPECT_GE(manager->getCameraEntityCount(ids[1]), 1u);
    EXPECT_EQ(manager->getLightEntityCount(ids[0]), manager->getLightEntityCount(ids[1]));
    EXPECT_GE(manager->getLightEntityCount(ids[0]), 1u);
    // The asset id in the next call prints a miss line, which is kept out of the test output.
    StdoutCapture quiet;
    EXPECT_EQ(manager->getLightEntities(asset), owner->getLightEntities());
}

TEST_F(SampleModel, ModelWithoutCameras) {
    const std::string path = modelPath("valid/Box/Box.glb");
    VELKARI_REQUIRE_FILE(path);
    const EntityId box = quietLoadGlb(path, 1);
    StdoutCapture quiet;
    // A model without cameras gives a null list together with a count of 0, the same values as for
    // an unknown id. Callers should go by the count before reading the list.
    EXPECT_EQ(manager->getCameraEntities(box), nullptr);
    EXPECT_EQ(manager->getCameraEntityCount(box), 0u);
}

TEST_F(SampleModel, EntityNamesAndCounts) {
    const int32_t all = manager->getEntityCount(ids[0], false);
    const int32_t renderables = manager->getEntityCount(ids[0], true);
    EXPECT_EQ(all, static_cast<int32_t>(first->getEntityCount()));
    EXPECT_EQ(renderables, 3); // Cylinder, Cube, Cone
    EXPECT_LE(renderables, all);

    // Renderable positions count renderables only.
    std::vector<std::string> meshes;
    // The position counts renderables only, so k = 0 is the first mesh even if nodes without a
    // mesh come before it in the entity list.
    for (int32_t k = 0; k < renderables; ++k) {
        const char* name = manager->getEntityNameAt(ids[0], k, true);
        ASSERT_NE(name, nullptr);
        meshes.emplace_back(name);
    }
    EXPECT_EQ(meshes, (std::vector<std::string>{"Cylinder", "Cube", "Cone"}));
    for (int32_t k = 0; k < all; ++k) {
        const char* name = manager->getEntityNameAt(ids[0], k, false);
        ASSERT_NE(name, nullptr);
        // Positions without the filter follow the order of getEntities(). Finding the entity again
        // by name works because the names in this model are present and distinct.
        EXPECT_EQ(named(first, name), first->getEntities()[k]);
    }

    StdoutCapture out;
    // Valid positions run from 0 to all - 1, so the count itself is already refused.
    EXPECT_EQ(manager->getEntityNameAt(ids[0], all, false), nullptr);
    EXPECT_EQ(manager->getEntityNameAt(ids[0], -1, false), nullptr);
    // With the renderable filter the expected line carries index -1 instead of the position passed
    // in, as the last entry below shows.
    EXPECT_EQ(manager->getEntityNameAt(ids[0], renderables, true), nullptr);
    EXPECT_EQ(out.stop(), (Lines{"ERROR: index " + std::to_string(all) + " greater than number of child entities.",
                                  "ERROR: index -1 greater than number of child entities.",
                                  "ERROR: index -1 greater than number of child entities."}));
}

TEST_F(SampleModel, NamesOfAnyEntity) {
    const utils::Entity cone = named(second, "Cone");
    StdoutCapture out;
    // Takes the id of a single entity, not of an instance or asset, and prints nothing when a name
    // is found.
    EXPECT_STREQ(manager->getNameForEntity(utils::Entity::smuggle(cone)), "Cone");
    EXPECT_EQ(manager->getNameForEntity(0), nullptr);
    EXPECT_EQ(out.stop(), (Lines{"Failed to find name instance for entity ID 0"}));
}

TEST_F(SampleModel, LoadTextureDoesNothing) {
    const size_t before = sceneEntityCount(scene);
    StdoutCapture out;
    // Neither a valid asset nor id 0 with a null path and a negative index may print anything or
    // change the number of entities in the scene.
    manager->loadTexture(asset, "anything.png", 3);
    manager->loadTexture(0, nullptr, -1);
    EXPECT_TRUE(out.stop().empty());
    EXPECT_EQ(sceneEntityCount(scene), before);
}

// Small models of the test's own, for the cases the sample model does not have.
class OwnModel : public SceneFixture {
protected:
    // Builds a model from JSON alone, loads it with one instance and returns that instance's id.
    // Returns 0 when the load fails, so callers assert on the result before using it.
    EntityId firstInstanceOf(const char* json) {
        const std::string glb = makeGlb(json);
        StdoutCapture quiet;
        const EntityId asset = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 1);
        EntityId instance = 0;
        // There are no instances to ask for after a failed load; the result then stays 0.
        if (asset != 0) {
            manager->getInstances(asset, &instance);
        }
        return instance;
    }
};

// A scene without nodes still gives an instance with an id of its own. Both calls return true
// although there is nothing to change: the result tells that the target was found, not that an
// entity was hidden or revealed.
TEST_F(OwnModel, HideAndRevealAllOfAnInstanceWithoutEntities) {
    const EntityId empty = firstInstanceOf(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[]}]})");
    ASSERT_NE(empty, 0);
    ASSERT_EQ(manager->getEntityCount(empty, false), 0);
    StdoutCapture out;
    EXPECT_TRUE(manager->hide(empty, nullptr));
    EXPECT_TRUE(manager->reveal(empty, nullptr));
    EXPECT_EQ(out.stop(), (Lines{"Hiding all child entities", "Revealing all child entities"}));
}

// The two lookups report a missing name differently. getEntityNameAt returns null silently, and
// prints only for a position out of range; getNameForEntity also prints a line.
TEST_F(OwnModel, UnnamedEntityAtAValidPosition) {
    const EntityId id = firstInstanceOf(
            R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{}]})");
    ASSERT_NE(id, 0);
    ASSERT_EQ(manager->getEntityCount(id, false), 1);
    // The entity is taken from the instance's list, since it has no name to search for.
    const EntityId unnamed =
            utils::Entity::smuggle(access().instancesById().at(id)->getEntities()[0]);
    StdoutCapture out;
    EXPECT_EQ(manager->getEntityNameAt(id, 0, false), nullptr);
    EXPECT_EQ(out.stop(), Lines{});
    out.start();
    EXPECT_EQ(manager->getNameForEntity(unnamed), nullptr);
    EXPECT_EQ(out.stop(),
            (Lines{"Failed to find name instance for entity ID " + std::to_string(unnamed)}));
}

// Scene membership belongs to each entity and does not follow the transform hierarchy. Hiding a
// node by name takes out that one entity; to hide a whole subtree, its entities have to be hidden
// as well, or the entire instance with a null name.
TEST_F(OwnModel, HidingANamedNodeLeavesItsChildMeshInTheScene) {
    const std::string glb = boxGlb(float3{0, 0, 0}, float3{1, 1, 1});
    EntityId asset;
    {
        StdoutCapture quiet;
        asset = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 1);
    }
    ASSERT_NE(asset, 0);
    EntityId id = 0;
    manager->getInstances(asset, &id);
    const gltfio::FilamentInstance* instance = access().instancesById().at(id);
    const utils::Entity root = manager->findEntityByName(instance, "BoxRoot");
    const utils::Entity mesh = manager->findEntityByName(instance, "Box");
    ASSERT_FALSE(root.isNull());
    ASSERT_FALSE(mesh.isNull());

    StdoutCapture quiet;
    EXPECT_TRUE(manager->hide(id, "BoxRoot"));
    // Ends the capture before the checks, so a failure message is not swallowed.
    quiet.stop();
    EXPECT_FALSE(scene->hasEntity(root));
    EXPECT_TRUE(scene->hasEntity(mesh));
}

} // namespace
