/*
 * Loads models through the scene manager, as GLB bytes, as GLB files and as glTF files with
 * separate resources, and compares the results with what the manager records. A test feeds in
 * corpus, example or hand-built data, captures the log around the call, then checks the returned
 * id, the maps reached through access(), the scene and the file buffers recorded in files.
 * Capturing has to start before the call under test and stop before its lines are compared. A GLB
 * load records its instances in a map of their own, while a glTF load's instance is reached
 * through its asset. Failure tests check that the call gives 0 and leaves nothing behind.
 */
#include "AnimationComponentManager.h"
#include "SceneManager.h"

#include "support/GlbBuilder.h"
#include "support/SceneFixture.h"
#include "support/SceneQueries.h"

#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <gltfio/ResourceLoader.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velkari::testing {
namespace {

using Lines = std::vector<std::string>;
using filament::gltfio::FilamentAsset;
using filament::gltfio::FilamentInstance;

// The length is signed because a failed read is logged as -1.
std::string lengthLine(long long length) {
    return "Loading GLB from buffer of length " + std::to_string(length);
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. from must not be empty: an empty string matches at every position and the
// loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// One light on a node, no meshes: enough to see where light entities go.
const char* kLitNode = R"({
  "asset": {"version": "2.0"},
  "extensionsUsed": ["KHR_lights_punctual"],
  "extensions": {"KHR_lights_punctual": {"lights": [{"type": "point"}]}},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "Lamp", "extensions": {"KHR_lights_punctual": {"light": 0}}}]
})";

// Adds nothing to SceneFixture; it gives the GLB tests their own suite name.
class GlbLoading : public SceneFixture {};

TEST_F(GlbLoading, TwoInstancesAreRecordedInBothMapsWithComponents) {
    const std::string path = modelPath("valid/Box/Box.glb");
    VELKARI_REQUIRE_FILE(path);
    // Read separately from the load to know the length that the log line must show.
    const long long size = static_cast<long long>(readBytes(path).size());

    StdoutCapture capture;
    const EntityId assetId = manager->loadGlb(path.c_str(), 2);
    // A successful GLB load logs this one line and nothing on completion.
    EXPECT_EQ(capture.stop(), Lines{lengthLine(size)});
    ASSERT_NE(assetId, 0);
    EXPECT_EQ(files.loadedPaths(), Lines{path});
    EXPECT_TRUE(files.everyBufferHandedBackOnce());

    ASSERT_EQ(access().assetsById().count(assetId), 1u);
    FilamentAsset* asset = access().assetsById().at(assetId);
    // The asset's id is its root entity turned into an integer, and the instance ids below are
    // made the same way from the instances' own roots.
    EXPECT_EQ(utils::Entity::smuggle(asset->getRoot()), assetId);
    EXPECT_EQ(manager->getInstanceCount(assetId), 2);
    EntityId ids[2] = {};
    manager->getInstances(assetId, ids);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(access().instancesById().size(), 2u);
    AnimationComponentManager& animations = access().animationManager();
    // One animation component for each instance, though the box model is a plain shape; the
    // components are keyed by instance root.
    EXPECT_EQ(animations.getComponentCount(), 2u);
    for (size_t j = 0; j < 2; j++) {
        EXPECT_NE(ids[j], assetId);
        ASSERT_EQ(access().instancesById().count(ids[j]), 1u);
        FilamentInstance* instance = access().instancesById().at(ids[j]);
        // Ids are listed in the order of the asset's own instances, so index j means the same
        // instance in both.
        EXPECT_EQ(instance, asset->getAssetInstances()[j]);
        const utils::Entity root = utils::Entity::import(ids[j]);
        // Has to hold before the next line, which reads the component through its slot.
        ASSERT_TRUE(animations.hasComponent(root));
        EXPECT_EQ(animations.elementAt<0>(animations.getInstance(root)).instance, instance);
        // Bounding boxes were computed: the unit box of the model.
        EXPECT_FLOAT_EQ(instance->getBoundingBox().max.x - instance->getBoundingBox().min.x, 1.0f);
    }
    // Compares against the asset's full entity count, so a single entity left out of the scene
    // fails the test.
    EXPECT_EQ(countInScene(scene, asset->getEntities(), asset->getEntityCount()),
            asset->getEntityCount());
    // The source data is gone: no further instance can be made.
    EXPECT_EQ(asset->getResourceUriCount(), 0u);
}

