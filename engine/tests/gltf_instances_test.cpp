// Instances, lifetimes and the asset queries, on fixtures made here and on sample models.
#include "support/AssetHarness.h"
#include "support/GlbWriter.h"
#include "support/ModelFacts.h"

#include "gltf/assets/FFilamentAsset.h"

#include <filament/Camera.h>
#include <filament/LightManager.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>
#include <utils/Panic.h>
#include <gltfio/Animator.h>
#include <headless/Inspect.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <set>

using namespace filament;
using namespace filament::gltfio;
using velkari::test::AssetHarness;

namespace {

std::string model(const char* file) { return velkari::test::modelsDir() + "/valid/" + file; }

// Reads one small model as a probe for the whole set, so a folder that holds Box but lacks another
// model is not skipped.
bool haveModels() {
    std::vector<uint8_t> probe;
    return velkari::test::readFile(model("Box/Box.glb"), probe);
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test run on.
#define SKIP_WITHOUT_MODELS() \
    if (!haveModels()) GTEST_SKIP() << "no models folder at " << velkari::test::modelsDir()

// Nodes only, no buffers: names, extras and the hierarchy.
const char* kNamedNodes = R"({"asset":{"version":"2.0"},"extras":{"by":"test"},
    "scene":0,"scenes":[{"nodes":[0,3]}],
    "nodes":[{"name":"arm","children":[1,2],"extras":{"side":"left"}},{"name":"armband"},{},
             {"name":"arm","translation":[1,2,3]}]})";

// Scans in entity order and gives the first entity with a renderable component, or the null entity
// when the instance has none.
utils::Entity firstRenderable(const RenderableManager& rm, const FilamentInstance* instance) {
    for (size_t i = 0; i < instance->getEntityCount(); ++i) {
        if (rm.hasComponent(instance->getEntities()[i])) return instance->getEntities()[i];
    }
    return {};
}

// Wraps the JSON in a GLB with an empty second argument, which suits documents that refer to no
// buffer data.
std::vector<uint8_t> glbOf(const char* json) { return velkari::test::makeGlb(json, {}); }

// A set drops repeats and order: a result smaller than `count` reveals a duplicate, and two lists
// can be compared whatever their order.
std::set<uint32_t> idsOf(const utils::Entity* entities, size_t count) {
    std::set<uint32_t> ids;
    for (size_t i = 0; i < count; ++i) ids.insert(entities[i].getId());
    return ids;
}

} // namespace

// Gathers the ids of all three instances in one set while checking each instance against the
// first, then compares that set with the asset's own list. The load comes first because the
// joints, animators and materials looked at below belong to a loaded asset.
TEST(GltfInstances, ThreeInstancesAreDisjointCopiesUnderOneRoot) {
    SKIP_WITHOUT_MODELS();
    AssetHarness h;
    const std::string path = model("CesiumMan/CesiumMan.glb");
    FilamentAsset* asset = h.create(path, 3);
    ASSERT_NE(asset, nullptr);
    ASSERT_TRUE(h.loadResources(asset, path));
    ASSERT_EQ(asset->getAssetInstanceCount(), 3u);
    TransformManager& tm = h.engine->getTransformManager();
    RenderableManager& rm = h.engine->getRenderableManager();

    std::set<uint32_t> all;
    // Instance 0 is the yardstick. Its count also bounds the loop over names, which is why a
    // differing count stops the test before anything is indexed.
    const size_t perInstance = asset->getInstance()->getEntityCount();
    ASSERT_GT(perInstance, 0u);
    for (size_t i = 0; i < 3; ++i) {
        FilamentInstance* instance = asset->getAssetInstances()[i];
        EXPECT_EQ(instance, h.created[i]);
        EXPECT_EQ(instance->getAsset(), asset);
        EXPECT_NE(instance->getRoot(), asset->getRoot());
        EXPECT_EQ(tm.getParent(tm.getInstance(instance->getRoot())), asset->getRoot());
        ASSERT_EQ(instance->getEntityCount(), perInstance);
        const std::set<uint32_t> own = idsOf(instance->getEntities(), perInstance);
        EXPECT_EQ(own.size(), perInstance);
        // An instance's root is not among its entities, so the total further down is exactly three
        // times the count of one instance, with no roots added.
        EXPECT_FALSE(own.count(instance->getRoot().getId()));
        // insert() reports false for an id that is already there. Repeats within one instance were
        // ruled out by the size check above, so a false here means an earlier instance holds the
        // same entity.
        for (uint32_t id : own) EXPECT_TRUE(all.insert(id).second) << "entity shared";
        // Same structure: the k-th entity of every instance has the same name.
        for (size_t k = 0; k < perInstance; ++k) {
            const char* mine = asset->getName(instance->getEntities()[k]);
            const char* first = asset->getName(asset->getInstance()->getEntities()[k]);
            // Unnamed nodes give a null name, so the two must first agree on being null before
            // their text is compared.
            EXPECT_EQ(mine == nullptr, first == nullptr);
            if (mine && first) {
                EXPECT_STREQ(mine, first);
            }
        }
        ASSERT_EQ(instance->getSkinCount(), 1u);
        // Each joint must be one of this instance's own entities; a joint taken from another copy
        // would make the two move together.
        for (size_t j = 0; j < instance->getJointCountAt(0); ++j) {
            EXPECT_TRUE(own.count(instance->getJointsAt(0)[j].getId()));
        }
        // Shared inverse binds, separate joints.
        EXPECT_EQ(instance->getInverseBindMatricesAt(0),
                asset->getInstance()->getInverseBindMatricesAt(0));
        EXPECT_NE(instance->getAnimator(), nullptr);
    }
    EXPECT_EQ(asset->getEntityCount(), 3 * perInstance);
    // With the count above, equal sets prove that the asset lists each entity exactly once: a
    // repeat in the list would leave the set short.
    EXPECT_EQ(idsOf(asset->getEntities(), asset->getEntityCount()), all);
    EXPECT_EQ(asset->getRenderableEntityCount(), 3u);
    // Collects the material instance of each renderable's first primitive by address. Three
    // renderables giving three addresses means that none is shared.
    std::set<const MaterialInstance*> materials;
    for (size_t i = 0; i < asset->getRenderableEntityCount(); ++i) {
        auto ri = rm.getInstance(asset->getRenderableEntities()[i]);
        ASSERT_TRUE(ri.isValid());
        materials.insert(rm.getMaterialInstanceAt(ri, 0));
    }
    EXPECT_EQ(materials.size(), 3u) << "each instance has its own material instances";
}

