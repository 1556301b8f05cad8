/*
 * Removes instances and assets by id and checks what disappears: map entries, animation
 * components, collision boxes, scene entities and the root entity. The fixture loads one GLB as
 * two instances, so a test can remove one and see whether the other survived. An id that is
 * neither a registered instance nor an asset changes nothing and logs one line, so an empty log
 * stands for a removal that found its target.
 */
#include "AnimationComponentManager.h"
#include "SceneManager.h"

#include "support/GlbBuilder.h"
#include "support/SceneFixture.h"
#include "support/SceneQueries.h"

#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velkari::testing {
namespace {

using Lines = std::vector<std::string>;
using filament::gltfio::FilamentAsset;
using filament::gltfio::FilamentInstance;

// Two nodes per instance, one of them a light.
const char* kLitPair = R"({
  "asset": {"version": "2.0"},
  "extensionsUsed": ["KHR_lights_punctual"],
  "extensions": {"KHR_lights_punctual": {"lights": [{"type": "point"}]}},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "Body", "children": [1]},
            {"name": "Lamp", "extensions": {"KHR_lights_punctual": {"light": 0}}}]
})";

std::string missLine(EntityId id) {
    return "Unable to locate instance or asset for entity ID " + std::to_string(id);
}

class Removal : public SceneFixture {
protected:
    // The base class has to be set up first because it provides the manager used here. A fatal
    // failure in this method makes gtest skip the test body, so the tests can rely on the ids and
    // pointers.
    void SetUp() override {
        SceneFixture::SetUp();
        glb = makeGlb(kLitPair);
        StdoutCapture quiet;
        assetId = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 2);
        quiet.stopText();
        ASSERT_NE(assetId, 0);
        manager->getInstances(assetId, ids);
        asset = access().assetsById().at(assetId);
        // The asset owns these instances: the pointers stay usable after a single instance is
        // removed, but not after the asset is.
        for (int j = 0; j < 2; j++) instances[j] = access().instancesById().at(ids[j]);
    }

    size_t entitiesInScene(const FilamentInstance* instance) const {
        return countInScene(scene, instance->getEntities(), instance->getEntityCount());
    }

    // Returns what the removal logged; tests that expect success compare it with an empty list.
    Lines removeQuietly(EntityId id) {
        StdoutCapture capture;
        manager->remove(id);
        return capture.stop();
    }

    std::string glb;
    EntityId assetId = 0;
    EntityId ids[2] = {};
    FilamentAsset* asset = nullptr;
    FilamentInstance* instances[2] = {};
};

// Removing one instance takes its entities out of the scene and destroys its root, but the asset
// goes on listing it, so the instance count remains 2.
TEST_F(Removal, OfOneInstanceLeavesTheOther) {
    ASSERT_EQ(entitiesInScene(instances[0]), instances[0]->getEntityCount());
    // Without this, zero entities would satisfy the comparison above and the later checks would
    // prove nothing.
    ASSERT_GT(instances[0]->getEntityCount(), 0u);

    EXPECT_TRUE(removeQuietly(ids[0]).empty());

    AnimationComponentManager& animations = access().animationManager();
    EXPECT_EQ(access().instancesById().count(ids[0]), 0u);
    EXPECT_EQ(access().instancesById().count(ids[1]), 1u);
    EXPECT_FALSE(animations.hasComponent(utils::Entity::import(ids[0])));
    EXPECT_TRUE(animations.hasComponent(utils::Entity::import(ids[1])));
    EXPECT_EQ(entitiesInScene(instances[0]), 0u);
    EXPECT_EQ(entitiesInScene(instances[1]), instances[1]->getEntityCount());
    EXPECT_FALSE(utils::EntityManager::get().isAlive(utils::Entity::import(ids[0])));
    EXPECT_FALSE(scene->hasEntity(utils::Entity::import(ids[0])));
    // The instance still belongs to its asset; lights that are not its own stay in the scene.
    EXPECT_EQ(manager->getInstanceCount(assetId), 2);
    const utils::Entity* own = instances[0]->getEntities();
    const size_t ownCount = instances[0]->getEntityCount();
    for (size_t i = 0; i < asset->getLightEntityCount(); i++) {
        const utils::Entity light = asset->getLightEntities()[i];
        // A light belongs to the removed instance if it is found in that instance's entity array;
        // the remaining lights have to be in the scene.
        if (std::find(own, own + ownCount, light) == own + ownCount) {
            EXPECT_TRUE(scene->hasEntity(light));
        }
    }
}

TEST_F(Removal, OfTheSameInstanceTwice) {
    removeQuietly(ids[0]);
    // The first removal erased the id, so the second finds neither an instance nor an asset.
    EXPECT_EQ(removeQuietly(ids[0]), Lines{missLine(ids[0])});
    EXPECT_EQ(access().instancesById().size(), 1u);
    EXPECT_EQ(access().assetsById().size(), 1u);
}