// Zero and negative counts are treated as one instance and not refused.
TEST_F(GlbLoading, OneOrFewerInstancesGiveOne) {
    const std::string glb = makeGlb(kLitNode);
    for (int32_t numInstances : {1, 0, -3}) {
        SCOPED_TRACE(numInstances);
        // Empties the maps left by the previous round; otherwise the counts of one below would
        // include older instances.
        manager->destroyAll();
        StdoutCapture quiet;
        const EntityId assetId = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), numInstances);
        quiet.stopText();
        ASSERT_NE(assetId, 0);
        EXPECT_EQ(manager->getInstanceCount(assetId), 1);
        EXPECT_EQ(access().instancesById().size(), 1u);
        EXPECT_EQ(access().animationManager().getComponentCount(), 1u);
    }
}

TEST_F(GlbLoading, LightEntitiesJoinTheScene) {
    const std::string glb = makeGlb(kLitNode);
    // Declared outside the block so that the id outlives the capture, which ends with the block.
    EntityId assetId;
    {
        StdoutCapture quiet;
        assetId = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 2);
    }
    ASSERT_NE(assetId, 0);
    FilamentAsset* asset = access().assetsById().at(assetId);
    // The model has one light, and two instances make two light entities. This check comes first
    // because the next line passes a fixed count of 2 for the array.
    ASSERT_EQ(asset->getLightEntityCount(), 2u);
    EXPECT_EQ(countInScene(scene, asset->getLightEntities(), 2), 2u);
}

TEST_F(GlbLoading, ModelsWithSkinsAndTextures) {
    // JPEG (CesiumMan) and PNG (BoxTextured) images go through the registered providers.
    for (const char* relative : {"valid/CesiumMan/CesiumMan.glb", "valid/BoxTextured/BoxTextured.glb",
                 "valid/Fox/Fox.glb"}) {
        SCOPED_TRACE(relative);
        const std::string path = modelPath(relative);
        VELKARI_REQUIRE_FILE(path);
        EXPECT_NE(quietLoadGlb(path, 2), 0);
    }
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
}

// bytes and length are separate fields so that a case can pass a length that does not match its
// data.
struct GlbFailure {
    const char* name;
    std::string bytes;  // empty: a null pointer
    size_t length;      // as passed
    Lines lines;
};

// Runs each case as a test with its own fixture, so the checks for empty maps see this load alone.
class GlbFailures : public SceneFixture, public ::testing::WithParamInterface<GlbFailure> {};

TEST_P(GlbFailures, LeaveNothingBehind) {
    const GlbFailure& c = GetParam();
    StdoutCapture capture;
    // Asks for two instances, so a failure that had already recorded one would show up in the
    // maps.
    const EntityId id = manager->loadGlbFromBuffer(c.bytes.empty() ? nullptr : bytesOf(c.bytes),
            c.length, 2);
    const Lines lines = capture.stop();
    EXPECT_EQ(id, 0);
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(access().assetsById().empty());
    EXPECT_TRUE(access().instancesById().empty());
    EXPECT_EQ(access().animationManager().getComponentCount(), 0u);
    // Checked in addition to the maps, because entities could stay in the scene after their asset
    // is forgotten.
    EXPECT_EQ(sceneEntityCount(scene), 0u);
}