// Poses one of two instances and compares the bones that reach the renderables. Both animators
// update their bones, so the unposed instance holds real rest-pose matrices to compare with.
TEST(GltfInstances, EachInstanceAnimatesItsOwnSkeleton) {
    SKIP_WITHOUT_MODELS();
    AssetHarness h;
    const std::string path = model("CesiumMan/CesiumMan.glb");
    FilamentAsset* asset = h.create(path, 2);
    ASSERT_NE(asset, nullptr);
    ASSERT_TRUE(h.loadResources(asset, path));
    RenderableManager& rm = h.engine->getRenderableManager();
    FilamentInstance* moving = asset->getAssetInstances()[0];
    FilamentInstance* still = asset->getAssetInstances()[1];
    // The order matters: applyAnimation writes the joints' transforms, here at one second into
    // animation 0, and updateBoneMatrices then turns those transforms into the renderable's bones.
    moving->getAnimator()->applyAnimation(0, 1.0f);
    moving->getAnimator()->updateBoneMatrices();
    still->getAnimator()->updateBoneMatrices();
    auto bonesOf = [&](FilamentInstance* instance) {
        return ::headless::getBones(rm, rm.getInstance(firstRenderable(rm, instance)));
    };
    const auto a = bonesOf(moving), b = bonesOf(still);
    // Both sizes are asserted because the loop below runs to a.size() and indexes b with the same
    // counter.
    ASSERT_EQ(a.size(), 19u);
    ASSERT_EQ(b.size(), 19u);
    bool differs = false;
    for (size_t i = 0; i < a.size(); ++i) differs = differs || a[i] != b[i];
    EXPECT_TRUE(differs) << "animating one instance moved the other";

    // Attaching the skin to another renderable makes the animator write its bones too.
    const utils::Entity other = firstRenderable(rm, still);
    // Until now this renderable had the bones its own animator wrote. After the attach, one update
    // of the moving instance must overwrite them; bone 1 stands for the set.
    moving->attachSkin(0, other);
    moving->getAnimator()->updateBoneMatrices();
    EXPECT_EQ(::headless::getBones(rm, rm.getInstance(other))[1], bonesOf(moving)[1]);
    moving->detachSkin(0, other);
}

