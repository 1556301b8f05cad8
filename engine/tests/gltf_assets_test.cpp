// Asset loading against the public sample models and their facts.
#include "support/AssetHarness.h"
#include "support/ModelFacts.h"

#include <gltfio/Animator.h>

#include <filament/Box.h>
#include <filament/Camera.h>
#include <filament/LightManager.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <utils/EntityManager.h>
#include <utils/Panic.h>

#include <headless/Inspect.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace filament;
using namespace filament::gltfio;
using velkari::test::AssetHarness;
using velkari::test::ModelFact;

namespace {

// An empty list of facts counts as the models being absent, which lets callers skip instead of
// fail.
std::vector<ModelFact> factsOr(bool& present) {
    std::vector<ModelFact> facts = velkari::test::loadFacts();
    present = !facts.empty();
    return facts;
}

// This has to be a macro: GTEST_SKIP returns from the enclosing function, so from a helper it
// would end only the helper. It also leaves `facts` declared for the test that uses it, and so
// belongs at the top level of a test body.
#define SKIP_WITHOUT_MODELS()                                                  \
    bool present_ = false;                                                     \
    const std::vector<ModelFact> facts = factsOr(present_);                    \
    if (!present_) GTEST_SKIP() << "no models folder at " << velkari::test::modelsDir()

std::string pathOf(const ModelFact& f) { return velkari::test::modelsDir() + "/" + f.file; }

// Boxes agree when every bound is within a small fraction of the box's size.
void expectBoxNear(const Aabb& box, const velkari::test::Box3& want) {
    // The longest side sets one tolerance for the three axes, so a flat box is not held to a
    // tighter limit along its thin side. Sides of 2, 10 and 4 allow 0.01; a box smaller than one
    // unit still gets 0.001.
    double size = 0.0;
    for (int i = 0; i < 3; ++i) size = std::max(size, want.max[i] - want.min[i]);
    const double tolerance = 1e-3 * std::max(size, 1.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(box.min[i], want.min[i], tolerance) << "min[" << i << "]";
        EXPECT_NEAR(box.max[i], want.max[i], tolerance) << "max[" << i << "]";
    }
}

// A one-sided check: the box may be larger than the wanted one, but may fall short of it by no
// more than a small slack, worked out for each axis.
void expectBoxContains(const Aabb& box, const velkari::test::Box3& want) {
    for (int i = 0; i < 3; ++i) {
        const double slack = 1e-4 * std::max(1.0, want.max[i] - want.min[i]);
        EXPECT_LE(box.min[i], want.min[i] + slack) << "min[" << i << "]";
        EXPECT_GE(box.max[i], want.max[i] - slack) << "max[" << i << "]";
    }
}

// Reduces the engine's light types to the three names used in the facts. Both sun and directional
// lights become "directional", and whatever is not listed becomes "spot".
const char* lightTypeName(LightManager::Type type) {
    switch (type) {
        case LightManager::Type::DIRECTIONAL:
        case LightManager::Type::SUN: return "directional";
        case LightManager::Type::POINT: return "point";
        default: return "spot";
    }
}

// Checks one accepted model's structure against its facts.
void checkFacts(AssetHarness& h, FilamentAsset* asset, const ModelFact& f) {
    FilamentInstance* instance = asset->getInstance();
    // The ASSERT macros return from this function alone, so a fatal failure skips the remaining
    // checks of this model while the caller carries on.
    ASSERT_NE(instance, nullptr);
    RenderableManager& rm = h.engine->getRenderableManager();
    TransformManager& tm = h.engine->getTransformManager();

    // Every node entity of a one-instance asset belongs to the instance, under its root.
    EXPECT_EQ(asset->getEntityCount(), instance->getEntityCount());
    // The clamp keeps a negative count from wrapping around to a huge size_t, which would let the
    // comparison pass for any asset.
    EXPECT_LE(asset->getEntityCount(), size_t(std::max<int64_t>(f.nodes, 0)));
    // With several scenes, just the upper bound above is checked; the exact count is expected only
    // for a file with at most one scene.
    if (f.scenes <= 1 && f.nodes >= 0) {
        EXPECT_EQ(asset->getEntityCount(), size_t(f.nodes));
    }
    // The hierarchy has two levels of root: the instance's root hangs under the asset's root.
    EXPECT_EQ(tm.getParent(tm.getInstance(instance->getRoot())), asset->getRoot());

    if (f.scenes <= 1 && f.meshNodes >= 0) {
        EXPECT_EQ(asset->getRenderableEntityCount(), size_t(f.meshNodes));
        size_t primitives = 0;
        for (size_t i = 0; i < asset->getRenderableEntityCount(); ++i) {
            auto ri = rm.getInstance(asset->getRenderableEntities()[i]);
            ASSERT_TRUE(ri.isValid());
            primitives += rm.getPrimitiveCount(ri);
            for (size_t p = 0; p < rm.getPrimitiveCount(ri); ++p) {
                EXPECT_NE(rm.getMaterialInstanceAt(ri, p), nullptr);
            }
        }
        // The sum above counts a mesh once per renderable. One mesh with 2 primitives used by 3
        // nodes gives 6, so the totals are compared only if no mesh is shared and there are as
        // many mesh nodes as meshes.
        if (f.meshesShared == 0 && f.meshNodes == f.meshes) {
            EXPECT_EQ(primitives, size_t(f.primitives));
        }
    }

    // Morph targets: each mesh's count and names are found on some renderable.
    for (const ModelFact::Morph& morph : f.morphs) {
        bool found = false;
        for (size_t i = 0; i < asset->getEntityCount() && !found; ++i) {
            const utils::Entity e = asset->getEntities()[i];
            if (asset->getMorphTargetCountAt(e) != size_t(morph.targets)) continue;
            bool namesMatch = true;
            for (size_t k = 0; k < morph.names.size(); ++k) {
                const char* name = asset->getMorphTargetNameAt(e, k);
                // The null test must come before the comparison, because comparing a std::string
                // with a null pointer is undefined. A missing name counts as a mismatch.
                namesMatch = namesMatch && name && morph.names[k] == name;
            }
            found = namesMatch;
            EXPECT_EQ(rm.getMorphTargetCount(rm.getInstance(e)), size_t(morph.targets));
            // The mesh's default weights are on the renderable from the start.
            const std::vector<float> weights = headless::getMorphWeights(rm, rm.getInstance(e));
            // Bounded by both lists, so facts that give no default weights check nothing here.
            for (size_t k = 0; k < morph.weights.size() && k < weights.size(); ++k) {
                EXPECT_FLOAT_EQ(weights[k], float(morph.weights[k])) << "weight " << k;
            }
            // An index equal to the target count is one past the last target and must give no
            // name.
            EXPECT_EQ(asset->getMorphTargetNameAt(e, size_t(morph.targets)), nullptr);
        }
        EXPECT_TRUE(found) << "no renderable with " << morph.targets << " morph targets";
    }

    // Animations: the animator plays the file's clips (the facts' duration is the last keyframe's time).
    Animator* animator = instance->getAnimator();
    ASSERT_NE(animator, nullptr);
    // Fatal, because the loop below uses the same index for the animator and the facts.
    ASSERT_EQ(animator->getAnimationCount(), f.animations.size());
    for (size_t a = 0; a < f.animations.size(); ++a) {
        EXPECT_STREQ(animator->getAnimationName(a), f.animations[a].name.c_str());
        EXPECT_NEAR(animator->getAnimationDuration(a), f.animations[a].duration, 1e-4);
    }

    // Skins: joints are this instance's own entities.
    ASSERT_EQ(instance->getSkinCount(), f.skins.size());
    // Built by a lambda called on the spot so that the set can be const; the joint checks below
    // look up entity ids in it.
    const std::set<uint32_t> own = [&] {
        std::set<uint32_t> ids;
        for (size_t i = 0; i < instance->getEntityCount(); ++i) {
            ids.insert(instance->getEntities()[i].getId());
        }
        return ids;
    }();
    for (size_t s = 0; s < f.skins.size(); ++s) {
        EXPECT_EQ(instance->getJointCountAt(s), size_t(f.skins[s].joints));
        EXPECT_STREQ(instance->getSkinNameAt(s), f.skins[s].name.c_str());
        for (size_t j = 0; j < instance->getJointCountAt(s); ++j) {
            EXPECT_TRUE(own.count(instance->getJointsAt(s)[j].getId())) << "joint " << j;
        }
        EXPECT_NE(instance->getInverseBindMatricesAt(s), nullptr);
    }
    // The first index past the last skin must give null and zero, also for a model without skins,
    // where that index is 0.
    EXPECT_EQ(instance->getJointsAt(f.skins.size()), nullptr);
    EXPECT_EQ(instance->getJointCountAt(f.skins.size()), 0u);

    // Cameras: every camera entity has an engine camera; both kinds come out as such.
    std::multiset<std::string> cameraKinds;
    for (size_t i = 0; i < asset->getCameraEntityCount(); ++i) {
        Camera* camera = h.engine->getCameraComponent(asset->getCameraEntities()[i]);
        ASSERT_NE(camera, nullptr);
        // A vertical field of view above zero is what marks a camera as perspective here.
        cameraKinds.insert(camera->getFieldOfViewInDegrees(Camera::Fov::VERTICAL) > 0.0
                ? "perspective" : "orthographic");
    }
    // Asks just for the presence of each listed kind, not for how many cameras have it.
    for (const std::string& kind : f.cameraTypes) {
        EXPECT_TRUE(cameraKinds.count(kind)) << kind << " camera missing";
    }
    EXPECT_EQ(asset->getCameraEntityCount() > 0, !f.cameraTypes.empty());

    // Lights: one entity per light node, with the file's kinds.
    LightManager& lm = h.engine->getLightManager();
    ASSERT_EQ(asset->getLightEntityCount(), size_t(f.lightNodes));
    std::multiset<std::string> lightKinds, wanted(f.lightTypes.begin(), f.lightTypes.end());
    for (size_t i = 0; i < asset->getLightEntityCount(); ++i) {
        auto li = lm.getInstance(asset->getLightEntities()[i]);
        ASSERT_TRUE(li.isValid());
        lightKinds.insert(lightTypeName(lm.getType(li)));
    }
    // One light used by two nodes gives two entities but a single listed type, so the kinds are
    // compared only when the counts agree. Multisets make the order irrelevant but keep
    // duplicates.
    if (size_t(f.lightNodes) == f.lightTypes.size()) {
        EXPECT_EQ(lightKinds, wanted);
    }

    // External images are listed as resources; embedded ones are not.
    std::set<std::string> uris;
    for (size_t i = 0; i < asset->getResourceUriCount(); ++i) {
        uris.insert(asset->getResourceUris()[i]);
    }
    for (const ModelFact::Image& image : f.images) {
        // An image without a URI has nothing to look up. The listed URIs are held in a set, so the
        // count is 0 or 1 even if several images name the same file.
        if (!image.uri.empty()) {
            EXPECT_EQ(uris.count(image.uri), image.embedded ? 0u : 1u) << image.uri;
        }
    }

    // Boxes: skinned models at their rest pose; morphing widens the box around the facts' one.
    if (instance->getAnimator()) instance->getAnimator()->updateBoneMatrices();
    instance->recomputeBoundingBoxes();
    const Aabb box = instance->getBoundingBox();
    // The order of the cases matters. Skinned facts win when present; a skinned model without them
    // falls back to the asset's own box; a morphing model need only contain the box from the
    // facts; the rest must match it. Without a box in the facts nothing is compared.
    if (f.aabbSkinned) {
        expectBoxNear(box, *f.aabbSkinned);
    } else if (!f.skins.empty() && f.aabb) {
        // No skinned facts: the declared (unskinned) box is all there is to compare.
        expectBoxNear(asset->getBoundingBox(), *f.aabb);
    } else if (f.aabb && !f.morphs.empty()) {
        expectBoxContains(box, *f.aabb);
    } else if (f.aabb) {
        expectBoxNear(box, *f.aabb);
    }
}

} // namespace