// A GLB whose buffer lives in a file nobody provides: parsing works, resource loading fails.
const std::string kMissingBufferGlb = makeGlb(R"({
  "asset": {"version": "2.0"},
  "scene": 0, "scenes": [{"nodes": [0]}],
  "nodes": [{"mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                 "min": [0, 0, 0], "max": [1, 1, 0]}],
  "bufferViews": [{"buffer": 0, "byteLength": 36}],
  "buffers": [{"byteLength": 36, "uri": "nowhere.bin"}]
})");

// Null data stops after the length line, with no error line. The other two failures differ in
// their text: "GLB asset." when the asset cannot be created, "glb asset" when it is created but
// its resources fail. A length of 2^32 + 5 has low 32 bits equal to 5, exactly the size of
// "abcde", so the bytes read stay within the string.
INSTANTIATE_TEST_SUITE_P(Cases, GlbFailures,
        ::testing::Values(
                GlbFailure{"NullData", "", 10, {lengthLine(10)}},
                GlbFailure{"NullDataOfFailedRead", "", static_cast<size_t>(-1), {lengthLine(-1)}},
                GlbFailure{"NotGltf", "garbage!", 8, {lengthLine(8), "Unknown error loading GLB asset."}},
                // Only the low 32 bits reach the log and the asset loader.
                GlbFailure{"LengthAbove4GiB", "abcde", (size_t(1) << 32) + 5,
                        {lengthLine(5), "Unknown error loading GLB asset."}},
                GlbFailure{"ResourcesFail", kMissingBufferGlb, kMissingBufferGlb.size(),
                        {lengthLine(static_cast<long long>(kMissingBufferGlb.size())),
                                "Unknown error loading glb asset"}}),
        [](const ::testing::TestParamInfo<GlbFailure>& info) { return info.param.name; });

// The document is valid, so the instance count alone causes the refusal.
TEST_F(GlbLoading, MoreInstancesThanEntitiesCanHoldIsRefused) {
    const std::string glb = makeGlb(
            R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"n"}]})");
    // One more than the entity manager can hold is the smallest count tried, and INT32_MAX the
    // largest the parameter can take.
    for (int32_t numInstances : {int32_t(utils::EntityManager::getMaxEntityCount() + 1), INT32_MAX}) {
        SCOPED_TRACE(numInstances);
        StdoutCapture capture;
        EXPECT_EQ(manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), numInstances), 0);
        EXPECT_EQ(capture.stop(), (Lines{lengthLine(static_cast<long long>(glb.size())),
                                          "Unknown error loading GLB asset."}));
        EXPECT_TRUE(access().assetsById().empty());
        // Shows that no instance was made and left behind before the refusal.
        EXPECT_EQ(sceneEntityCount(scene), 0u);
    }
    // The same bytes load as asked with a sensible count.
    StdoutCapture quiet;
    const EntityId asset = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 3);
    quiet.stop();
    EXPECT_EQ(manager->getInstanceCount(asset), 3);
}

// The read gives a null buffer, and loading goes on to the null data case: a length of -1 is
// logged and no error line follows.
TEST_F(GlbLoading, FailedReadIsHandedBackAndReportsMinusOne) {
    StdoutCapture capture;
    const EntityId id = manager->loadGlb("no/such/file.glb", 2);
    EXPECT_EQ(capture.stop(), Lines{lengthLine(-1)});
    EXPECT_EQ(id, 0);
    // A buffer is handed back even when its read failed, so every load is paired with a free. The
    // size is asserted first because frees[0] is read below.
    ASSERT_EQ(files.frees.size(), 1u);
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
    EXPECT_EQ(files.frees[0].data, nullptr);
}

