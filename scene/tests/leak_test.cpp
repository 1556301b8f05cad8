// Load, play, update, remove and destroy every model that must load: afterwards the engine holds
// no entity, component, material or texture of ours (LeakSanitizer in the ASan build checks the
// memory).
#include "AnimationComponentManager.h"
#include "SceneManager.h"

#include "support/Corpus.h"
#include "support/SceneFixture.h"
#include "support/SceneQueries.h"

#include <filament/LightManager.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <headless/InspectMaterials.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velkari::testing {
namespace {

using filament::gltfio::FilamentAsset;
using filament::gltfio::FilamentInstance;

// One test case: a model and how many instances to load it with. The count applies to GLB files;
// the glTF load takes none.
struct LeakCase {
    CorpusFile file;
    int32_t instances = 1;
};

// gtest finds this by argument lookup, so it has to stay in the namespace of LeakCase. Without it
// a failing parameter would be printed as raw bytes.
void PrintTo(const LeakCase& c, std::ostream* out) { *out << c.file.relative << " x" << c.instances; }

// Expands each GLB into a case with one instance and one with three, and each glTF into a single
// case. One GLB and one glTF thus give three cases.
std::vector<LeakCase> leakCases() {
    // The sample model is listed by hand, so the suite has cases even when the corpus yields none.
    std::vector<CorpusFile> files{{sampleModelPath(), "shapes.glb", "accept", false, false}};
    for (const CorpusFile& file : corpusFiles([](const auto& f) { return f.expect == "accept"; })) {
        files.push_back(file);
    }
    std::vector<LeakCase> cases;
    for (const CorpusFile& file : files) {
        cases.push_back({file, 1});
        if (!file.gltf) cases.push_back({file, 3});
    }
    return cases;
}

// What the engine holds, counted over everything alive in it.
struct EngineCounts {
    size_t entities, renderables, lights, materials, materialInstances, textures;

    // Takes a snapshot meant for comparison with another, as the engine holds objects of its own.
    // The entity count comes from the process-wide entity manager, so entities made elsewhere
    // between two snapshots would count as well.
    static EngineCounts of(filament::Engine& engine) {
        return {utils::EntityManager::get().getEntityCount(),
                engine.getRenderableManager().getComponentCount(),
                engine.getLightManager().getComponentCount(),
                filament::headless::getMaterialCount(engine),
                filament::headless::getMaterialInstanceCount(engine),
                filament::headless::getTextureCount(engine)};
    }
};

// The material provider keeps the materials it made until the scene manager goes, so they count
// only after destruction.
void expectSameCounts(const EngineCounts& after, const EngineCounts& before, const char* when,
        bool materials = true) {
    EXPECT_EQ(after.entities, before.entities) << when;
    EXPECT_EQ(after.renderables, before.renderables) << when;
    EXPECT_EQ(after.lights, before.lights) << when;
    // Skipped while a scene manager is alive, since loading may have added materials that are kept
    // for reuse.
    if (materials) {
        EXPECT_EQ(after.materials, before.materials) << when;
    }
    EXPECT_EQ(after.materialInstances, before.materialInstances) << when;
    EXPECT_EQ(after.textures, before.textures) << when;
}

// Compares engine counts at three stages: before the scene manager exists, just after its
// construction, and after the load is undone. The test makes the manager itself.
class NothingLeft : public SceneFixture, public ::testing::WithParamInterface<LeakCase> {
protected:
    NothingLeft() {
        // A manager made in SetUp would already be part of the first snapshot, and what its
        // destructor fails to release could not be seen.
        createManagerInSetUp = false;
        files.percentDecodePaths = true;
    }

    EntityId load(const LeakCase& c) {
        StdoutCapture quiet;
        return c.file.gltf ? manager->loadGltf(c.file.path.c_str(), directoryOf(c.file.path).c_str())
                           : manager->loadGlb(c.file.path.c_str(), c.instances);
    }

