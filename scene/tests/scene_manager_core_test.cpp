/*
 * Builds a SceneManager on recorded file callbacks and pins down three stretches of its life:
 * where construction gets its material archive, how ids and names resolve once a model is loaded,
 * and what destroyAll and the destructor leave behind. Most tests load a small model of named
 * nodes from memory, then compare the public calls with the maps and component managers reached
 * through access(). Printed lines count as behaviour here, so output is captured around the calls
 * under test, and loading noise is swallowed by a separate capture that must end first. The
 * Construction tests start without a manager, while the others use the one the fixture makes.
 */
#include "AnimationComponentManager.h"
#include "SceneManager.h"

#include "support/GlbBuilder.h"
#include "support/SceneFixture.h"
#include "support/SceneQueries.h"

#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <gltfio/materials/uberarchive.h>
#include <utils/NameComponentManager.h>
#include <utils/Panic.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkari::testing {
namespace {

using Lines = std::vector<std::string>;
using filament::gltfio::FilamentAsset;
using filament::gltfio::FilamentInstance;

// The length is passed explicitly because the archive is binary: a string built from the pointer
// alone would end at the first zero byte.
std::string builtInArchive() {
    return std::string(reinterpret_cast<const char*>(UBERARCHIVE_PACKAGE) +
                               UBERARCHIVE_DEFAULT_OFFSET,
            static_cast<size_t>(UBERARCHIVE_DEFAULT_SIZE));
}

class Construction : public SceneFixture {
protected:
    void SetUp() override {
        // Must be set before the base SetUp runs. Each test here then constructs its own manager,
        // inside its own capture and with its own archive path.
        createManagerInSetUp = false;
        SceneFixture::SetUp();
    }
};

// A null archive path selects the archive linked into the program, so neither the load nor the
// free callback is used.
TEST_F(Construction, BuiltInArchiveReadsNothingAndLogsOneLine) {
    StdoutCapture capture;
    manager = std::make_unique<SceneManager>(&files.wrapper, engine, scene, nullptr);
    EXPECT_EQ(capture.stop(), Lines{"Created ubershader provider."});
    EXPECT_TRUE(files.loads.empty());
    EXPECT_TRUE(files.frees.empty());

    auto a = access();
    EXPECT_NE(a.assetLoader(), nullptr);
    EXPECT_NE(a.materialProvider(), nullptr);
    EXPECT_NE(a.resourceLoader(), nullptr);
    EXPECT_NE(a.nameManager(), nullptr);
    ASSERT_NE(a.stbProvider(), nullptr);
    ASSERT_NE(a.ktx2Provider(), nullptr);
    EXPECT_NE(a.stbProvider(), a.ktx2Provider());
    EXPECT_EQ(a.collisionManager().getComponentCount(), 0u);
    EXPECT_EQ(a.animationManager().getComponentCount(), 0u);
    // Addresses are compared, not contents: both component managers must refer to the engine's own
    // managers, or transforms they write would not reach the entities being drawn.
    EXPECT_EQ(&a.collisionManager().transformManager, &engine->getTransformManager());
    EXPECT_EQ(&a.animationManager().transformManager, &engine->getTransformManager());
    EXPECT_EQ(&a.animationManager().renderableManager, &engine->getRenderableManager());
}

TEST_F(Construction, ArchiveReadThroughTheCallbacksIsHandedBackOnce) {
    files.addFile("materials/ubershader.uberz", builtInArchive());
    files.scribbleOnFree = true; // the provider keeps its own copy
    StdoutCapture capture;
    // The file served under this path holds the same bytes as the built-in archive, so only the
    // route through the callbacks differs from the test above.
    manager = std::make_unique<SceneManager>(&files.wrapper, engine, scene,
            "materials/ubershader.uberz");
    EXPECT_EQ(capture.stop(), Lines{"Created ubershader provider."});
    EXPECT_EQ(files.loadedPaths(), Lines{"materials/ubershader.uberz"});
    EXPECT_TRUE(files.everyBufferHandedBackOnce());

    // Materials made from the archive after its bytes went back still work.
    const std::string box = modelPath("valid/Box/Box.glb");
    VELKARI_REQUIRE_FILE(box);
    EXPECT_NE(quietLoadGlb(box, 1), 0);
}

TEST_F(Construction, UnreadableArchiveEndsWithTheEnginePanic) {
    bool threw = false;
    // Declared outside the try block so that lines printed before the throw can still be read
    // after the catch.
    StdoutCapture capture;
    try {
        // A local object, so the fixture's manager stays null. The constructor throws, which means
        // the object never comes to life and its destructor does not run.
        SceneManager failing(&files.wrapper, engine, scene, "materials/missing.uberz");
    } catch (const utils::PostconditionPanic&) {
        threw = true;
    }
    const Lines lines = capture.stop();
    EXPECT_TRUE(threw);
    EXPECT_EQ(lines, Lines{"Failed to load ubershader material. This is fatal."});
    EXPECT_EQ(files.loadedPaths(), Lines{"materials/missing.uberz"});
    EXPECT_TRUE(files.frees.empty()); // the exception leaves before the buffer goes back
}

TEST_F(Construction, ArchiveThatDoesNotDecompressEndsWithTheEnginePanic) {
    files.addFile("materials/garbage.uberz", "this is not a zstd frame");
    bool threw = false;
    StdoutCapture capture;
    try {
        SceneManager failing(&files.wrapper, engine, scene, "materials/garbage.uberz");
    } catch (const utils::PostconditionPanic&) {
        threw = true;
    }
    const Lines lines = capture.stop();
    EXPECT_TRUE(threw);
    // The streamed part is evaluated only when the check fails, that is when there is at least one
    // line, so front() is not called on an empty list. Unlike a missing archive, one that was read
    // but cannot be unpacked prints nothing to standard output.
    EXPECT_TRUE(lines.empty()) << lines.front();
    // The bytes were read, so they go back before the exception leaves.
    EXPECT_EQ(files.loadedPaths(), Lines{"materials/garbage.uberz"});
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
}

// A model of named nodes only; no buffers are needed.
const char* kNamedNodes = R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0, 1, 2, 3, 4]}],
  "nodes": [{"name": "Arm"}, {"name": "arm"}, {}, {"name": "Arm"}, {"name": "Leg"}]
})";