// loadGlb takes no resource folder, so an image named by URI has nothing to supply it. The second
// line is the one for failed resources, which shows that the file itself was accepted.
TEST_F(GlbLoading, ExternalImageOfAGlbFailsTheLoad) {
    const std::string path = modelPath("valid/GlbExternalImage/box-textured-binary-separate.glb");
    VELKARI_REQUIRE_FILE(path);
    StdoutCapture capture;
    const EntityId id = manager->loadGlb(path.c_str(), 1);
    const Lines lines = capture.stop();
    EXPECT_EQ(id, 0);
    // The first line is the length line, and the error follows it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Unknown error loading glb asset");
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
    EXPECT_EQ(sceneEntityCount(scene), 0u);
}

// Serves glTF files and their resources from memory under made-up paths, so a test can leave out a
// resource, cut it short or place it under an unusual path.
class GltfLoading : public SceneFixture {
protected:
    // BoxTextured with its two resources renamed a.bin and tex.png, served below `directory`.
    bool addTexturedBox(const std::string& directory, bool withImage = true, bool shortBuffer = false) {
        const std::string dir = modelPath("valid/BoxTextured/");
        // Tells the caller to skip, since GTEST_SKIP has to run in the test body to end the test.
        if (!fileExists(dir + "BoxTextured.gltf")) return false;
        std::string json = readBytes(dir + "BoxTextured.gltf");
        json = replaceAll(json, "BoxTextured0.bin", "a.bin");
        json = replaceAll(json, "CesiumLogoFlat.png", "tex.png");
        // The glTF file keeps this path whatever directory is; only the two resources move.
        files.addFile("models/box/box.gltf", json);
        std::string bin = readBytes(dir + "BoxTextured0.bin");
        // The read of a.bin still succeeds, but ten bytes are too few for the buffer the model
        // declares, so the failure comes later, in resource loading.
        if (shortBuffer) bin.resize(10);
        files.addFile(directory + "a.bin", bin);
        if (withImage) files.addFile(directory + "tex.png", readBytes(dir + "CesiumLogoFlat.png"));
        return true;
    }

    // Gives the URI of a resource lying directly in the folder. For a path without a slash, rfind
    // gives npos, adding 1 wraps to 0, and the whole text is returned.
    static std::string afterSlash(const std::string& path) {
        return path.substr(path.rfind('/') + 1);
    }
};

TEST_F(GltfLoading, ResourcesComeThroughTheCallbacksUnderTheJoinedPath) {
    if (!addTexturedBox("models/box/")) GTEST_SKIP() << "BoxTextured missing";
    StdoutCapture capture;
    const EntityId assetId = manager->loadGltf("models/box/box.gltf", "models/box");
    const Lines lines = capture.stop();
    ASSERT_NE(assetId, 0);

    const Lines loaded = files.loadedPaths();
    // Three loads are the file, one buffer and one image. The entries are read by index below, so
    // a different count has to end the test here.
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0], "models/box/box.gltf");
    // Compared as a set because the order of the two resources is not fixed by this test; the
    // lines below use whichever order occurred.
    EXPECT_EQ((std::set<std::string>{loaded[1], loaded[2]}),
            (std::set<std::string>{"models/box/a.bin", "models/box/tex.png"}));
    // The log shows the URI as the asset lists it, in load order, then the file.
    EXPECT_EQ(lines, (Lines{"Loading resource URI from relative path " + afterSlash(loaded[1]),
                             "Loading resource URI from relative path " + afterSlash(loaded[2]),
                             "Finished loading glTF from models/box/box.gltf"}));
    // Resources in load order, then the glTF file.
    EXPECT_EQ(files.freedPaths(), (Lines{loaded[1], loaded[2], loaded[0]}));
    EXPECT_TRUE(files.everyBufferHandedBackOnce());

    FilamentAsset* asset = access().assetsById().at(assetId);
    FilamentInstance* instance = asset->getInstance();
    ASSERT_NE(instance, nullptr);
    const EntityId instanceId = utils::Entity::smuggle(instance->getRoot());
    // Unlike a GLB load, a glTF load does not record its instance in this map, though the instance
    // still gets its animation component. This is why the instance's own id cannot be resolved
    // further down.
    EXPECT_TRUE(access().instancesById().empty());
    EXPECT_TRUE(access().animationManager().hasComponent(instance->getRoot()));
    EXPECT_EQ(manager->getInstanceCount(assetId), 1);
    // One element is enough, as the count checked above is 1.
    EntityId listed = 0;
    manager->getInstances(assetId, &listed);
    EXPECT_EQ(listed, instanceId);
    EXPECT_EQ(countInScene(scene, asset->getEntities(), asset->getEntityCount()),
            asset->getEntityCount());

    // Calls that resolve the asset id reach the instance after the instance-miss line.
    capture.start();
    EXPECT_EQ(manager->resolveInstance(assetId), instance);
    // The instance id is in neither map, so both lookups miss and log, and the result is null.
    EXPECT_EQ(manager->resolveInstance(instanceId), nullptr);
    EXPECT_EQ(capture.stop(),
            (Lines{"Failed to find FilamentInstance for entity " + std::to_string(assetId),
                    "Failed to find FilamentInstance for entity " + std::to_string(instanceId),
                    "Failed to find FilamentAsset for entity " + std::to_string(instanceId)}));
}