// Gives each model a harness of its own, so nothing carries over between models. A fatal failure
// returns to the loop in the caller, which goes on to the next file.
void loadAndCheck(const ModelFact& f) {
    AssetHarness h;
    FilamentAsset* asset = h.create(pathOf(f));
    ASSERT_NE(asset, nullptr);
    // Queries that depend on loaded resources stay neutral until then.
    if (asset->getRenderableEntityCount() > 0) {
        EXPECT_EQ(asset->getMorphTargetCountAt(asset->getRenderableEntities()[0]), 0u);
    }
    // The expected panic would otherwise print its message into the test log; the captured text is
    // dropped.
    testing::internal::CaptureStderr();
    // Asking for bounding boxes before the resources are loaded breaks a precondition and must
    // throw.
    EXPECT_THROW(asset->getInstance()->recomputeBoundingBoxes(), utils::PreconditionPanic);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(h.loadResources(asset, pathOf(f)));
    checkFacts(h, asset, f);
}

TEST(GltfAssets, AcceptedModelsLoadAndMatchTheirFacts) {
    SKIP_WITHOUT_MODELS();
    size_t checked = 0;
    for (const ModelFact& f : facts) {
        if (f.kind != "valid" || f.expect != "accept") continue;
        SCOPED_TRACE(f.file);
        loadAndCheck(f);
        ++checked;
    }
    // Guards against a pass in which the filter above matched no model at all.
    EXPECT_GT(checked, 0u);
}

