// One frame of the per-frame update: updateAnimations over N instances of a sample model, each
// looping its first animation, with the animation clock moved on by 1/60 s per frame.
// compare.mjs runs the same frame loop in three.js and prints the ratio.
#include "AnimationClock.h"
#include "ResourceLoaderWrapper.h"
#include "SceneManager.h"

#include <filament/Engine.h>
#include <filament/Scene.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// The clock hook is a plain function pointer and cannot capture, so the time lives at namespace
// scope. It carries on from one benchmark run to the next, and only differences from a start time
// matter.
TimePoint gNow{std::chrono::seconds(1000)};
TimePoint readClock() { return gNow; }

// A length of -1 reports a file that cannot be opened. The bytes are malloc'ed because freeFile
// releases them with free, and the extra byte keeps the request above zero for an empty file.
ResourceBuffer loadFile(const char* path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return {nullptr, -1, 0};
    }
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    auto* data = static_cast<char*>(std::malloc(bytes.size() + 1));
    bytes.copy(data, bytes.size());
    return {data, static_cast<int32_t>(bytes.size()), 0};
}

void freeFile(ResourceBuffer buffer) { std::free(const_cast<void*>(buffer.data)); }

// The scene manager logs every load; keep the benchmark's table readable.
class QuietStdout {
public:
    QuietStdout() {
        // Text already buffered must go out before the descriptor changes, or it would end up in
        // /dev/null.
        std::fflush(stdout);
        mSaved = dup(STDOUT_FILENO);
        if (FILE* null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), STDOUT_FILENO);
            std::fclose(null);
        }
    }
    ~QuietStdout() {
        // Flushed while the descriptor still points at /dev/null; after dup2 the buffered log
        // lines would land in the table.
        std::fflush(stdout);
        dup2(mSaved, STDOUT_FILENO);
        close(mSaved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int mSaved = -1;
};

void UpdateAnimations(benchmark::State& state, const char* model) {
    const std::string path = std::string(VELKARI_MODELS_DIR) + "/valid/" + model;
    if (!std::ifstream(path)) {
        state.SkipWithError(("missing " + path).c_str());
        return;
    }
    const auto count = static_cast<int32_t>(state.range(0));
    filament::Engine* engine = filament::Engine::create(filament::Engine::Backend::NOOP);
    filament::Scene* scene = engine->createScene();
    ResourceLoaderWrapper files(&loadFile, &freeFile);
    // Installed before playAnimation so that start times and updates read the same clock.
    velkari::setAnimationClockForTesting(&readClock);
    std::unique_ptr<velkari::SceneManager> manager;
    bool loaded = false;
    {
        QuietStdout quiet;
        manager = std::make_unique<velkari::SceneManager>(&files, engine, scene, nullptr);
        const velkari::EntityId asset = manager->loadGlb(path.c_str(), count);
        if (asset != 0 && manager->getInstanceCount(asset) == count) {
            std::vector<velkari::EntityId> ids(static_cast<size_t>(count));
            manager->getInstances(asset, ids.data());
            for (velkari::EntityId id : ids) {
                manager->playAnimation(id, 0, true, false, false, 0.0f);
            }
            loaded = true;
        }
    }
    if (!loaded) {
        state.SkipWithError(("could not load " + path).c_str());
    } else {
        for (auto _ : state) {
            // Rounded up from 1/60 s: elapsed time is truncated to whole milliseconds, so the
            // first three frames read 16, 33 and 50 ms, where 16666666 would give 49 for the
            // third.
            gNow += std::chrono::nanoseconds(16666667);
            manager->updateAnimations();
        }
        // One item is one instance updated once: 500 iterations over 100 instances count as 50000.
        state.SetItemsProcessed(state.iterations() * count);
    }
    {
        QuietStdout quiet;
        // The manager holds raw pointers to the engine, scene and file wrapper, so it goes first,
        // then the scene, then the engine.
        manager.reset();
    }
    velkari::setAnimationClockForTesting(nullptr);
    engine->destroy(scene);
    filament::Engine::destroy(&engine);
}

} // namespace

BENCHMARK_CAPTURE(UpdateAnimations, Fox, "Fox/Fox.glb")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(UpdateAnimations, CesiumMan, "CesiumMan/CesiumMan.glb")
        ->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