// The folder and the URI are joined with a slash whether or not the folder ends in one:
// "models/box/" and "a.bin" give "models/box//a.bin". The resources are served under that
// spelling, so any other join would miss them.
TEST_F(GltfLoading, TrailingSeparatorIsDoubled) {
    if (!addTexturedBox("models/box//")) GTEST_SKIP() << "BoxTextured missing";
    StdoutCapture quiet;
    const EntityId assetId = manager->loadGltf("models/box/box.gltf", "models/box/");
    quiet.stopText();
    EXPECT_NE(assetId, 0);
    const Lines loaded = files.loadedPaths();
    // Starts at the second entry, because the first is the glTF file itself, whose path is passed
    // whole and not joined.
    EXPECT_EQ((std::set<std::string>(loaded.begin() + 1, loaded.end())),
            (std::set<std::string>{"models/box//a.bin", "models/box//tex.png"}));
}

TEST_F(GltfLoading, ModelWithLightsAndExternalTextures) {
    const std::string dir = modelPath("valid/SphereLights");
    VELKARI_REQUIRE_FILE(dir + "/sphere_lights.gltf");
    StdoutCapture quiet;
    const EntityId assetId = manager->loadGltf((dir + "/sphere_lights.gltf").c_str(), dir.c_str());
    quiet.stopText();
    ASSERT_NE(assetId, 0);
    EXPECT_EQ(access().assetsById().at(assetId)->getLightEntityCount(), 4u);
    EXPECT_EQ(files.loads.size(), 4u); // the file, one buffer, two images
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
}

// The failed read logs nothing here, whereas loadGlb logs a length of -1 for it. The null buffer
// is handed back all the same.
TEST_F(GltfLoading, FailedReadOfTheFile) {
    StdoutCapture capture;
    EXPECT_EQ(manager->loadGltf("models/none.gltf", "models"), 0);
    EXPECT_TRUE(capture.stop().empty());
    EXPECT_EQ(files.frees.size(), 1u);
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
}

TEST_F(GltfLoading, NullResourcePathIsRefused) {
    // With external resources, and without any: both refused, before anything is parsed.
    files.addFile("models/lamp.gltf", kLitNode);
    // A file on disk that names resources, while the lamp served from memory names none; both are
    // read through the same callbacks.
    const std::string withResources = std::string(VELKARI_SCENE_TEST_DATA_DIR) + "/uri_inside.gltf";
    for (const std::string& path : {withResources, std::string("models/lamp.gltf")}) {
        SCOPED_TRACE(path);
        // Starts the record afresh, so the checks below see this round's single load and its free.
        files.loads.clear();
        files.frees.clear();
        StdoutCapture capture;
        EXPECT_EQ(manager->loadGltf(path.c_str(), nullptr), 0);
        EXPECT_EQ(capture.stop(), Lines{"Unable to load glTF from " + path + ": the resource path is null"});
        // Reading the glTF file comes before the check of the folder, but no resource is read
        // after it.
        EXPECT_EQ(files.loadedPaths(), Lines{path});
        EXPECT_TRUE(files.everyBufferHandedBackOnce());
        EXPECT_TRUE(access().assetsById().empty());
        EXPECT_EQ(sceneEntityCount(scene), 0u);
    }
    // The same file loads with a folder.
    StdoutCapture quiet;
    // Succeeds with the same bytes, so the null folder alone caused the refusal above.
    EXPECT_NE(manager->loadGltf("models/lamp.gltf", "models"), 0);
}