class Lookups : public SceneFixture {};

// Each miss has its own result: a null pointer from the two lookups, -1 from the count, and an
// output array left as it was. The count and the id list both go through the asset lookup, hence
// the same line twice for id 0.
TEST_F(Lookups, MissesLogTheirLines) {
    StdoutCapture capture;
    EXPECT_EQ(manager->getAssetByEntityId(12345), nullptr);
    EXPECT_EQ(manager->getInstanceByEntityId(-7), nullptr);
    EXPECT_EQ(manager->getInstanceCount(0), -1);
    // Filled with a value other than zero so that even a write of zeros would show.
    EntityId untouched[2] = {99, 99};
    manager->getInstances(0, untouched);
    EXPECT_EQ(capture.stop(), (Lines{"Failed to find FilamentAsset for entity 12345",
                                      "Failed to find FilamentInstance for entity -7",
                                      "Failed to find FilamentAsset for entity 0",
                                      "Failed to find FilamentAsset for entity 0"}));
    EXPECT_EQ(untouched[0], 99);
    EXPECT_EQ(untouched[1], 99);
}

// resolveInstance looks among the instances first and then among the assets, where a hit yields
// the asset's first instance. An instance id therefore prints nothing, an asset id one line and an
// unknown id two.
TEST_F(Lookups, ResolutionLogsPerMapThatMisses) {
    const std::string glb = makeGlb(kNamedNodes);
    EntityId assetId;
    {
        // The inner scope ends this capture before the next one starts, and keeps the loader's
        // lines out of the expected ones.
        StdoutCapture quiet;
        assetId = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 2);
    }
    ASSERT_NE(assetId, 0);
    EntityId ids[2] = {};
    manager->getInstances(assetId, ids);
    FilamentAsset* asset = access().assetsById().at(assetId);

    StdoutCapture capture;
    // The second instance is asked for because the asset route returns the first; using ids[0]
    // could not tell the two routes apart.
    FilamentInstance* byInstance = manager->resolveInstance(ids[1]);
    const Lines instanceLines = StdoutCapture::splitLines(capture.stopText());
    capture.start();
    FilamentInstance* byAsset = manager->resolveInstance(assetId);
    const Lines assetLines = StdoutCapture::splitLines(capture.stopText());
    capture.start();
    FilamentInstance* byNothing = manager->resolveInstance(424242);
    const Lines nothingLines = capture.stop();

    EXPECT_EQ(byInstance, asset->getAssetInstances()[1]);
    EXPECT_TRUE(instanceLines.empty());
    EXPECT_EQ(byAsset, asset->getAssetInstances()[0]);
    EXPECT_EQ(assetLines, Lines{"Failed to find FilamentInstance for entity " +
                                std::to_string(assetId)});
    EXPECT_EQ(byNothing, nullptr);
    EXPECT_EQ(nothingLines, (Lines{"Failed to find FilamentInstance for entity 424242",
                                    "Failed to find FilamentAsset for entity 424242"}));
}

