// Every hostile file of the public corpus through the scene manager's loads: a file that must be
// refused gives 0 with the load's own failure line, none crashes, none leaves anything behind,
// and valid models load normally afterwards.
#include "AnimationComponentManager.h"
#include "SceneManager.h"

#include "support/Corpus.h"
#include "support/SceneFixture.h"
#include "support/SceneQueries.h"

#include <gltfio/FilamentAsset.h>
#include <headless/InspectMaterials.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velkari::testing {
namespace {

using Lines = std::vector<std::string>;

std::vector<CorpusFile> hostileFiles() {
    return corpusFiles([](const velkari::test::ModelFact& fact) {
        return fact.kind == "invalid" || fact.expect == "accept-or-reject";
    });
}

class HostileLoads : public SceneFixture {
protected:
    HostileLoads() { files.percentDecodePaths = true; }

    void SetUp() override {
        SceneFixture::SetUp();
        entitiesBefore = utils::EntityManager::get().getEntityCount();
        instancesBefore = filament::headless::getMaterialInstanceCount(*engine);
        texturesBefore = filament::headless::getTextureCount(*engine);
    }

    // Loads `file` the way its format is loaded; the lines logged go to `lines`.
    EntityId load(const CorpusFile& file, int32_t instances, Lines& lines) {
        StdoutCapture capture;
        EntityId id = 0;
        if (file.gltf) {
            id = manager->loadGltf(file.path.c_str(), directoryOf(file.path).c_str());
        } else {
            const std::string bytes = readBytes(file.path);
            id = manager->loadGlbFromBuffer(reinterpret_cast<const uint8_t*>(bytes.data()),
                    bytes.size(), instances);
        }
        lines = capture.stop();
        return id;
    }