TEST_F(GltfLoading, UnparsableFile) {
    files.addFile("models/bad.gltf", "{ not json");
    StdoutCapture capture;
    EXPECT_EQ(manager->loadGltf("models/bad.gltf", "models"), 0);
    EXPECT_EQ(capture.stop(), Lines{"Unable to parse asset"});
    // The file's buffer has to be handed back on this early exit too, although no asset was made
    // from it.
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
}

// The image is missing while the buffer file is present, so the load can fail after it has already
// taken one resource.
TEST_F(GltfLoading, FailedResourceReadHandsEverythingBack) {
    if (!addTexturedBox("models/box/", /*withImage=*/false)) GTEST_SKIP() << "BoxTextured missing";
    StdoutCapture capture;
    const EntityId id = manager->loadGltf("models/box/box.gltf", "models/box");
    const Lines lines = capture.stop();
    EXPECT_EQ(id, 0);

    const Lines loaded = files.loadedPaths();
    // The count depends on the order of the resources: two loads if the image comes first, three
    // if a.bin is read before it.
    ASSERT_GE(loaded.size(), 2u);
    EXPECT_EQ(loaded.back(), "models/box/tex.png"); // the load stops at the failed read
    Lines expectedLines;
    // Builds the expected log from the loads that took place, which keeps the test independent of
    // that order. It starts at 1 because reading the glTF file logs no resource line.
    for (size_t k = 1; k < loaded.size(); k++) {
        expectedLines.push_back("Loading resource URI from relative path " + afterSlash(loaded[k]));
    }
    EXPECT_EQ(lines, expectedLines);
    EXPECT_EQ(files.freedPaths(), loaded); // the file first, then the resources in load order
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
    EXPECT_TRUE(access().assetsById().empty());
    EXPECT_EQ(access().animationManager().getComponentCount(), 0u);
    EXPECT_EQ(sceneEntityCount(scene), 0u);
    // The resource loader is shared by later loads and finds data by URI, so an entry left here
    // could be taken for another model's a.bin.
    EXPECT_FALSE(access().resourceLoader()->hasResourceData("a.bin"));
}

// Both reads succeed and the failure comes afterwards, when the ten bytes of a.bin are too short.
// The error line is therefore the third, after the two resource lines.
TEST_F(GltfLoading, FailedResourceLoadingHandsEverythingBack) {
    if (!addTexturedBox("models/box/", true, /*shortBuffer=*/true)) GTEST_SKIP() << "BoxTextured missing";
    StdoutCapture capture;
    const EntityId id = manager->loadGltf("models/box/box.gltf", "models/box");
    const Lines lines = capture.stop();
    EXPECT_EQ(id, 0);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Unknown error loading glTF asset");
    const Lines loaded = files.loadedPaths();
    // On failure the glTF file is handed back before its resources, the same order as they were
    // loaded; on success it comes last.
    EXPECT_EQ(files.freedPaths(), loaded);
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
    EXPECT_TRUE(access().assetsById().empty());
    EXPECT_EQ(sceneEntityCount(scene), 0u);
    // Both resources had been handed to the loader by then, so both entries have to be dropped.
    EXPECT_FALSE(access().resourceLoader()->hasResourceData("a.bin"));
    EXPECT_FALSE(access().resourceLoader()->hasResourceData("tex.png"));
}

