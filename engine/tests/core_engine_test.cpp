/*
 * Covers the engine's life cycle and the objects hung on it: scenes, lights, renderables and
 * cameras. A scene only keeps a set of entities, while the components live in the engine's
 * managers, so the scene's renderable and light counts follow the managers without the scene being
 * edited. Entities come from a shared manager and outlive both their components and the engine,
 * which is why the fixture frees them separately and last.
 */
#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/LightManager.h>
#include <filament/RenderableManager.h>
#include <filament/Scene.h>
#include <filament/TransformManager.h>

#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using filament::Camera;
using filament::Engine;
using filament::LightManager;
using filament::RenderableManager;
using filament::Scene;
using utils::Entity;
using utils::EntityManager;

TEST(CoreEngineCreate, OnlyTheDefaultAndNoopBackendsGiveAnEngine) {
    // Pairs each backend with whether an engine is expected. Both ways of creating one, create()
    // and the builder, must agree on it.
    struct Case {
        Engine::Backend backend;
        bool available;
    } const cases[] = {
        { Engine::Backend::DEFAULT, true },
        { Engine::Backend::NOOP, true },
        { Engine::Backend::OPENGL, false },
        { Engine::Backend::VULKAN, false },
        { Engine::Backend::METAL, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(filament::backend::backendToString(c.backend));
        // Both captures must be closed again within the same pass, because GoogleTest allows only
        // one per stream at a time. Standard output has to be empty, while error output is dropped
        // unchecked.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Engine* engine = Engine::create(c.backend);
        Engine* built = Engine::Builder().backend(c.backend).build();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(engine != nullptr, c.available);
        EXPECT_EQ(built != nullptr, c.available);
        // For the refused backends both pointers are already null, so this relies on destroy()
        // accepting null. The form taking an address also clears the caller's pointer; the one
        // taking the pointer itself cannot.
        Engine::destroy(&engine);
        Engine::destroy(built);
        EXPECT_EQ(engine, nullptr);
    }
}

TEST(CoreEngineCreate, DestroyAcceptsNull) {
    Engine* engine = nullptr;
    Engine::destroy(&engine);
    // The casts pick between the overloads for Engine* and Engine**; a bare nullptr would be
    // ambiguous.
    Engine::destroy(static_cast<Engine*>(nullptr));
    Engine::destroy(static_cast<Engine**>(nullptr));
}

TEST(CoreEngineCreate, AsyncCreationCallsBackWithAToken) {
    Engine* engine = nullptr;
    // The lambda captures nothing, so it can be passed as a plain function pointer, and the result
    // travels through the user argument. The next line reads it at once, so the callback must have
    // run before createAsync() returns.
    Engine::createAsync([](void* user, void* token) { *static_cast<Engine**>(user) = Engine::getEngine(token); },
            &engine);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(&engine->getEntityManager(), &EntityManager::get());
    Engine::destroy(&engine);
}

namespace {

// Provides an engine, an empty scene and three entities without components.
class CoreEngine : public ::testing::Test {
protected:
    void SetUp() override {
        engine = Engine::create();
        ASSERT_NE(engine, nullptr);
        scene = engine->createScene();
        ASSERT_NE(scene, nullptr);
        em.create(3, entities);
    }
    void TearDown() override {
        // The scene is not destroyed by hand; it is left to the engine. The entities are freed
        // only after the engine that may still refer to them is gone.
        Engine::destroy(&engine);
        em.destroy(3, entities);
    }
    EntityManager& em = EntityManager::get();
    Engine* engine = nullptr;
    Scene* scene = nullptr;
    Entity entities[3];
};

} // namespace

TEST_F(CoreEngine, SceneIsASet) {
    scene->addEntity(entities[0]);
    scene->addEntity(entities[0]);
    // Adds entities 0 and 1, of which 0 is already present twice over as a request, so the count
    // ends at 2.
    scene->addEntities(entities, 2);
    EXPECT_EQ(scene->getEntityCount(), 2u);
    EXPECT_TRUE(scene->hasEntity(entities[0]));
    EXPECT_TRUE(scene->hasEntity(entities[1]));
    EXPECT_FALSE(scene->hasEntity(entities[2]));

    // Entity 2 was never added; removing it, singly or as a range, must not change the count.
    scene->remove(entities[2]);
    scene->removeEntities(entities + 2, 1);
    EXPECT_EQ(scene->getEntityCount(), 2u);

    scene->remove(entities[0]);
    EXPECT_FALSE(scene->hasEntity(entities[0]));
    EXPECT_TRUE(scene->hasEntity(entities[1]));
    scene->removeEntities(entities, 3);
    EXPECT_EQ(scene->getEntityCount(), 0u);
}

TEST_F(CoreEngine, SceneForEachVisitsEveryEntityOnce) {
    scene->addEntities(entities, 3);
    scene->remove(entities[1]);
    std::vector<Entity> seen;
    scene->forEach([&seen](Entity e) { seen.push_back(e); });
    // Sorting both lists keeps the test independent of the order in which the scene visits its
    // entities, while a duplicate or a missing one still shows.
    std::sort(seen.begin(), seen.end());
    std::vector<Entity> expected{ entities[0], entities[2] };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

TEST_F(CoreEngine, SceneCountsLiveRenderablesAndLights) {
    RenderableManager::Builder(1).build(*engine, entities[0]);
    LightManager::Builder(LightManager::Type::POINT).build(*engine, entities[1]);
    // Entity 2 has no component, so it adds to the entity count but to neither of the other two.
    scene->addEntities(entities, 3);
    EXPECT_EQ(scene->getRenderableCount(), 1u);
    EXPECT_EQ(scene->getLightCount(), 1u);
    engine->getRenderableManager().destroy(entities[0]);
    // The scene was not touched in between: the renderable count drops because the component is
    // gone, while the entity itself stays a member.
    EXPECT_EQ(scene->getRenderableCount(), 0u);
    EXPECT_EQ(scene->getEntityCount(), 3u);
}

TEST_F(CoreEngine, DestroyScene) {
    EXPECT_TRUE(engine->destroy(scene));
    // The second call gets a stale pointer and must report that there was nothing to destroy, as
    // it does for null.
    EXPECT_FALSE(engine->destroy(scene));
    EXPECT_FALSE(engine->destroy(static_cast<Scene const*>(nullptr)));
}

TEST_F(CoreEngine, DestroyEntityRemovesEveryComponentButNotTheEntity) {
    Entity const e = entities[0];
    auto& tm = engine->getTransformManager();
    tm.create(e);
    RenderableManager::Builder(1).build(*engine, e);
    LightManager::Builder(LightManager::Type::SUN).build(*engine, e);
    ASSERT_NE(engine->createCamera(e), nullptr);

    // Removes the transform, renderable, light and camera in one call. The entity stays alive, so
    // whoever created it still has to free it, as TearDown() does.
    engine->destroy(e);
    EXPECT_FALSE(tm.hasComponent(e));
    EXPECT_FALSE(engine->getRenderableManager().hasComponent(e));
    EXPECT_FALSE(engine->getLightManager().hasComponent(e));
    EXPECT_EQ(engine->getCameraComponent(e), nullptr);
    EXPECT_TRUE(em.isAlive(e));
}

TEST_F(CoreEngine, LightsKeepWhatTheBuilderSet) {
    auto& lm = engine->getLightManager();
    ASSERT_EQ(LightManager::Builder(LightManager::Type::SPOT)
                      .color({ 1, 0.5f, 0.25f })
                      .intensity(800)
                      .falloff(12)
                      .spotLightCone(0.1f, 0.5f)
                      .direction({ 0, 0, -1 })
                      .position({ 1, 2, 3 })
                      .castShadows(true)
                      .build(*engine, entities[0]),
            LightManager::Builder::Success);
    auto const li = lm.getInstance(entities[0]);
    ASSERT_TRUE(li.isValid());
    EXPECT_EQ(lm.getType(li), LightManager::Type::SPOT);
    EXPECT_TRUE(lm.isSpotLight(li));
    EXPECT_EQ(lm.getColor(li).y, 0.5f);
    EXPECT_EQ(lm.getIntensity(li), 800.0f);
    EXPECT_EQ(lm.getFalloff(li), 12.0f);
    EXPECT_EQ(lm.getSpotLightOuterCone(li), 0.5f);
    EXPECT_EQ(lm.getDirection(li).z, -1.0f);
    EXPECT_EQ(lm.getPosition(li).x, 1.0f);
    EXPECT_TRUE(lm.isShadowCaster(li));

    auto const none = lm.getInstance(entities[1]);
    EXPECT_FALSE(none.isValid());
    // Setting a value through an invalid instance must be ignored; the check after it makes sure
    // the write did not land on the one existing light.
    lm.setIntensity(none, 5);
    EXPECT_EQ(lm.getIntensity(lm.getInstance(entities[0])), 800.0f);

    lm.destroy(entities[0]);
    EXPECT_FALSE(lm.hasComponent(entities[0]));
}

TEST_F(CoreEngine, CamerasAreComponentsOfTheirEntity) {
    Camera* camera = engine->createCamera(entities[0]);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getEntity(), entities[0]);
    EXPECT_EQ(engine->getCameraComponent(entities[0]), camera);
    EXPECT_EQ(engine->getCameraComponent(entities[1]), nullptr);

    // The arguments are a vertical field of view of 60 degrees, an aspect ratio of 2, and the near
    // and far distances.
    camera->setProjection(60.0, 2.0, 0.1, 100.0, Camera::Fov::VERTICAL);
    EXPECT_NEAR(camera->getFieldOfViewInDegrees(Camera::Fov::VERTICAL), 60.0, 1e-9);
    EXPECT_DOUBLE_EQ(camera->getNear(), 0.1);
    camera->setScaling({ 0.5, 1.0 });
    auto const p = camera->getProjectionMatrix();
    // The y scale is 1, so the entry stays 1 / tan(30 degrees), about 1.732. The x entry is
    // divided by the aspect ratio and halved by the scaling: 0.5 * 1.732 / 2, about 0.433. The
    // scaling is thus part of the returned matrix.
    EXPECT_NEAR(p[1][1], 1.0 / std::tan(M_PI / 6), 1e-9);
    EXPECT_NEAR(p[0][0], 0.5 * p[1][1] / 2.0, 1e-9);

    engine->destroyCameraComponent(entities[0]);
    EXPECT_EQ(engine->getCameraComponent(entities[0]), nullptr);
}