// Takes the late path: the asset is loaded while it has no instance, so the instance made
// afterwards must get its primitive and its bounds from data that is already loaded.
TEST(GltfInstances, ZeroInstancesThenOneMadeAfterLoading) {
    SKIP_WITHOUT_MODELS();
    AssetHarness h;
    const std::string path = model("Box/Box.glb");
    FilamentAsset* asset = h.create(path, 0);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->getAssetInstanceCount(), 0u);
    // With no instances getInstance() gives null, so code that creates an asset this way must not
    // use it before createInstance().
    EXPECT_EQ(asset->getInstance(), nullptr);
    EXPECT_EQ(asset->getEntityCount(), 0u);
    ASSERT_TRUE(h.loadResources(asset, path));

    FilamentInstance* instance = h.loader->createInstance(asset);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(asset->getInstance(), instance);
    ASSERT_EQ(asset->getRenderableEntityCount(), 1u);
    RenderableManager& rm = h.engine->getRenderableManager();
    EXPECT_EQ(rm.getPrimitiveCount(rm.getInstance(asset->getRenderableEntities()[0])), 1u);
    // Works here because the source data is still held; the next test shows the same call failing
    // once it has been released.
    instance->recomputeBoundingBoxes();
    EXPECT_FLOAT_EQ(instance->getBoundingBox().max.x, 0.5f);
}

// Walks an asset through load, refused second load and release, then checks that whatever depends
// on the source data fails in a defined way while the existing instance stays.
TEST(GltfInstances, ReleasedSourceDataFreezesTheAsset) {
    SKIP_WITHOUT_MODELS();
    AssetHarness h;
    const std::string path = model("BoxTextured/BoxTextured.gltf");
    FilamentAsset* asset = h.create(path);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->getResourceUriCount(), 2u);   // the .bin and the .png
    ASSERT_TRUE(h.loadResources(asset, path));
    EXPECT_FALSE(h.loadResources(asset, path)) << "a second load is refused";
    // Released after the load, which still needs the source. From here the source queries answer
    // with zero or null.
    asset->releaseSourceData();
    EXPECT_EQ(asset->getResourceUriCount(), 0u);
    EXPECT_EQ(asset->getResourceUris(), nullptr);
    EXPECT_EQ(asset->getSourceAsset(), nullptr);

    testing::internal::CaptureStderr();
    EXPECT_EQ(h.loader->createInstance(asset), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
            "Source data has been released; asset is frozen.\n"), std::string::npos);
    // The refused creation must leave no half-made instance in the list: the count is still the
    // one from create().
    EXPECT_EQ(asset->getAssetInstanceCount(), 1u);

    testing::internal::CaptureStderr();
    // The boxes are recomputed from the source's vertex data, so this is a broken precondition and
    // panics, unlike createInstance() above, which returns null.
    EXPECT_THROW(asset->getInstance()->recomputeBoundingBoxes(), utils::PreconditionPanic);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
            "Do not call releaseSourceData before recomputeBoundingBoxes"), std::string::npos);
}

TEST(GltfInstances, TheDefaultSceneIsInstantiated) {
    SKIP_WITHOUT_MODELS();
    AssetHarness h;
    const std::string path = model("MultipleScenes/MultipleScenes.gltf");
    FilamentAsset* asset = h.create(path);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->getSceneCount(), 2u);
    // Scene indices run from 0 to 1 here, so 2 is the first one out of range and gives null.
    EXPECT_EQ(asset->getSceneName(2), nullptr);
    // Scene 1 is the default: it holds one of the file's two nodes.
    ASSERT_EQ(asset->getEntityCount(), 1u);
    const NodeManager& nodes = h.loader->getNodeManager();
    // Membership is a bit set indexed by scene: the entity must have bit 1 set and bit 0 clear.
    EXPECT_TRUE(nodes.getSceneMembership(asset->getEntities()[0]).test(1));
    EXPECT_FALSE(nodes.getSceneMembership(asset->getEntities()[0]).test(0));
}

TEST(GltfInstances, AssetWithoutScenesInstantiatesItsRootNodesOnly) {
    SKIP_WITHOUT_MODELS();
    AssetHarness h;
    const std::string path = model("LightsValidatorSample/valid.gltf");
    FilamentAsset* asset = h.create(path);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->getEntityCount(), 1u);
    EXPECT_EQ(asset->getLightEntityCount(), 1u);
    // The whole captured text is compared, not searched, so any additional message during the
    // refused call fails the test too.
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.loader->createInstance(asset), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "There is no scene in the asset.\n");
}