TEST_F(GltfLoading, HandedBackBytesAreNeverReadAgain) {
    const std::string dir = modelPath("valid/Box/");
    VELKARI_REQUIRE_FILE(dir + "Box.gltf");
    const std::string json = readBytes(dir + "Box.gltf");
    files.addFile("models/box/Box.gltf", json);
    files.addFile("models/box/Box0.bin", readBytes(dir + "Box0.bin"));
    files.scribbleOnFree = true;
    {
        StdoutCapture quiet;
        // The load has to succeed for this test: it is the path on which the loader really used
        // the bytes that are handed back afterwards.
        ASSERT_NE(manager->loadGltf("models/box/Box.gltf", "models/box"), 0);
    }
    // The loader's key is the URI as written in the model, without the folder. That is how a
    // second model in another place could meet the same entry.
    EXPECT_FALSE(access().resourceLoader()->hasResourceData("Box0.bin"));

    // Another model naming the same external buffer must not find the handed-back bytes. Its
    // positions alone would load from any bytes, so only a missing buffer fails it.
    const std::string glb = makeGlb(R"({
      "asset": {"version": "2.0"},
      "scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"mesh": 0}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 24, "type": "VEC3"}],
      "bufferViews": [{"buffer": 0, "byteLength": 288}],
      "buffers": [{"byteLength": 648, "uri": "Box0.bin"}]
    })");
    StdoutCapture capture;
    // The model is consistent in itself: 24 positions of three 4-byte floats fill the 288 bytes of
    // its view, which lies within the declared 648. The load of a GLB reads no external file, so
    // Box0.bin could come only from an entry left in the loader.
    const EntityId second = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 1);
    const Lines lines = capture.stop();
    EXPECT_EQ(second, 0);
    EXPECT_EQ(lines, (Lines{lengthLine(static_cast<long long>(glb.size())),
                             "Unknown error loading glb asset"}));
}

class Instancing : public SceneFixture {};

// Loading releases the asset's source data, so later instances cannot be made. The id given back
// is 0 and the loaded instances stay as they were.
TEST_F(Instancing, CreateInstanceOfALoadedAssetGivesNothing) {
    const std::string glb = makeGlb(kLitNode);
    EntityId assetId;
    {
        StdoutCapture quiet;
        assetId = manager->loadGlbFromBuffer(bytesOf(glb), glb.size(), 2);
    }
    ASSERT_NE(assetId, 0);
    EntityId ids[2] = {};
    manager->getInstances(assetId, ids);

    StdoutCapture capture;
    const EntityId fromAsset = manager->createInstance(assetId);
    // Splits the text as a separate step; the same capture is then started again, so the lines of
    // the calls below are kept apart from these.
    const Lines assetLines = StdoutCapture::splitLines(capture.stopText());
    capture.start();
    // An instance id is not accepted in place of an asset id, and neither is 0. Both stop at the
    // lookup, before any attempt to make an instance.
    const EntityId fromInstance = manager->createInstance(ids[0]);
    const EntityId fromZero = manager->createInstance(0);
    const Lines otherLines = capture.stop();

    EXPECT_EQ(fromAsset, 0);
    EXPECT_TRUE(assetLines.empty()); // the asset loader reports the frozen asset itself
    EXPECT_EQ(fromInstance, 0);
    EXPECT_EQ(fromZero, 0);
    EXPECT_EQ(otherLines, (Lines{"Couldn't find asset under specified entity id.",
                                  "Couldn't find asset under specified entity id."}));
    // The failed calls must not have added a component or a map entry for an instance that was
    // never made.
    EXPECT_EQ(manager->getInstanceCount(assetId), 2);
    EXPECT_EQ(access().instancesById().size(), 2u);
    EXPECT_EQ(access().animationManager().getComponentCount(), 2u);
}

} // namespace
} // namespace velkari::testing

