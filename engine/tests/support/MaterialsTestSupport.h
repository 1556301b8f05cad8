// Helpers for the material and texture tests: an engine per test, model files, zstd frames
// and KTX2 files written from scratch.
#ifndef VELKARI_TESTS_SUPPORT_MATERIALSTESTSUPPORT_H
#define VELKARI_TESTS_SUPPORT_MATERIALSTESTSUPPORT_H

#include "ModelsDir.h"

#include <filament/Engine.h>

#include <gtest/gtest.h>

#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velkari::test {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = filament::Engine::create();
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override { filament::Engine::destroy(&engine); }

    filament::Engine* engine = nullptr;
};

inline std::string modelPath(const char* relative) {
    return modelsDirectory() + "/" + relative;
}

// The file's bytes, or an empty vector when it cannot be read.
inline std::vector<uint8_t> readFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline std::vector<uint8_t> zstdCompress(void const* data, size_t size) {
    std::vector<uint8_t> out(ZSTD_compressBound(size));
    size_t const n = ZSTD_compress(out.data(), out.size(), data, size, 3);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(ZSTD_isError(n) ? 0 : n);
    return out;
}

inline std::vector<uint8_t> zstdCompress(std::string const& text) {
    return zstdCompress(text.data(), text.size());
}

// A KTX2 file: identifier, header, index, level index, a basic data format descriptor and the
// levels (smallest last in the index order, stored largest first).
struct Ktx2Spec {
    uint32_t vkFormat = 37;     // R8G8B8A8_UNORM
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t levelCountField = 1;
    uint32_t scheme = 0;        // supercompression
    uint8_t colorModel = 1;     // RGBSDA
    uint8_t transfer = 1;       // linear
    std::vector<std::vector<uint8_t>> levels;   // uncompressed bytes, level 0 first
};

inline void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = uint8_t(v >> (8 * i));
    }
}

inline void putU64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
    putU32(b, at, uint32_t(v));
    putU32(b, at + 4, uint32_t(v >> 32));
}

inline std::vector<uint8_t> makeKtx2(Ktx2Spec const& spec) {
    static constexpr uint8_t id[12] = { 0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB,
            0x0D, 0x0A, 0x1A, 0x0A };
    size_t const levels = spec.levels.size();
    size_t const indexEnd = 80 + 24 * levels;
    size_t const dfdOffset = indexEnd;
    size_t const dfdLength = 28;
    std::vector<uint8_t> b(dfdOffset + dfdLength, 0);
    memcpy(b.data(), id, sizeof(id));
    putU32(b, 12, spec.vkFormat);
    putU32(b, 16, 1);                       // typeSize
    putU32(b, 20, spec.width);
    putU32(b, 24, spec.height);
    putU32(b, 28, 0);                       // depth
    putU32(b, 32, 0);                       // layers
    putU32(b, 36, 1);                       // faces
    putU32(b, 40, spec.levelCountField);
    putU32(b, 44, spec.scheme);
    putU32(b, 48, uint32_t(dfdOffset));
    putU32(b, 52, uint32_t(dfdLength));
    putU32(b, 56, 0);                       // no key/value data
    putU32(b, 60, 0);
    putU64(b, 64, 0);                       // no global data
    putU64(b, 72, 0);
    // Data format descriptor: total size, then a basic block of 24 bytes without samples.
    putU32(b, dfdOffset, uint32_t(dfdLength));
    putU32(b, dfdOffset + 4, 0);                        // Khronos, basic descriptor
    putU32(b, dfdOffset + 8, 2u | (24u << 16));         // version 2, block size
    b[dfdOffset + 12] = spec.colorModel;
    b[dfdOffset + 13] = 1;                              // BT.709 primaries
    b[dfdOffset + 14] = spec.transfer;
    for (size_t level = 0; level < levels; ++level) {
        std::vector<uint8_t> const& raw = spec.levels[level];
        std::vector<uint8_t> const stored = spec.scheme == 2
                ? zstdCompress(raw.data(), raw.size()) : raw;
        while (b.size() % 16) {
            b.push_back(0);
        }
        size_t const offset = b.size();
        b.insert(b.end(), stored.begin(), stored.end());
        size_t const entry = 80 + 24 * level;
        putU64(b, entry, offset);
        putU64(b, entry + 8, stored.size());
        putU64(b, entry + 16, raw.size());
    }
    return b;
}

} // namespace velkari::test

#endif