    // Every entity the load made: roots, nodes, lights, cameras, joints.
    static std::set<utils::Entity> entitiesOf(FilamentAsset* asset) {
        // A set, because the lists overlap: joints are nodes too, and skins may share them. Each
        // entity is then checked once.
        std::set<utils::Entity> all{asset->getRoot()};
        auto add = [&all](const utils::Entity* list, size_t count) { all.insert(list, list + count); };
        add(asset->getEntities(), asset->getEntityCount());
        add(asset->getLightEntities(), asset->getLightEntityCount());
        add(asset->getCameraEntities(), asset->getCameraEntityCount());
        FilamentInstance* const* instances = asset->getAssetInstances();
        for (size_t j = 0; j < asset->getAssetInstanceCount(); j++) {
            all.insert(instances[j]->getRoot());
            add(instances[j]->getEntities(), instances[j]->getEntityCount());
            for (size_t s = 0; s < instances[j]->getSkinCount(); s++) {
                add(instances[j]->getJointsAt(s), instances[j]->getJointCountAt(s));
            }
        }
        return all;
    }
};

// Uses a model in many ways before taking it down, so that components added after loading are
// covered as well as those the load made.
TEST_P(NothingLeft, AfterPlayRemoveDestroyAllAndDestruction) {
    const LeakCase& c = GetParam();
    VELKARI_REQUIRE_FILE(c.file.path);
    const EngineCounts before = EngineCounts::of(*engine);
    {
        StdoutCapture quiet;
        manager = std::make_unique<SceneManager>(&files.wrapper, engine, scene, nullptr);
    }
    // The baseline for checks while the manager lives, as it may hold engine objects before any
    // model is loaded.
    const EngineCounts constructed = EngineCounts::of(*engine);

    const EntityId assetId = load(c);
    // Checked right after the load, so file buffers may not wait for the asset's destruction to be
    // handed back.
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
    if (c.file.glbWithExternalFiles) {
        // Nothing gives a GLB's external files to the resource loader: the load fails whole.
        EXPECT_EQ(assetId, 0);
        EXPECT_EQ(sceneEntityCount(scene), 0u);
        expectSameCounts(EngineCounts::of(*engine), constructed, "after the failed load", false);
        // The failed load must also leave nothing that only shows once the manager's materials are
        // gone.
        manager.reset();
        expectSameCounts(EngineCounts::of(*engine), before, "after destruction");
        return;
    }
    ASSERT_NE(assetId, 0);
    FilamentAsset* asset = access().assetsById().at(assetId);
    // Has to be collected now, because destroyAll ends the asset behind the pointer. The entities
    // are plain ids and can still be queried afterwards.
    const std::set<utils::Entity> ours = entitiesOf(asset);
    auto& em = utils::EntityManager::get();
    auto& tm = engine->getTransformManager();
    for (utils::Entity e : ours) {
        // Shows that the ids were live to begin with; otherwise the zero counts at the end would
        // prove nothing.
        ASSERT_TRUE(em.isAlive(e));
    }
    EXPECT_GT(em.getEntityCount(), constructed.entities);

    std::vector<EntityId> ids(static_cast<size_t>(manager->getInstanceCount(assetId)), 0);
    manager->getInstances(assetId, ids.data());
    {
        StdoutCapture quiet;
        // glTF loads record no instance: their asset id reaches the one instance.
        const std::vector<EntityId> targets = c.file.gltf ? std::vector<EntityId>{assetId} : ids;
        for (EntityId id : targets) {
            // Models without animations have no index 0 to play.
            if (!manager->getAnimationNames(id)->empty()) {
                manager->playAnimation(id, 0, true, false, false, 0.0f);
            }
            manager->addCollisionComponent(id, nullptr, true);
            manager->queuePositionUpdate(id, 0.5f, 0.0f, 0.0f, true);
        }
        // Animations are updated on both sides of the transform update, so the queued move is
        // applied between two animation steps.
        manager->updateAnimations();
        manager->updateTransforms();
        manager->updateAnimations();
        if (!c.file.gltf) {
            // With three instances this takes ids[1] and leaves one on either side; with one it
            // takes ids[0]. destroyAll then has to cope with an asset that has already lost an
            // instance.
            manager->remove(ids[ids.size() / 2]);
        }
        manager->destroyAll();
    }
    EXPECT_EQ(sceneEntityCount(scene), 0u);
    EXPECT_TRUE(access().assetsById().empty());
    EXPECT_TRUE(access().instancesById().empty());
    EXPECT_EQ(access().animationManager().getComponentCount(), 0u);
    EXPECT_EQ(access().nameManager()->getComponentCount(), 0u);
    expectSameCounts(EngineCounts::of(*engine), constructed, "after destroyAll", false);

    manager.reset();
    expectSameCounts(EngineCounts::of(*engine), before, "after destruction");
    auto& rm = engine->getRenderableManager();
    auto& lm = engine->getLightManager();
    size_t alive = 0, transforms = 0, renderables = 0, lights = 0;
    // Equal totals could hide one of our entities left behind while something else went away, so
    // each one is asked for. Summing gives one figure per kind instead of a failure per entity.
    for (utils::Entity e : ours) {
        alive += em.isAlive(e) ? 1 : 0;
        transforms += tm.hasComponent(e) ? 1 : 0;
        renderables += rm.hasComponent(e) ? 1 : 0;
        lights += lm.hasComponent(e) ? 1 : 0;
    }
    EXPECT_EQ(alive, 0u);
    EXPECT_EQ(transforms, 0u);
    EXPECT_EQ(renderables, 0u);
    EXPECT_EQ(lights, 0u);
}

INSTANTIATE_TEST_SUITE_P(Models, NothingLeft, ::testing::ValuesIn(leakCases()),
        [](const ::testing::TestParamInfo<LeakCase>& info) {
            // gtest needs unique names, and the count tells apart the two cases of one GLB.
            return testNameOf(info.param.file.relative) + "_x" +
                   std::to_string(info.param.instances);
        });

} // namespace
} // namespace velkari::testing
