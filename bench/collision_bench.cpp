// Cost of one collision test against N registered boxes, none of them touched (the common case):
// per box one placement and sixteen containment tests.
#include "CollisionComponentManager.h"

#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <benchmark/benchmark.h>

#include <vector>

using namespace filament;
using namespace filament::math;

// Setup and teardown stay outside the timed loop, so only collides is measured.
static void Collides(benchmark::State& state) {
    Engine* engine = Engine::create(Engine::Backend::NOOP);
    TransformManager& tm = engine->getTransformManager();
    velkari::CollisionComponentManager boxes(tm);
    std::vector<utils::Entity> entities;
    const auto count = static_cast<int>(state.range(0));
    for (int k = 0; k < count; ++k) {
        const utils::Entity e = utils::EntityManager::get().create();
        // Box k spans 3k-1 to 3k+1 on x: box 0 ends at 1 and box 1 starts at 2, leaving a gap of
        // 1.
        tm.create(e, {}, mat4f::translation(float3{float(3 * k), 0, 0}));
        const auto slot = boxes.addComponent(e);
        boxes.localBounds(slot) = Aabb{{-1, -1, -1}, {1, 1, 1}};
        boxes.blocksMovement(slot) = true;
        entities.push_back(e);
    }
    const utils::Entity tested = utils::EntityManager::get().create();
    // Its lowest y is 5 while the boxes end at y 1, so no box can end the search early with a hit.
    const Aabb probe{{-1, 5, -1}, {1, 7, 1}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(boxes.collides(tested, probe));
    }
    // Counts boxes, not calls, so the reported rate is per box and comparable between the sizes.
    state.SetItemsProcessed(state.iterations() * count);
    // Done before the engine goes, while the transform manager that boxes was built on still
    // exists.
    for (utils::Entity e : entities) {
        boxes.removeComponent(e);
        tm.destroy(e);
        utils::EntityManager::get().destroy(e);
    }
    utils::EntityManager::get().destroy(tested);
    Engine::destroy(&engine);
}
BENCHMARK(Collides)->Arg(10)->Arg(100)->Arg(1000);