    // A failed load names its failure with the load's own line; a glTF load whose resource
    // read fails logs nothing after the resource lines, one whose URI leaves its folder names
    // that URI and reads nothing but the file.
    ::testing::AssertionResult failedWithItsLine(const CorpusFile& file, const Lines& lines) {
        static const std::set<std::string> glbLines{
                "Unknown error loading GLB asset.", "Unknown error loading glb asset"};
        static const std::set<std::string> gltfLines{
                "Unable to parse asset", "Unknown error loading glTF asset"};
        const std::string last = lines.empty() ? std::string() : lines.back();
        if (file.gltf) {
            const bool readFailed = !files.loads.empty() && files.loads.back().buffer.data == nullptr;
            if (gltfLines.count(last) ||
                    (readFailed && last.rfind("Loading resource URI from relative path ", 0) == 0)) {
                return ::testing::AssertionSuccess();
            }
            if (lines.size() == 1 && !files.loads.empty() && files.loads.back().path == file.path &&
                    last.rfind("Refusing resource URI outside the resource folder: ", 0) == 0) {
                return ::testing::AssertionSuccess();
            }
        } else if (lines.size() == 2 && glbLines.count(last)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "last line \"" << last << "\" of " << lines.size();
    }

    // Nothing of a failed or destroyed load is left in the scene, the maps or the engine.
    void expectNothingLeft(const char* when) {
        EXPECT_EQ(sceneEntityCount(scene), 0u) << when;
        EXPECT_TRUE(access().assetsById().empty()) << when;
        EXPECT_TRUE(access().instancesById().empty()) << when;
        EXPECT_EQ(access().animationManager().getComponentCount(), 0u) << when;
        EXPECT_EQ(utils::EntityManager::get().getEntityCount(), entitiesBefore) << when;
        EXPECT_EQ(filament::headless::getMaterialInstanceCount(*engine), instancesBefore) << when;
        EXPECT_EQ(filament::headless::getTextureCount(*engine), texturesBefore) << when;
        EXPECT_TRUE(files.everyBufferHandedBackOnce()) << when;
    }

    // Loads, checks and destroys one hostile file.
    void loadHostile(const CorpusFile& file, int32_t instances) {
        SCOPED_TRACE(file.relative + " x" + std::to_string(instances));
        Lines lines;
        const EntityId id = load(file, instances, lines);
        if (file.expect == "reject") {
            EXPECT_EQ(id, 0);
        }
        if (id == 0) {
            EXPECT_TRUE(failedWithItsLine(file, lines));
        } else {
            EXPECT_EQ(access().assetsById().count(id), 1u);
            manager->destroyAll();
        }
        expectNothingLeft(id == 0 ? "after the failed load" : "after destroyAll");
    }

    // The sample model still loads whole: its instances, their components, its entities and
    // lights in the scene, its animations.
    void expectSampleModelLoads() {
        const EntityId id = quietLoadGlb(sampleModelPath(), 2);
        ASSERT_NE(id, 0);
        filament::gltfio::FilamentAsset* asset = access().assetsById().at(id);
        EXPECT_EQ(manager->getInstanceCount(id), 2);
        EXPECT_EQ(access().instancesById().size(), 2u);
        EXPECT_EQ(access().animationManager().getComponentCount(), 2u);
        EXPECT_EQ(countInScene(scene, asset->getEntities(), asset->getEntityCount()),
                asset->getEntityCount());
        // The sun of each instance.
        EXPECT_EQ(countInScene(scene, asset->getLightEntities(), asset->getLightEntityCount()), 2u);
        EntityId ids[2] = {};
        manager->getInstances(id, ids);
        EXPECT_EQ(*manager->getAnimationNames(ids[1]),
                (Lines{"CubeSpin", "ConeHop", "MorphWave", "BoneBend"}));
        StdoutCapture quiet;
        EXPECT_NE(manager->findChildEntityByName(ids[1], "Cone"), utils::Entity());
        manager->destroyAll();
    }

    size_t entitiesBefore = 0;
    size_t instancesBefore = 0;
    size_t texturesBefore = 0;
};

class EachHostileFile : public HostileLoads, public ::testing::WithParamInterface<CorpusFile> {};

TEST_P(EachHostileFile, FailsCleanlyAndValidModelsLoadAfterIt) {
    const CorpusFile& file = GetParam();
    VELKARI_REQUIRE_FILE(file.path);
    loadHostile(file, 1);
    if (!file.gltf) {
        loadHostile(file, 3);
    }
    expectSampleModelLoads();
    expectNothingLeft("after the sample model");
}

// gtest needs one case even when the models folder is absent; it skips.
std::vector<CorpusFile> hostileCases() {
    std::vector<CorpusFile> files = hostileFiles();
    if (files.empty()) files.push_back({velkari::test::modelsDir() + "/facts.json", "absent", "reject"});
    return files;
}

INSTANTIATE_TEST_SUITE_P(Corpus, EachHostileFile, ::testing::ValuesIn(hostileCases()),
        [](const ::testing::TestParamInfo<CorpusFile>& info) {
            return testNameOf(info.param.relative);
        });

TEST_F(HostileLoads, AllInARowThenValidModelsFromBothLoads) {
    const std::vector<CorpusFile> hostile = hostileFiles();
    if (hostile.empty()) GTEST_SKIP() << "no models at " << velkari::test::modelsDir();
    for (const CorpusFile& file : hostile) {
        loadHostile(file, 2);
    }
    expectSampleModelLoads();
    // The glTF path too, with resources through the callbacks: no stale entry of a failed load
    // stands in for them.
    const std::string box = std::string(VELKARI_EXAMPLE_DIR) + "/assets/box_external/box.gltf";
    StdoutCapture quiet;
    const EntityId id = manager->loadGltf(box.c_str(), directoryOf(box).c_str());
    quiet.stopText();
    ASSERT_NE(id, 0);
    EXPECT_EQ(sceneEntityCount(scene), access().assetsById().at(id)->getEntityCount());
    manager->destroyAll();
    expectNothingLeft("after the valid models");
}

} // namespace
} // namespace velkari::testing
