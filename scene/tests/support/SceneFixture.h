#pragma once

#include "CountingFileLoader.h"
#include "ModelsDir.h" // engine/tests/support
#include "SceneManager.h"
#include "SceneManagerTestAccess.h"
#include "StdoutCapture.h"

#include <filament/Engine.h>
#include <filament/Scene.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace velkari::testing {

// Path of a public sample model; tests skip when the folder is absent.
inline std::string modelPath(const std::string& relative) {
    return velkari::test::modelsDirectory() + "/" + relative;
}

inline bool fileExists(const std::string& path) {
    return static_cast<bool>(std::ifstream(path, std::ios::binary));
}

inline std::string readBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

#define VELKARI_REQUIRE_FILE(path)                                                            \
    do {                                                                                       \
        if (!::velkari::testing::fileExists(path)) {                                           \
            GTEST_SKIP() << "missing " << (path);                                              \
        }                                                                                      \
    } while (0)

// A headless engine with one scene, the counting file callbacks, and a scene manager over them
// built with the built-in material archive (its start-up line is swallowed).
class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine = filament::Engine::create();
        ASSERT_NE(engine, nullptr);
        scene = engine->createScene();
        ASSERT_NE(scene, nullptr);
        if (createManagerInSetUp) {
            StdoutCapture quiet;
            manager = std::make_unique<SceneManager>(&files.wrapper, engine, scene, nullptr);
        }
    }

    void TearDown() override {
        manager.reset();
        if (engine) {
            engine->destroy(scene);
            filament::Engine::destroy(&engine);
        }
    }

    SceneManagerTestAccess access() { return SceneManagerTestAccess(*manager); }

    // Loads a GLB file through the callbacks with the log swallowed.
    EntityId quietLoadGlb(const std::string& path, int32_t numInstances) {
        StdoutCapture quiet;
        return manager->loadGlb(path.c_str(), numInstances);
    }

    bool createManagerInSetUp = true;
    filament::Engine* engine = nullptr;
    filament::Scene* scene = nullptr;
    CountingFileLoader files;
    std::unique_ptr<SceneManager> manager;
};

} // namespace velkari::testing