// Notes every entity of the asset, destroys two of them behind its back, then destroys the asset
// and checks that none is alive or keeps a component. The two destroyed early are in the list as
// well, so their components must also be gone.
TEST(GltfInstances, DestroyAssetRemovesEverythingEvenAfterOthersDestroyedSome) {
    SKIP_WITHOUT_MODELS();
    AssetHarness h;
    const std::string path = model("CesiumMan/CesiumMan.glb");
    FilamentAsset* asset = h.create(path, 2);
    ASSERT_NE(asset, nullptr);
    ASSERT_TRUE(h.loadResources(asset, path));
    // A copy, because the asset's own array goes away with the asset and the ids are needed after
    // that.
    std::vector<utils::Entity> entities(asset->getEntities(),
            asset->getEntities() + asset->getEntityCount());
    // The entity list leaves out the roots, so the asset root and each instance root are added by
    // hand.
    entities.push_back(asset->getRoot());
    for (size_t i = 0; i < asset->getAssetInstanceCount(); ++i) {
        entities.push_back(asset->getAssetInstances()[i]->getRoot());
    }
    // The scene manager destroys an instance root itself before the asset goes.
    utils::EntityManager& em = utils::EntityManager::get();
    em.destroy(asset->getAssetInstances()[1]->getRoot());
    em.destroy(asset->getEntities()[0]);

    h.destroy(asset);
    TransformManager& tm = h.engine->getTransformManager();
    RenderableManager& rm = h.engine->getRenderableManager();
    for (utils::Entity e : entities) {
        EXPECT_FALSE(em.isAlive(e));
        EXPECT_FALSE(tm.hasComponent(e));
        EXPECT_FALSE(rm.hasComponent(e));
        EXPECT_FALSE(h.names->hasComponent(e));
    }
}

// Drains the entity pool until three are left and loads a file that needs six: the asset root, the
// instance root and four nodes. The load must fail part way and hand back exactly what it took.
TEST(GltfInstances, RunningOutOfEntitiesFailsCleanly) {
    AssetHarness h;
    // The entity manager is one object for the whole process, so everything taken here must be
    // returned at the end or later tests would run short.
    utils::EntityManager& em = utils::EntityManager::get();
    std::vector<utils::Entity> hog;
    for (utils::Entity e = em.create(); !e.isNull(); e = em.create()) hog.push_back(e);
    ASSERT_GE(hog.size(), 3u);
    // Room for the asset root, the instance root and one of the four nodes.
    em.destroy(3, hog.data() + hog.size() - 3);
    // Drops the three handles just freed; otherwise the final bulk destroy would destroy them a
    // second time.
    hog.resize(hog.size() - 3);
    const std::vector<uint8_t> glb = glbOf(kNamedNodes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.loader->createAsset(glb.data(), uint32_t(glb.size())), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no entity is left"), std::string::npos);
    // Everything the failed load took was given back.
    utils::Entity again[4];
    em.create(4, again);
    // Three entities must be available again and a fourth must not. A null third would mean that
    // the failed load leaked; a valid fourth, that it freed more than it took.
    EXPECT_FALSE(again[0].isNull());
    EXPECT_FALSE(again[2].isNull());
    EXPECT_TRUE(again[3].isNull());
    em.destroy(4, again);
    em.destroy(hog.size(), hog.data());
}

// The asset is deliberately not loaded and has no skins. Two calls must panic, while the others
// take the quiet way: null results and an ignored attach.
TEST(GltfInstances, PreconditionsOfInstanceCalls) {
    AssetHarness h;
    const std::vector<uint8_t> glb = glbOf(kNamedNodes);
    FilamentAsset* asset = h.loader->createAsset(glb.data(), uint32_t(glb.size()));
    ASSERT_NE(asset, nullptr);
    FilamentInstance* instance = asset->getInstance();
    // One capture spans both throwing calls, so both messages are looked up in the same string.
    testing::internal::CaptureStderr();
    EXPECT_THROW(instance->recomputeBoundingBoxes(), utils::PreconditionPanic);
    EXPECT_THROW(instance->getInverseBindMatricesAt(0), utils::PreconditionPanic);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Do not call recomputeBoundingBoxes before loadResources or asyncBeginLoad"),
            std::string::npos);
    EXPECT_NE(err.find("skinIndex must be less than the number of skins in this instance."),
            std::string::npos);
    // There is no animator yet because no resources have been loaded; code that animates has to
    // load first.
    EXPECT_EQ(instance->getAnimator(), nullptr);
    EXPECT_EQ(instance->getSkinNameAt(0), nullptr);
    instance->attachSkin(3, instance->getEntities()[0]);   // bad index: ignored
    h.loader->destroyAsset(asset);
}