TEST_F(Lookups, InstanceCountAndIdsAreForAssetsOnly) {
    const std::string glb = makeGlb(kNamedNodes);
    EntityId assetId;
    {
        StdoutCapture quiet;
        assetId = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 3);
    }
    ASSERT_NE(assetId, 0);
    FilamentAsset* asset = access().assetsById().at(assetId);

    StdoutCapture capture;
    const int32_t count = manager->getInstanceCount(assetId);
    std::vector<EntityId> ids(3, 0);
    manager->getInstances(assetId, ids.data());
    const Lines assetLines = StdoutCapture::splitLines(capture.stopText());
    capture.start();
    // An instance id is not an asset id, so the count is -1 and not 1.
    const int32_t instanceCount = manager->getInstanceCount(ids[0]);
    const Lines instanceLines = capture.stop();

    EXPECT_EQ(count, 3);
    EXPECT_TRUE(assetLines.empty());
    for (size_t j = 0; j < 3; j++) {
        // The public id of an instance is its root entity turned into an integer, and the same
        // number is the key in the instance map.
        EXPECT_EQ(ids[j], utils::Entity::smuggle(asset->getAssetInstances()[j]->getRoot()));
        EXPECT_EQ(access().instancesById().count(ids[j]), 1u);
    }
    EXPECT_EQ(instanceCount, -1);
    EXPECT_EQ(instanceLines,
            Lines{"Failed to find FilamentAsset for entity " + std::to_string(ids[0])});
}

TEST_F(Lookups, FindEntityByNameTakesTheFirstExactMatch) {
    const std::string glb = makeGlb(kNamedNodes);
    EntityId assetId;
    {
        StdoutCapture quiet;
        assetId = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 1);
    }
    ASSERT_NE(assetId, 0);
    FilamentInstance* instance = access().assetsById().at(assetId)->getInstance();
    utils::NameComponentManager& names = *access().nameManager();

    // Independently: the named entities of the instance, in its order.
    std::vector<utils::Entity> arms;
    utils::Entity lowerArm, leg;
    for (size_t i = 0; i < instance->getEntityCount(); i++) {
        const utils::Entity e = instance->getEntities()[i];
        const auto ni = names.getInstance(e);
        // The third node has no name. Both checks must come before the string is built, since
        // constructing one from a null pointer is undefined.
        if (!ni.isValid() || !names.getName(ni)) continue;
        const std::string name = names.getName(ni);
        if (name == "Arm") arms.push_back(e);
        if (name == "arm") lowerArm = e;
        if (name == "Leg") leg = e;
    }
    // Nodes 0 and 3 are both called "Arm", which is what makes taking the first match observable.
    // The assertion also guards arms[0] below.
    ASSERT_EQ(arms.size(), 2u);

    StdoutCapture capture;
    EXPECT_EQ(manager->findEntityByName(instance, "Arm"), arms[0]);
    EXPECT_EQ(manager->findEntityByName(instance, "arm"), lowerArm);
    EXPECT_EQ(manager->findEntityByName(instance, "Leg"), leg);
    // Matching respects case and needs the whole name: "ARM" differs only in case, and "Ar" is
    // merely a prefix of "Arm".
    EXPECT_TRUE(manager->findEntityByName(instance, "ARM").isNull());
    EXPECT_TRUE(manager->findEntityByName(instance, "Ar").isNull());
    EXPECT_TRUE(manager->findEntityByName(instance, "").isNull()); // unnamed entities never match
    EXPECT_TRUE(manager->findEntityByName(instance, nullptr).isNull());

    // The instance's root is not among its entities, whatever its name.
    const utils::Entity root = instance->getRoot();
    // The component has to exist before setName, which addresses it through the instance looked up
    // from the entity.
    names.addComponent(root);
    names.setName(names.getInstance(root), "Root");
    EXPECT_TRUE(manager->findEntityByName(instance, "Root").isNull());
    EXPECT_TRUE(capture.stop().empty());
}

