// The driver program: loads the sample model, checks what the scene manager reports, tears down.
#include <SceneManager.h>

#include <filament/Engine.h>
#include <filament/Scene.h>
#include <math/mat4.h>

#include <unistd.h>

#include <cassert>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

using namespace filament;

// Counts every loadResource call of the process, failed ones included; each call takes its value.
int32_t i = 0;

ResourceBuffer loadResource(const char* uri) {
    std::cout << "LOADING RESOURCE" << std::endl;
    char cwd[1024];
    // When getcwd fails the buffer holds nothing written by it, so fall back to the relative ".".
    const char* dir = ".";
    if (getcwd(cwd, sizeof cwd) != nullptr) {
        std::cout << "Current working dir: " << cwd << std::endl;
        dir = cwd;
    }
    const int32_t id = i++;
    const std::string path = std::string(dir) + "/" + uri;
    std::cout << "Loading resource at " << path << std::endl;

    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream.is_open()) {
        std::cout << "Failed to find resource at file path " << path << std::endl;
        return ResourceBuffer{nullptr, -1, 0};
    }
    stream.seekg(0, std::ios::end);
    const std::streamoff length = stream.tellg();
    // A stream that cannot report its length is a failed read, never an allocation from a bogus
    // length: a directory opens as a stream and reports the largest offset there is. A regular
    // file's length must be its size; any other file (a device such as /dev/null) is read by the
    // length its stream reports.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    const bool regular = std::filesystem::is_regular_file(status);
    const std::uintmax_t fileSize = regular ? std::filesystem::file_size(path, error) : 0;
    if (!stream || length < 0 || error || std::filesystem::is_directory(status) ||
            (regular && static_cast<std::uintmax_t>(length) != fileSize)) {
        std::cout << "Failed to read resource at file path " << path << std::endl;
        return ResourceBuffer{nullptr, -1, 0};
    }
    auto* bytes = new char[static_cast<size_t>(length)];
    stream.seekg(0, std::ios::beg);
    stream.read(bytes, length);
    stream.close();
    return ResourceBuffer{bytes, static_cast<int32_t>(static_cast<uint32_t>(length)), id};
}

// The arrays stay allocated until the process ends.
void freeResource(ResourceBuffer) {}

int main(int, char**) {
    Engine* engine = Engine::create(Engine::Backend::DEFAULT, nullptr, nullptr, nullptr);
    Scene* scene = engine->createScene();
    ResourceLoaderWrapper loader(loadResource, freeResource);
    velkari::SceneManager sceneManager(&loader, engine, scene, nullptr);

    const char* const path = "../example/assets/shapes/shapes.glb";
    velkari::EntityId asset = sceneManager.loadGlb(path, 2);
    sceneManager.remove(asset);
    asset = sceneManager.loadGlb(path, 2);

    const int32_t instanceCount = sceneManager.getInstanceCount(asset);
    assert(instanceCount == 2);
    std::unique_ptr<int32_t[]> instanceIds(new int32_t[instanceCount]);
    sceneManager.getInstances(asset, instanceIds.get());

    sceneManager.transformToUnitCube(asset);

    auto morphTargetNames = sceneManager.getMorphTargetNames(asset, "Cylinder");
    assert(morphTargetNames->size() == 4);
    morphTargetNames = sceneManager.getMorphTargetNames(asset, "Cube");
    assert(morphTargetNames->size() == 2);
    morphTargetNames = sceneManager.getMorphTargetNames(asset, "Cone");
    assert(morphTargetNames->size() == 8);

    const math::mat4f identity;
    sceneManager.setBoneTransform(asset, "Cylinder", 0, "Bone", identity);

    sceneManager.destroyAll();
    return 0;
}
