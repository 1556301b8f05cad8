// A host of the scene manager: loads the sample model as two instances, plays an animation on one,
// runs a few frames, moves the other and removes it. Exits with 1 when a result is not as expected.
#include <SceneManager.h>

#include <filament/Engine.h>
#include <filament/Scene.h>
#include <filament/TransformManager.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

// The scene manager reads no file itself: it asks the host, and hands every buffer back.
ResourceBuffer loadFile(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) {
        return {nullptr, -1, 0};
    }
    char* bytes = new char[size];
    if (!in.seekg(0).read(bytes, size)) {
        delete[] bytes;
        return {nullptr, -1, 0};
    }
    return {bytes, static_cast<int32_t>(size), 0};
}

void freeFile(ResourceBuffer buffer) { delete[] static_cast<const char*>(buffer.data); }

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

int main(int argc, char** argv) {
    const char* model = argc > 1 ? argv[1] : "shapes.glb";
    filament::Engine* engine = filament::Engine::create();
    filament::Scene* scene = engine->createScene();
    filament::TransformManager& tm = engine->getTransformManager();
    {
        ResourceLoaderWrapper files(loadFile, freeFile); // kept alive as long as the manager
        velkari::SceneManager manager(&files, engine, scene); // the built-in material archive

        const velkari::EntityId asset = manager.loadGlb(model, 2); // 0 on failure, with a log line
        check(asset != 0, "the model loads");
        check(manager.getInstanceCount(asset) == 2, "the asset has two instances");
        velkari::EntityId instances[2] = {};
        manager.getInstances(asset, instances);

        // Animation 0 ("CubeSpin") turns the first instance's cube, looping.
        const utils::Entity cube = manager.findChildEntityByName(instances[0], "Cube");
        const filament::math::float4 restColumn = tm.getTransform(tm.getInstance(cube))[0];
        manager.playAnimation(instances[0], 0, /*loop*/ true, /*reverse*/ false,
                /*replaceActive*/ false, /*crossfade*/ 0.0f);
        // The second instance moves to x = 2 at the next transform update.
        manager.queuePositionUpdate(instances[1], 2.0f, 0.0f, 0.0f, /*relative*/ false);

        // The frame loop: both updates, then the host renders the frame.
        for (int frame = 0; frame < 3; ++frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            manager.updateAnimations();
            manager.updateTransforms();
        }
        check(tm.getTransform(tm.getInstance(cube))[0] != restColumn, "the cube turns");
        const filament::math::float4 moved =
                tm.getTransform(tm.getInstance(utils::Entity::import(instances[1])))[3];
        check(moved.x == 2.0f && moved.y == 0.0f && moved.z == 0.0f, "the second instance moved");

        manager.remove(instances[1]);
        check(manager.findChildEntityByName(instances[1], "Cube").isNull(),
                "the removed instance is gone");
        check(!manager.findChildEntityByName(instances[0], "Cube").isNull(),
                "the other instance stays");
    } // the manager's destructor destroys every asset
    engine->destroy(scene);
    filament::Engine::destroy(&engine);
    std::printf("%s\n", failures == 0 ? "host: all checks passed" : "host: checks failed");
    return failures == 0 ? 0 : 1;
}
