// libFuzzer target: any bytes through loadGlbFromBuffer, then what a host does with a model it
// got (play, update, move, remove, destroy). A load either gives a model or fails, and leaves
// nothing of itself in the scene once it fails or is destroyed.
#include "SceneManager.h"

#include <filament/Engine.h>
#include <filament/Scene.h>
#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace velkari;

namespace {

// No file exists for a buffer's input: every read the scene manager asks for fails.
ResourceBuffer noFile(const char*) { return {nullptr, -1, 0}; }
void freeNothing(ResourceBuffer) {}

struct Host {
    filament::Engine* engine = filament::Engine::create();
    filament::Scene* scene = engine->createScene();
    ResourceLoaderWrapper files{&noFile, &freeNothing};
    SceneManager manager{&files, engine, scene, nullptr};
};

Host* host = nullptr;

size_t sceneEntityCount() {
    size_t count = 0;
    host->scene->forEach([&count](utils::Entity) { count++; });
    return count;
}

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The scene manager logs every load on standard output; the fuzzer reports on standard error.
    check(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output to /dev/null");
    host = new Host(); // lives for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SceneManager& manager = host->manager;
    const EntityId id = manager.loadGlbFromBuffer(data, size, 2);
    if (id == 0) {
        check(sceneEntityCount() == 0, "a failed load left entities in the scene");
        check(manager.getInstanceCount(id) == -1, "a failed load recorded an asset");
        return 0;
    }
    const int32_t count = manager.getInstanceCount(id);
    check(count == 2, "a load of two instances recorded two");
    std::vector<EntityId> ids(static_cast<size_t>(count));
    manager.getInstances(id, ids.data());
    for (EntityId instance : ids) {
        check(instance != 0 && instance != id, "instance ids are their own");
        if (!manager.getAnimationNames(instance)->empty()) {
            manager.playAnimation(instance, 0, true, false, false, 0.25f);
        }
        manager.addCollisionComponent(instance, nullptr, true);
        manager.queuePositionUpdate(instance, 1.0f, 0.0f, 0.0f, true);
    }
    manager.updateAnimations();
    manager.updateTransforms();
    manager.transformToUnitCube(id);
    manager.remove(ids[0]);
    manager.updateAnimations();
    manager.destroyAll();
    check(sceneEntityCount() == 0, "destroyAll left entities in the scene");
    return 0;
}
