#pragma once

#include "ResourceLoaderWrapper.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velkari::testing {

// The host's file callbacks for tests: reads real files (or in-memory ones registered with
// addFile), records every load with the path it was given and every buffer handed back, and can
// overwrite the bytes of a buffer when it is handed back, so that a later read of them shows.
// The bytes stay allocated until the loader goes, so such a read is wrong data, not a crash.
class CountingFileLoader {
public:
    struct Load {
        std::string path;
        ResourceBuffer buffer;
    };

    CountingFileLoader() {
        wrapper.loadFromOwnerFn = &CountingFileLoader::loadThunk;
        wrapper.freeFromOwnerFn = &CountingFileLoader::freeThunk;
        wrapper.owner = this;
    }
    CountingFileLoader(const CountingFileLoader&) = delete;
    CountingFileLoader& operator=(const CountingFileLoader&) = delete;

    void addFile(const std::string& path, std::string bytes) { mFiles[path] = std::move(bytes); }

    ResourceBuffer load(const char* uri) {
        const int32_t id = mNextId++;
        std::string bytes;
        ResourceBuffer buffer{nullptr, -1, id};
        if (readFile(uri, bytes)) {
            auto storage = std::make_unique<uint8_t[]>(bytes.size() + 1);
            std::memcpy(storage.get(), bytes.data(), bytes.size());
            buffer = ResourceBuffer{storage.get(), static_cast<int32_t>(bytes.size()), id};
            mStorage.push_back({std::move(storage), bytes.size()});
        }
        loads.push_back({uri, buffer});
        return buffer;
    }

    void free(ResourceBuffer buffer) {
        frees.push_back(buffer);
        if (scribbleOnFree && buffer.data) {
            for (auto& stored : mStorage) {
                if (stored.bytes.get() == buffer.data) {
                    std::memset(stored.bytes.get(), 0xCD, stored.size);
                }
            }
        }
    }

    // Every buffer that a load returned came back exactly once, with its three fields unchanged,
    // and nothing else came back.
    ::testing::AssertionResult everyBufferHandedBackOnce() const {
        if (frees.size() != loads.size()) {
            return ::testing::AssertionFailure()
                   << loads.size() << " loads but " << frees.size() << " frees";
        }
        for (const Load& load : loads) {
            int matches = 0;
            for (const ResourceBuffer& freed : frees) {
                matches += sameBuffer(freed, load.buffer) ? 1 : 0;
            }
            if (matches != 1) {
                return ::testing::AssertionFailure() << "buffer of " << load.path << " (id "
                                                     << load.buffer.id << ") handed back "
                                                     << matches << " times";
            }
        }
        return ::testing::AssertionSuccess();
    }

    // The paths of the handed-back buffers, in the order they came back.
    std::vector<std::string> freedPaths() const {
        std::vector<std::string> paths;
        for (const ResourceBuffer& freed : frees) {
            std::string path = "<unknown>";
            for (const Load& load : loads) {
                if (sameBuffer(freed, load.buffer)) {
                    path = load.path;
                }
            }
            paths.push_back(path);
        }
        return paths;
    }

    std::vector<std::string> loadedPaths() const {
        std::vector<std::string> paths;
        for (const Load& load : loads) {
            paths.push_back(load.path);
        }
        return paths;
    }

    static bool sameBuffer(const ResourceBuffer& a, const ResourceBuffer& b) {
        return a.data == b.data && a.size == b.size && a.id == b.id;
    }

    std::vector<Load> loads;
    std::vector<ResourceBuffer> frees;
    bool scribbleOnFree = false;
    // Read a path that names no file as a host that decodes URI escapes would ("%20" a space).
    bool percentDecodePaths = false;
    // Owner-taking callbacks over this loader; the plain ones must never be reached.
    ResourceLoaderWrapper wrapper{&CountingFileLoader::unexpectedLoad, &CountingFileLoader::unexpectedFree};

private:
    struct Stored {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size;
    };

    bool readFile(const char* uri, std::string& bytes) const {
        auto file = mFiles.find(uri);
        if (file != mFiles.end()) {
            bytes = file->second;
            return true;
        }
        std::ifstream stream(uri, std::ios::binary);
        if (!stream && percentDecodePaths) {
            stream.open(percentDecoded(uri), std::ios::binary);
        }
        if (!stream) {
            return false;
        }
        bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        return true;
    }

    static std::string percentDecoded(const std::string& path) {
        std::string decoded;
        for (size_t i = 0; i < path.size(); i++) {
            if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
                decoded += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += path[i];
            }
        }
        return decoded;
    }

    static ResourceBuffer loadThunk(const char* uri, void* owner) {
        return static_cast<CountingFileLoader*>(owner)->load(uri);
    }
    static void freeThunk(ResourceBuffer buffer, void* owner) {
        static_cast<CountingFileLoader*>(owner)->free(buffer);
    }
    static ResourceBuffer unexpectedLoad(const char* uri) {
        ADD_FAILURE() << "plain load callback reached for " << uri;
        return {nullptr, -1, 0};
    }
    static void unexpectedFree(ResourceBuffer) { ADD_FAILURE() << "plain free callback reached"; }

    std::map<std::string, std::string> mFiles;
    std::vector<Stored> mStorage;
    int32_t mNextId = 100;
};

} // namespace velkari::testing