class Teardown : public SceneFixture {};

TEST_F(Teardown, DestroyAllForgetsEveryAssetInstanceAndComponent) {
    const std::string glb = makeGlb(kNamedNodes);
    EntityId glbId, gltfId;
    {
        StdoutCapture quiet;
        glbId = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 2);
        files.addFile("named.gltf", kNamedNodes);
        gltfId = manager->loadGltf("named.gltf", ".");
    }
    ASSERT_NE(glbId, 0);
    ASSERT_NE(gltfId, 0);
    EntityId ids[2] = {};
    manager->getInstances(glbId, ids);
    std::vector<utils::Entity> entities;
    for (EntityId id : {glbId, gltfId}) {
        FilamentAsset* asset = access().assetsById().at(id);
        // Copied out because the asset's own array is gone after destroyAll, while the handles are
        // needed again for the second scene count.
        entities.insert(entities.end(), asset->getEntities(),
                asset->getEntities() + asset->getEntityCount());
    }
    ASSERT_EQ(countInScene(scene, entities.data(), entities.size()), entities.size());
    // One component per instance: two from the binary model and one from the glTF file make three.
    EXPECT_EQ(access().animationManager().getComponentCount(), 3u);
    access().pendingTransforms()[ids[0]] = PendingTransform{};

    StdoutCapture capture;
    manager->destroyAll();
    // The second call finds nothing left to destroy and must be just as silent as the first.
    manager->destroyAll();
    const Lines quietLines = StdoutCapture::splitLines(capture.stopText());
    capture.start();
    for (EntityId id : {glbId, gltfId, ids[0], ids[1]}) {
        EXPECT_EQ(manager->resolveInstance(id), nullptr);
    }
    const Lines lines = capture.stop();

    EXPECT_TRUE(quietLines.empty());
    // Two assets and two instances give four ids, at two lines each.
    EXPECT_EQ(lines.size(), 8u); // both miss lines for each former id
    EXPECT_TRUE(access().assetsById().empty());
    EXPECT_TRUE(access().instancesById().empty());
    EXPECT_EQ(access().animationManager().getComponentCount(), 0u);
    EXPECT_EQ(countInScene(scene, entities.data(), entities.size()), 0u);
    EXPECT_EQ(access().pendingTransforms().count(ids[0]), 1u); // queued updates stay

    // Loads still work afterwards, and the destructor follows cleanly (TearDown).
    {
        StdoutCapture quiet;
        EXPECT_NE(manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 1), 0);
    }
}

TEST_F(Teardown, DestructorWithModelsStillLoaded) {
    const std::string box = modelPath("valid/Box/Box.glb");
    VELKARI_REQUIRE_FILE(box);
    ASSERT_NE(quietLoadGlb(box, 2), 0);
    StdoutCapture capture;
    // Runs the destructor while an asset with two instances is loaded and without a destroyAll
    // first. The engine and scene still exist at this point, and TearDown then meets a null
    // manager, as it does after the failed constructions above.
    manager.reset();
    EXPECT_TRUE(capture.stop().empty());
}

} // namespace
} // namespace velkari::testing