TEST_F(Removal, OfAnAssetTakesEverythingAndLogsNothing) {
    // The entities are copied because the arrays belong to the asset and are gone once it is
    // removed.
    std::vector<utils::Entity> entities(asset->getEntities(),
            asset->getEntities() + asset->getEntityCount());
    std::vector<utils::Entity> lights(asset->getLightEntities(),
            asset->getLightEntities() + asset->getLightEntityCount());

    EXPECT_TRUE(removeQuietly(assetId).empty());

    EXPECT_TRUE(access().assetsById().empty());
    EXPECT_TRUE(access().instancesById().empty());
    EXPECT_EQ(access().animationManager().getComponentCount(), 0u);
    EXPECT_EQ(countInScene(scene, entities.data(), entities.size()), 0u);
    EXPECT_EQ(countInScene(scene, lights.data(), lights.size()), 0u);
    EXPECT_EQ(sceneEntityCount(scene), 0u);
    // -1 marks an unknown asset, as distinct from an asset with some number of instances.
    EXPECT_EQ(manager->getInstanceCount(assetId), -1);
}

// Removing the asset also erases the ids of its instances, so a later removal by instance id is a
// miss.
TEST_F(Removal, OfAnAssetThenOfItsInstance) {
    removeQuietly(assetId);
    EXPECT_EQ(removeQuietly(ids[1]), Lines{missLine(ids[1])});
}

// The asset still lists the instance that was removed earlier, so its removal has to cope with a
// root that no longer has a map entry or component, and do so without logging.
TEST_F(Removal, OfAnInstanceThenOfItsAsset) {
    removeQuietly(ids[0]);
    EXPECT_TRUE(removeQuietly(assetId).empty());
    EXPECT_TRUE(access().assetsById().empty());
    EXPECT_TRUE(access().instancesById().empty());
    EXPECT_EQ(access().animationManager().getComponentCount(), 0u);
    EXPECT_EQ(sceneEntityCount(scene), 0u);
}

TEST_F(Removal, OfZeroAndOfUnknownIds) {
    EXPECT_EQ(removeQuietly(0), Lines{missLine(0)});
    EXPECT_EQ(removeQuietly(-5), Lines{missLine(-5)});
    // A child entity is not a root.
    const EntityId child = utils::Entity::smuggle(instances[0]->getEntities()[0]);
    EXPECT_EQ(removeQuietly(child), Lines{missLine(child)});
    EXPECT_EQ(access().instancesById().size(), 2u);
    EXPECT_EQ(access().assetsById().size(), 1u);
}

TEST_F(Removal, CollisionBoxesOfTheRootAndItsEntities) {
    CollisionComponentManager& boxes = access().collisionManager();
    const utils::Entity root0 = instances[0]->getRoot();
    const utils::Entity child0 = instances[0]->getEntities()[0];
    const utils::Entity root1 = instances[1]->getRoot();
    boxes.addComponent(root0);
    boxes.addComponent(child0);
    boxes.addComponent(root1);

    // Takes the boxes of the instance's root and of its child entity, and leaves the one on the
    // other instance.
    removeQuietly(ids[0]);
    EXPECT_FALSE(boxes.hasComponent(root0));
    EXPECT_FALSE(boxes.hasComponent(child0));
    EXPECT_TRUE(boxes.hasComponent(root1));

    // Boxes under instance roots are not the asset's: they stay registered.
    removeQuietly(assetId);
    EXPECT_TRUE(boxes.hasComponent(root1));
    EXPECT_EQ(boxes.getComponentCount(), 1u);
}

// A queued transform is stored by id, and removing the instance does not clear it.
TEST_F(Removal, QueuedUpdatesStay) {
    access().pendingTransforms()[ids[0]] = PendingTransform{};
    removeQuietly(ids[0]);
    EXPECT_EQ(access().pendingTransforms().count(ids[0]), 1u);
}

TEST_F(Removal, OfAGltfAssetTakesItsComponent) {
    files.addFile("lit.gltf", kLitPair);
    EntityId gltfId;
    {
        StdoutCapture quiet;
        // The model refers to no external files, so the directory is not used to read anything.
        gltfId = manager->loadGltf("lit.gltf", ".");
    }
    ASSERT_NE(gltfId, 0);
    const utils::Entity root = access().assetsById().at(gltfId)->getInstance()->getRoot();
    ASSERT_TRUE(access().animationManager().hasComponent(root));
    // The instance of a glTF is not in the instance map, so its component has to be found through
    // the asset.
    EXPECT_TRUE(removeQuietly(gltfId).empty());
    EXPECT_FALSE(access().animationManager().hasComponent(root));
    EXPECT_EQ(access().animationManager().getComponentCount(), 2u); // the GLB's two
}

TEST_F(Removal, BoxModelRemovedAndLoadedAgain) {
    const std::string path = modelPath("valid/Box/Box.glb");
    VELKARI_REQUIRE_FILE(path);
    const EntityId first = quietLoadGlb(path, 2);
    ASSERT_NE(first, 0);
    removeQuietly(first);
    const EntityId second = quietLoadGlb(path, 2);
    ASSERT_NE(second, 0);
    EXPECT_EQ(manager->getInstanceCount(second), 2);
    // The first Box's two entries are gone; if they had stayed, the size would be 6.
    EXPECT_EQ(access().instancesById().size(), 4u); // two of the fixture's model, two of Box
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
}

} // namespace
} // namespace velkari::testing