// Checks the queries against kNamedNodes, whose names are chosen to tell them apart: "arm" occurs
// twice, "armband" shares its prefix and one node has no name.
TEST(GltfInstances, NamesExtrasAndHierarchy) {
    AssetHarness h;
    const std::vector<uint8_t> glb = glbOf(kNamedNodes);
    FilamentAsset* asset = h.loader->createAsset(glb.data(), uint32_t(glb.size()));
    ASSERT_NE(asset, nullptr);
    ASSERT_EQ(asset->getEntityCount(), 4u);
    const utils::Entity* e = asset->getEntities();
    // Depth first in file order: arm, armband, (unnamed), arm.
    EXPECT_STREQ(asset->getName(e[0]), "arm");
    EXPECT_STREQ(asset->getName(e[1]), "armband");
    EXPECT_EQ(asset->getName(e[2]), nullptr);
    EXPECT_STREQ(asset->getName(e[3]), "arm");
    // Of several nodes with the same name the first in entity order is returned. Matching is
    // case-sensitive, so "Arm" finds nothing and gives the null entity.
    EXPECT_EQ(asset->getFirstEntityByName("arm"), e[0]);
    EXPECT_TRUE(asset->getFirstEntityByName("Arm").isNull());

    // With a null output the exact-name query counts all matches and disregards the limit: limit 0
    // still gives 2. With an output array the limit holds, so limit 1 writes one entity and
    // returns 1.
    EXPECT_EQ(asset->getEntitiesByName("arm", nullptr, 0), 2u);
    utils::Entity found[4];
    EXPECT_EQ(asset->getEntitiesByName("arm", found, 1), 1u);
    EXPECT_EQ(found[0], e[0]);
    // The prefix query differs: its limit also caps a pure count. Three names start with "arm", so
    // limit 10 gives 3, limit 2 gives 2 and limit 0 gives 0. A caller sizing an array this way
    // must pass a large enough limit.
    EXPECT_EQ(asset->getEntitiesByPrefix("arm", nullptr, 10), 3u);
    EXPECT_EQ(asset->getEntitiesByPrefix("arm", nullptr, 2), 2u);
    EXPECT_EQ(asset->getEntitiesByPrefix("arm", found, 0), 0u);

    // Extras come back as JSON text: without an argument those of the document's top level, with
    // an entity those of its node, and null where the node has none.
    EXPECT_STREQ(asset->getExtras(), R"({"by":"test"})");
    EXPECT_STREQ(asset->getExtras(e[0]), R"({"side":"left"})");
    EXPECT_EQ(asset->getExtras(e[1]), nullptr);

    TransformManager& tm = h.engine->getTransformManager();
    const utils::Entity root = asset->getInstance()->getRoot();
    // The scene's root nodes hang under the instance root, not directly under the asset root;
    // child nodes hang under their parent node's entity.
    EXPECT_EQ(tm.getParent(tm.getInstance(e[0])), root);
    EXPECT_EQ(tm.getParent(tm.getInstance(e[1])), e[0]);
    EXPECT_EQ(tm.getParent(tm.getInstance(e[2])), e[0]);
    EXPECT_EQ(tm.getParent(tm.getInstance(e[3])), root);
    // Matrices are column-major, so column 3 holds the translation.
    EXPECT_EQ(tm.getTransform(tm.getInstance(e[3]))[3].xyz, (math::float3{ 1, 2, 3 }));
    h.loader->destroyAsset(asset);
}

// Makes a loader of its own, since the fallback name is part of the loader's configuration. The
// same unnamed node gives a null name in the test above.
TEST(GltfInstances, DefaultNodeNameNamesUnnamedNodes) {
    AssetHarness h;
    char fallback[] = "node";
    AssetLoader* loader = AssetLoader::create({ h.engine, h.materials, h.names, nullptr, fallback });
    const std::vector<uint8_t> glb = glbOf(kNamedNodes);
    FilamentAsset* asset = loader->createAsset(glb.data(), uint32_t(glb.size()));
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->getName(asset->getEntities()[2]), "node");
    // The asset goes back to the loader that made it, before that loader is destroyed.
    // AssetLoader::destroy takes the pointer's address and sets it to null.
    loader->destroyAsset(asset);
    AssetLoader::destroy(&loader);
    EXPECT_EQ(loader, nullptr);
}

