// The two loaders the load benchmarks compare: the scene manager's GLB load, and tinygltf's
// (buffers copied, images decoded).
#pragma once

#include "SceneManager.h"

#include <filament/Engine.h>
#include <filament/Scene.h>

#include <tiny_gltf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace loadbench {

// A host with nothing to read: the benchmarks hand over their bytes directly.
class VelkariHost {
public:
    VelkariHost() = default;
    ~VelkariHost() {
        delete mManager;
        mEngine->destroy(mScene);
        filament::Engine::destroy(&mEngine);
    }
    VelkariHost(const VelkariHost&) = delete;
    VelkariHost& operator=(const VelkariHost&) = delete;

    velkari::EntityId load(const std::vector<uint8_t>& bytes) {
        return mManager->loadGlbFromBuffer(bytes.data(), bytes.size(), 1);
    }
    void unload(velkari::EntityId id) { mManager->remove(id); }

private:
    static ResourceBuffer noFile(const char*) { return { nullptr, -1, 0 }; }
    static void freeNothing(ResourceBuffer) {}

    filament::Engine* mEngine = filament::Engine::create();
    filament::Scene* mScene = mEngine->createScene();
    ResourceLoaderWrapper mFiles{ &noFile, &freeNothing };
    velkari::SceneManager* mManager = new velkari::SceneManager(&mFiles, mEngine, mScene, nullptr);
};

inline bool tinygltfLoad(const std::vector<uint8_t>& bytes, tinygltf::Model& model) {
    tinygltf::TinyGLTF loader;
    std::string error, warning;
    return loader.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(),
            static_cast<unsigned int>(bytes.size()));
}

} // namespace loadbench