namespace velkari::testing {
namespace {

// Example assets live apart from the model corpus, so they have their own root folder.
std::string examplePath(const std::string& relative) {
    return std::string(VELKARI_EXAMPLE_DIR) + "/" + relative;
}

class SampleModels : public SceneFixture {};

// Removing the first load and loading the same path again shows that no leftover of the first gets
// in the way of the second.
TEST_F(SampleModels, ShapesLoadsAsTwoInstancesRemovesAndLoadsAgain) {
    const std::string path = examplePath("assets/shapes/shapes.glb");
    VELKARI_REQUIRE_FILE(path);
    const EntityId first = quietLoadGlb(path, 2);
    ASSERT_NE(first, 0);
    FilamentAsset* asset = access().assetsById().at(first);
    EXPECT_EQ(countInScene(scene, asset->getLightEntities(), asset->getLightEntityCount()),
            asset->getLightEntityCount());
    // Keeps the comparison above from passing trivially with zero lights on both sides.
    EXPECT_GT(asset->getLightEntityCount(), 0u);
    {
        StdoutCapture capture;
        manager->remove(first);
        // Removal by the asset id logs nothing, so no failed lookup happened on the way.
        EXPECT_TRUE(capture.stop().empty());
    }
    EXPECT_EQ(sceneEntityCount(scene), 0u);

    const EntityId second = quietLoadGlb(path, 2);
    ASSERT_NE(second, 0);
    StdoutCapture capture;
    const int32_t count = manager->getInstanceCount(second);
    // Sized before the call, since getInstances writes into the array and does not grow it.
    std::vector<EntityId> ids(2, 0);
    manager->getInstances(second, ids.data());
    // Covers both getInstanceCount and getInstances: with a valid asset id neither logs a miss.
    EXPECT_TRUE(capture.stop().empty());
    EXPECT_EQ(count, 2);
    for (EntityId id : ids) {
        EXPECT_EQ(access().instancesById().count(id), 1u);
        FilamentInstance* instance = access().instancesById().at(id);
        // Skin 0 of the cylinder: Root and Bone.
        EXPECT_EQ(access().animationManager()
                          .elementAt<0>(access().animationManager().getInstance(instance->getRoot()))
                          .restLocalTransforms.size(),
                2u);
    }
    // The second load read the file again, so two reads and, as checked next, each buffer handed
    // back once.
    EXPECT_EQ(files.loads.size(), 2u);
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
}

// Reads the resources from disk through the callbacks, with the folder given without a trailing
// slash, so the joined paths have a single one.
TEST_F(SampleModels, BoxWithExternalResources) {
    const std::string dir = examplePath("assets/box_external");
    VELKARI_REQUIRE_FILE(dir + "/box.gltf");
    StdoutCapture capture;
    const EntityId assetId = manager->loadGltf((dir + "/box.gltf").c_str(), dir.c_str());
    const Lines lines = capture.stop();
    ASSERT_NE(assetId, 0);
    const Lines loaded = files.loadedPaths();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ((std::set<std::string>{loaded[1], loaded[2]}),
            (std::set<std::string>{dir + "/box.bin", dir + "/box.png"}));
    ASSERT_EQ(lines.size(), 3u);
    // Cutting off the folder and its slash leaves the URI, which is what the log shows.
    EXPECT_EQ(lines[0], "Loading resource URI from relative path " + loaded[1].substr(dir.size() + 1));
    EXPECT_EQ(lines[1], "Loading resource URI from relative path " + loaded[2].substr(dir.size() + 1));
    EXPECT_EQ(lines[2], "Finished loading glTF from " + dir + "/box.gltf");
    // After a successful load the resources are handed back first and the glTF file last.
    EXPECT_EQ(files.freedPaths(), (Lines{loaded[1], loaded[2], loaded[0]}));
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
}

} // namespace
} // namespace velkari::testing