TEST(GltfInstances, TenMegabytesOfVerticesLoadQuickly) {
    AssetHarness h;
    const uint32_t vertices = 900000;   // 10.8 MB of positions, as much again of morph deltas
    const std::vector<uint8_t> glb = velkari::test::makePointCloudGlb(vertices);
    // The clock starts after the file has been built and stops before the queries and the box, so
    // it measures parsing and resource loading alone.
    const auto start = std::chrono::steady_clock::now();
    FilamentAsset* asset = h.loader->createAsset(glb.data(), uint32_t(glb.size()));
    ASSERT_NE(asset, nullptr);
    ASSERT_TRUE(h.resources->loadResources(asset));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const double limit = 10.0;   // instrumented builds run several times slower
#else
    const double limit = 1.0;
#endif
    EXPECT_LT(seconds, limit);
    const utils::Entity cloud = asset->getFirstEntityByName("cloud");
    EXPECT_EQ(asset->getMorphTargetCountAt(cloud), 1u);
    EXPECT_STREQ(asset->getMorphTargetNameAt(cloud, 0), "lift");
    asset->getInstance()->recomputeBoundingBoxes();
    const Aabb box = asset->getInstance()->getBoundingBox();
    // The box must cover the cloud both at rest and fully morphed: the bottom stays at the rest
    // pose's 0 while the top is the lifted 3.
    EXPECT_FLOAT_EQ(box.min.y, 0.0f);
    EXPECT_FLOAT_EQ(box.max.y, 3.0f) << "the morph target lifts the cloud by 2";
    EXPECT_FLOAT_EQ(box.max.z, 0.5f);
    h.loader->destroyAsset(asset);
}

// Compares the box in the rest pose and after a joint has moved, on a model small enough to work
// the numbers out by hand.
TEST(GltfInstances, SkinnedBoxFollowsTheJoints) {
    SKIP_WITHOUT_MODELS();
    AssetHarness h;
    const std::string path = model("SimpleSkin/SimpleSkin.gltf");
    FilamentAsset* asset = h.create(path);
    ASSERT_NE(asset, nullptr);
    ASSERT_TRUE(h.loadResources(asset, path));
    FilamentInstance* instance = asset->getInstance();
    // Joint world (0, 1, 0) times the inverse binds' (-0.5, -1, 0): the rest pose is shifted.
    instance->recomputeBoundingBoxes();
    Aabb box = instance->getBoundingBox();
    EXPECT_FLOAT_EQ(box.min.x, -0.5f);
    EXPECT_FLOAT_EQ(box.max.x, 0.5f);
    EXPECT_FLOAT_EQ(box.max.y, 2.0f);
    // Moving the root joint moves every vertex it and its child deform.
    TransformManager& tm = h.engine->getTransformManager();
    const utils::Entity joint = instance->getJointsAt(0)[0];
    // Replaces the joint's local transform and keeps its y at 1, so the box shifts in x alone:
    // from -0.5 to 0.5 at one end and from 0.5 to 1.5 at the other.
    tm.setTransform(tm.getInstance(joint), math::mat4f::translation(math::float3{ 1, 1, 0 }));
    instance->recomputeBoundingBoxes();
    // `box` is a copy of the earlier result, so it has to be read again after the recompute.
    box = instance->getBoundingBox();
    EXPECT_FLOAT_EQ(box.min.x, 0.5f);
    EXPECT_FLOAT_EQ(box.max.x, 1.5f);
    // The renderable's own box is in its node's frame.
    RenderableManager& rm = h.engine->getRenderableManager();
    const Box& local = rm.getAxisAlignedBoundingBox(rm.getInstance(asset->getRenderableEntities()[0]));
    // The recompute must update the box stored with the renderable as well as the instance's box;
    // it shows the same shift.
    EXPECT_FLOAT_EQ(local.getMin().x, 0.5f);
}

namespace {

// A skinned primitive's box the plain way: every index in order, each vertex skinned afresh.
Aabb everyIndexSkinned(const LoadedPrimitive& prim, const std::vector<math::mat4f>& skinning) {
    // A default Aabb is empty, with min at the largest float and max at the lowest, so the first
    // vertex needs no special case and an empty primitive changes nothing when boxes are merged.
    Aabb box;
    for (size_t i = 0; i < prim.indexCount; ++i) {
        const uint32_t v = prim.indices[i];
        // Indices past the vertex count are skipped before any per-vertex array is read.
        if (v >= prim.vertexCount) continue;
        // w is 1 so that the translation part of each skinning matrix takes effect.
        const math::float4 p{ prim.positions[v], 1.0f };
        math::float3 q{ 0.0f };
        float total = 0.0f;
        for (int k = 0; k < 4; ++k) {
            const float w = prim.weights[v][k];
            const uint16_t j = prim.joints[v][k];
            // A zero weight or a joint beyond the matrices adds nothing, neither to the position
            // nor to `total`.
            if (w == 0.0f || j >= skinning.size()) continue;
            // The weighted sum is left undivided: weights 0.5 and 0.25 give 0.75 of a position.
            // `total` serves to tell whether any joint counted at all.
            q += w * (skinning[j] * p).xyz;
            total += w;
        }
        // A vertex that no joint influences stays at its unskinned position; otherwise it would
        // pull the box to the origin.
        if (total == 0.0f) q = p.xyz;
        // NaN and infinite results are left out, since one of them could spoil the whole box.
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) continue;
        box.min = min(box.min, q);
        box.max = max(box.max, q);
    }
    return box;
}

} // namespace

