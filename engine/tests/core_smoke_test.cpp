/*
 * Creates an engine with default arguments and a scene in it, then expects destroying the engine
 * to null the caller's pointer.
 */
#include <filament/Engine.h>
#include <filament/Scene.h>

#include <gtest/gtest.h>

TEST(CoreEngine, CreatesAndDestroys) {
    filament::Engine* engine = filament::Engine::create();
    ASSERT_NE(engine, nullptr);
    filament::Scene* scene = engine->createScene();
    EXPECT_NE(scene, nullptr);
    filament::Engine::destroy(&engine);
    EXPECT_EQ(engine, nullptr);
}