TEST(GltfAssets, LoadersThatDifferDoNotCrash) {
    SKIP_WITHOUT_MODELS();
    for (const ModelFact& f : facts) {
        if (f.expect != "accept-or-reject" && f.expect != "no-crash") continue;
        SCOPED_TRACE(f.file);
        AssetHarness h;
        testing::internal::CaptureStderr();
        FilamentAsset* asset = h.create(pathOf(f));
        // The short circuit keeps loadResources from being called with a null asset.
        const bool loaded = asset && h.loadResources(asset, pathOf(f));
        // The capture must be ended on each pass, whatever the outcome, since GoogleTest allows
        // one stderr capture at a time.
        const std::string err = testing::internal::GetCapturedStderr();
        if (asset && loaded && asset->getInstance()) {
            asset->getInstance()->recomputeBoundingBoxes();
        }
        // Both outcomes are accepted for these files, but a failure must have written something to
        // stderr.
        if (!loaded) {
            EXPECT_FALSE(err.empty()) << "failed without a message";
        }
        if (asset) h.destroy(asset);
    }
}

TEST(GltfAssets, RejectedModelsFailWithAMessage) {
    SKIP_WITHOUT_MODELS();
    size_t checked = 0;
    for (const ModelFact& f : facts) {
        if (f.expect != "reject") continue;
        SCOPED_TRACE(f.file);
        AssetHarness h;
        testing::internal::CaptureStderr();
        FilamentAsset* asset = h.create(pathOf(f));
        const bool loaded = asset && h.loadResources(asset, pathOf(f));
        const std::string err = testing::internal::GetCapturedStderr();
        // Covers both ways to be refused: no asset from create, or an asset whose resources do not
        // load.
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(err.empty());
        // A failed load leaves the asset destroyable.
        if (asset) h.destroy(asset);
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}