// Holds the boxes from recomputeBoundingBoxes() against a slow reference calculation. The
// comparison is exact, with no tolerance, so both sides must multiply and add in the same order;
// regrouping the matrix products or the weighted sum here could change the last bits and fail the
// test.
TEST(GltfInstances, SkinnedBoxIsExactlyTheBoxOfEveryIndexedVertex) {
    SKIP_WITHOUT_MODELS();
    AssetHarness h;
    const std::string path = model("CesiumMan/CesiumMan.glb");
    FilamentAsset* asset = h.create(path);
    ASSERT_NE(asset, nullptr);
    ASSERT_TRUE(h.loadResources(asset, path));
    FilamentInstance* instance = asset->getInstance();
    // The reference needs the stored primitives and node tables, which the public interface does
    // not offer.
    const FFilamentAsset& stored = *downcast(asset);
    TransformManager& tm = h.engine->getTransformManager();
    RenderableManager& rm = h.engine->getRenderableManager();
    // Reads the transform at the time of the call, so the second pass sees the changed pose.
    auto world = [&](utils::Entity e) { return tm.getWorldTransform(tm.getInstance(e)); };

    // The rest pose, then one with a joint turned and moved.
    for (int pose = 0; pose < 2; ++pose) {
        if (pose == 1) {
            const utils::Entity joint = instance->getJointsAt(0)[3];
            // The change is multiplied on the right, so it acts in the joint's own frame and the
            // joint's existing transform still applies on top of it.
            tm.setTransform(tm.getInstance(joint), tm.getTransform(tm.getInstance(joint)) *
                    math::mat4f::translation(math::float3{ 0.1f, -0.2f, 0.3f }) *
                    math::mat4f::rotation(0.7f, math::float3{ 0, 1, 1 }));
        }
        instance->recomputeBoundingBoxes();
        size_t skinnedRenderables = 0;
        for (size_t r = 0; r < asset->getRenderableEntityCount(); ++r) {
            const utils::Entity e = asset->getRenderableEntities()[r];
            const FFilamentAsset::NodeRef* ref = stored.nodeOf(e);
            ASSERT_NE(ref, nullptr);
            const int32_t skin = stored.mNodeSkin[ref->node];
            if (skin == doc::kNone) continue;
            std::vector<math::mat4f> skinning;
            // Undoes the node's own world transform. The products below take a vertex through its
            // inverse bind matrix and the joint's world transform back into the node's frame,
            // which is the frame of the renderable's box.
            const math::mat4f nodeFromWorld = inverse(world(e));
            for (size_t j = 0; j < instance->getJointCountAt(skin); ++j) {
                skinning.push_back(nodeFromWorld * world(instance->getJointsAt(skin)[j]) *
                        instance->getInverseBindMatricesAt(skin)[j]);
            }
            Aabb expected;
            for (const LoadedPrimitive& prim : stored.mMeshes[stored.mNodeMesh[ref->node]].primitives) {
                // The reference neither applies morph deltas nor handles primitives without
                // indices, so a model with either must stop the test instead of giving a wrong
                // expectation.
                ASSERT_TRUE(prim.morphDeltas.empty());
                ASSERT_GT(prim.indexCount, 0u);
                const Aabb box = everyIndexSkinned(prim, skinning);
                expected.min = min(expected.min, box.min);
                expected.max = max(expected.max, box.max);
            }
            // Converted to centre and half extent before comparing: turning the stored box back
            // into min and max would add rounding of its own and break the exact match.
            const Box want = Box().set(expected.min, expected.max);
            const Box& got = rm.getAxisAlignedBoundingBox(rm.getInstance(e));
            EXPECT_EQ(got.center, want.center) << "pose " << pose;
            EXPECT_EQ(got.halfExtent, want.halfExtent) << "pose " << pose;
            ++skinnedRenderables;
        }
        // Unskinned renderables are skipped above; this count ensures that the comparison ran at
        // all.
        EXPECT_EQ(skinnedRenderables, 1u);
    }
}

TEST(GltfInstances, CamerasAndLightsOnTheirNodes) {
    // A usable perspective camera, a degenerate orthographic one (zero magnification), a spot.
    const char* json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1,2]}],
        "extensionsUsed":["KHR_lights_punctual"],
        "extensions":{"KHR_lights_punctual":{"lights":[{"type":"spot","intensity":5,
            "spot":{"innerConeAngle":0.1,"outerConeAngle":0.5}}]}},
        "cameras":[{"type":"perspective","perspective":{"yfov":1.0,"aspectRatio":2.0,"znear":0.1}},
                   {"type":"orthographic","orthographic":{"xmag":0,"ymag":0,"znear":1,"zfar":1}}],
        "nodes":[{"camera":0},{"camera":1},{"extensions":{"KHR_lights_punctual":{"light":0}}}]})";
    AssetHarness h;
    const std::vector<uint8_t> glb = glbOf(json);
    FilamentAsset* asset = h.loader->createAsset(glb.data(), uint32_t(glb.size()));
    ASSERT_NE(asset, nullptr);
    ASSERT_EQ(asset->getCameraEntityCount(), 2u);
    Camera* perspective = h.engine->getCameraComponent(asset->getCameraEntities()[0]);
    ASSERT_NE(perspective, nullptr);
    // The file gives yfov in radians: 1.0 is 57.29578 degrees.
    EXPECT_NEAR(perspective->getFieldOfViewInDegrees(Camera::Fov::VERTICAL), 57.29578, 1e-3);
    // x is scaled by the inverse of the aspect ratio: 1 / 2.0 = 0.5.
    EXPECT_DOUBLE_EQ(perspective->getScaling().x, 0.5) << "the aspect ratio goes into scaling";
    // The degenerate camera must still get its component, so that the node stays listed as a
    // camera entity.
    EXPECT_NE(h.engine->getCameraComponent(asset->getCameraEntities()[1]), nullptr);
    ASSERT_EQ(asset->getLightEntityCount(), 1u);
    LightManager& lm = h.engine->getLightManager();
    auto li = lm.getInstance(asset->getLightEntities()[0]);
    ASSERT_TRUE(li.isValid());
    EXPECT_TRUE(lm.isSpotLight(li));
    // The ids are copied out now because the asset's lists cannot be read after destroyAsset(),
    // while the checks below still need them.
    const utils::Entity light = asset->getLightEntities()[0];
    const utils::Entity camera = asset->getCameraEntities()[0];
    EXPECT_EQ(light, asset->getEntities()[2]);
    h.loader->destroyAsset(asset);
    EXPECT_FALSE(lm.getInstance(light).isValid());
    EXPECT_EQ(h.engine->getCameraComponent(camera), nullptr);
}

// The asset itself is created, since the JSON is complete, but its external buffer is absent. The
// load must report failure, and queries and destruction must still work on the unloaded asset.
TEST(GltfInstances, MissingResourceFailsAndLeavesTheAssetDestroyable) {
    SKIP_WITHOUT_MODELS();
    AssetHarness h;
    FilamentAsset* asset = h.create(model("Box/Box.gltf"));
    ASSERT_NE(asset, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(h.resources->loadResources(asset));   // Box0.bin was never handed over
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(asset->getMorphTargetCountAt(asset->getEntities()[0]), 0u);
    h.destroy(asset);
}

TEST(GltfInstances, ResourceDataIsKeptUntilEvicted) {
    AssetHarness h;
    // Static because the release callback is a plain function pointer and its lambda can capture
    // nothing. The separate reset matters when the test runs repeatedly in one process, as the
    // initializer runs once.
    static int released = 0;
    released = 0;
    // The descriptor refers to these bytes and does not copy them, so they have to outlive the
    // loader's hold on them.
    static const uint8_t bytes[4] = { 1, 2, 3, 4 };
    h.resources->addResourceData("a.bin", backend::BufferDescriptor(bytes, sizeof(bytes),
            [](void*, size_t, void*) { ++released; }));
    EXPECT_TRUE(h.resources->hasResourceData("a.bin"));
    EXPECT_FALSE(h.resources->hasResourceData("b.bin"));
    EXPECT_EQ(released, 0);
    h.resources->evictResourceData();
    EXPECT_FALSE(h.resources->hasResourceData("a.bin"));
    // Exactly one call: the buffer is released by the eviction, not earlier when it was added, and
    // not twice.
    EXPECT_EQ(released, 1);
    h.resources->asyncCancelLoad();   // nothing running: harmless
}
