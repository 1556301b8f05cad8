// KTX2 images: containers written here, the sample models' Basis payloads, hostile headers.
#include "support/MaterialsTestSupport.h"

#include <filament/Engine.h>
#include <filament/Texture.h>

#include <gltfio/TextureProvider.h>

#include <headless/InspectMaterials.h>

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace filament;
using namespace filament::gltfio;
using velkari::test::EngineTest;
using velkari::test::Ktx2Spec;
using velkari::test::makeKtx2;
using velkari::test::modelPath;
using velkari::test::putU32;
using velkari::test::putU64;
using velkari::test::readFile;
using Flags = TextureProvider::TextureFlags;

namespace {

// Checks how the provider from createKtx2Provider turns KTX2 bytes into textures and how it
// refuses bad ones. A test builds a container with makeKtx2 or reads a sample file, hands it to
// push, and then inspects the returned texture through the headless helpers or reads the text from
// message. Accepted textures stay in the provider's queue until popped; a test that pops one must
// destroy it, and TearDown destroys the rest. The parameterised suites start from a container that
// other tests show to be accepted and change a few bytes at known offsets, so that the refusal can
// be traced to that change.
class Ktx2Test : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        provider.reset(createKtx2Provider(engine));
    }
    // The order matters: queued textures are destroyed through the engine, then the provider made
    // for that engine is released, and the base class destroys the engine last.
    void TearDown() override {
        while (Texture* t = provider->popTexture()) {
            engine->destroy(t);
        }
        provider.reset();
        EngineTest::TearDown();
    }

    Texture* push(std::vector<uint8_t> const& bytes, Flags flags = Flags::NONE) {
        return provider->pushTexture(bytes.data(), bytes.size(), "image/ktx2", flags);
    }

    // Maps a null message to an empty string, so tests can search or print the result without a
    // null check.
    std::string message() const {
        const char* m = provider->getPushMessage();
        return m ? m : "";
    }

    std::unique_ptr<TextureProvider> provider;
};

// Consecutive byte values make a shifted or partial copy visible in a comparison. Values past 255
// wrap to 0.
std::vector<uint8_t> sequence(size_t n, uint8_t start) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

// A 4x4 RGBA8 image with its full chain of three levels.
Ktx2Spec rgba8Chain(uint32_t scheme) {
    Ktx2Spec spec;
    spec.scheme = scheme;
    spec.levelCountField = 3;
    // The sizes are 4*4*4 = 64, 2*2*4 = 16 and 1*1*4 = 4 bytes. The starting values 0, 100 and 200
    // give the levels different contents, so swapped levels would not compare equal.
    spec.levels = { sequence(64, 0), sequence(16, 100), sequence(4, 200) };
    return spec;
}

// Copies the texels so they can be compared with a spec's level; a null pointer from the helper
// becomes an empty vector.
std::vector<uint8_t> level(Texture const* t, size_t index) {
    size_t size = 0;
    uint8_t const* data = headless::getTextureData(t, index, &size);
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{};
}

} // namespace

TEST_F(Ktx2Test, ReadsUncompressedRgba8Levels) {
    Ktx2Spec const spec = rgba8Chain(0);
    Texture* t = push(makeKtx2(spec));
    ASSERT_NE(t, nullptr) << message();
    EXPECT_EQ(t->getWidth(), 4u);
    EXPECT_EQ(t->getHeight(), 4u);
    EXPECT_EQ(t->getLevels(), 3u);
    EXPECT_EQ(t->getFormat(), Texture::InternalFormat::RGBA8);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(level(t, i), spec.levels[i]) << "level " << i;
    }
    // After this pop the queue no longer holds the texture, so TearDown would not find it and the
    // test destroys it itself.
    EXPECT_EQ(provider->popTexture(), t);
    engine->destroy(t);
}

// makeKtx2 compresses each level for scheme 2 while the spec keeps the plain bytes, so the
// comparison proves the levels were decompressed. The file declares a linear format and transfer;
// the sRGB result follows from the push flag.
TEST_F(Ktx2Test, ReadsZstdSupercompressedLevels) {
    Ktx2Spec const spec = rgba8Chain(2);
    std::vector<uint8_t> const file = makeKtx2(spec);
    Texture* t = push(file, Flags::sRGB);
    ASSERT_NE(t, nullptr) << message();
    EXPECT_EQ(t->getFormat(), Texture::InternalFormat::SRGB8_A8);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(level(t, i), spec.levels[i]) << "level " << i;
    }
}

// Checks that block formats reach the texture byte for byte, and that the push flag selects the
// linear or the sRGB variant of the same format.
TEST_F(Ktx2Test, KeepsBlockCompressedData) {
    struct Case { uint32_t vk; Texture::InternalFormat linear; Texture::InternalFormat srgb;
            size_t blockBytes; uint32_t blockWidth; };
    Case const cases[] = {
        { 145, Texture::InternalFormat::RGBA_BPTC_UNORM,
                Texture::InternalFormat::SRGB_ALPHA_BPTC_UNORM, 16, 4 },
        { 131, Texture::InternalFormat::DXT1_RGB, Texture::InternalFormat::DXT1_SRGB, 8, 4 },
        { 147, Texture::InternalFormat::ETC2_RGB8, Texture::InternalFormat::ETC2_SRGB8, 8, 4 },
        { 171, Texture::InternalFormat::RGBA_ASTC_8x8,
                Texture::InternalFormat::SRGB8_ALPHA8_ASTC_8x8, 16, 8 },
    };
    for (Case const& c : cases) {
        // 10x10 texels: whole blocks cover 12x12 (4x4 blocks) or 16x16 (8x8 blocks).
        Ktx2Spec spec;
        spec.vkFormat = c.vk;
        spec.width = spec.height = 10;
        // Rounds up to whole blocks per side. With 4-wide blocks (10 + 3) / 4 = 3, so 9 blocks, or
        // 144 bytes at 16 bytes each; with 8-wide blocks (10 + 7) / 8 = 2, so 4 blocks and 64
        // bytes.
        size_t const blocks = (10 + c.blockWidth - 1) / c.blockWidth;
        spec.levels = { sequence(blocks * blocks * c.blockBytes, 3) };
        for (Flags flags : { Flags::NONE, Flags::sRGB }) {
            Texture* t = push(makeKtx2(spec), flags);
            ASSERT_NE(t, nullptr) << "vk " << c.vk << ": " << message();
            EXPECT_EQ(t->getFormat(), flags == Flags::sRGB ? c.srgb : c.linear) << c.vk;
            EXPECT_EQ(level(t, 0), spec.levels[0]) << c.vk;
        }
        // One block short.
        spec.levels[0].resize(spec.levels[0].size() - c.blockBytes);
        // makeKtx2 writes index lengths that match the shortened data, so the container agrees
        // with itself. The shortage shows only against the size that follows from the dimensions
        // and format, for example 128 bytes where 144 are needed.
        EXPECT_EQ(push(makeKtx2(spec)), nullptr) << c.vk;
        EXPECT_NE(message().find("level 0"), std::string::npos) << message();
    }
}

// A count field of 0 in KTX2 asks the loader to generate mips, yet the file still stores its base
// level. The provider must read that one level and not treat the file as empty. The 2x1 image with
// 3 bytes per texel takes 6 bytes.
TEST_F(Ktx2Test, LevelCountZeroStoresOneLevel) {
    Ktx2Spec spec;
    spec.levelCountField = 0;
    spec.vkFormat = 23;     // R8G8B8_UNORM
    spec.width = 2;
    spec.height = 1;
    spec.levels = { sequence(6, 1) };
    Texture* t = push(makeKtx2(spec));
    ASSERT_NE(t, nullptr) << message();
    EXPECT_EQ(t->getLevels(), 1u);
    EXPECT_EQ(t->getFormat(), Texture::InternalFormat::RGB8);
    EXPECT_EQ(level(t, 0), spec.levels[0]);
}

// ---- Basis Universal payloads: no transcoder ----

TEST_F(Ktx2Test, SampleModelBasisPayloadsAreRefused) {
    struct Case { const char* path; const char* kind; };
    for (Case c : { Case{ "valid/BoxTexturedKTX2/2d_etc1s.ktx2", "BasisLZ/ETC1S" },
                 Case{ "valid/BoxTexturedKTX2/2d_uastc.ktx2", "UASTC" } }) {
        std::vector<uint8_t> const bytes = readFile(modelPath(c.path));
        if (bytes.empty()) {
            // The skip leaves the whole test, so a missing first image also leaves the second one
            // unchecked.
            GTEST_SKIP() << "model image absent: " << c.path;
        }
        EXPECT_EQ(push(bytes, Flags::sRGB), nullptr) << c.path;
        std::string const m = message();
        EXPECT_NE(m.find("Basis Universal"), std::string::npos) << m;
        EXPECT_NE(m.find(c.kind), std::string::npos) << m;
        EXPECT_NE(m.find("no Basis Universal transcoder"), std::string::npos) << m;
    }
    EXPECT_EQ(headless::getTextureCount(*engine), 0u);
}

// The levels hold plain RGBA bytes and the scheme is 0, so the kind named in the message has to
// come from the descriptor's colour model: 166 for UASTC, 163 for ETC1S.
TEST_F(Ktx2Test, BasisColourModelsAreRefusedByName) {
    for (uint8_t model : { uint8_t(166), uint8_t(163) }) {
        Ktx2Spec spec = rgba8Chain(0);
        spec.vkFormat = 0;
        spec.colorModel = model;
        EXPECT_EQ(push(makeKtx2(spec)), nullptr);
        EXPECT_NE(message().find(model == 166 ? "UASTC" : "ETC1S"), std::string::npos)
                << message();
    }
}

// ---- hostile files ----

struct Hostile {
    // Also becomes the gtest parameter name, so it must be unique in its suite and use only
    // letters, digits and underscores.
    const char* label;
    // Edits the finished container in place. It is a plain function pointer, so the lambdas in the
    // table cannot capture anything.
    void (*mutate)(std::vector<uint8_t>& file);
};

class Ktx2Hostile : public Ktx2Test, public ::testing::WithParamInterface<Hostile> {};

// An entry is 24 bytes: the level's offset at +0, its stored length at +8 and its uncompressed
// length at +16, each a little-endian 64-bit value.
constexpr size_t LEVEL0 = 80;   // first level index entry

// The numbers are byte offsets into the layout written by makeKtx2 and must follow it if that
// changes. The base file has three index entries (80 to 152) and a descriptor up to 180; level 0
// starts at the next multiple of 16, 192, and the file ends at 276.
INSTANTIATE_TEST_SUITE_P(Files, Ktx2Hostile, ::testing::Values(
        Hostile{ "bad_identifier", [](std::vector<uint8_t>& f) { f[5] = '1'; } },
        Hostile{ "zero_width", [](std::vector<uint8_t>& f) { putU32(f, 20, 0); } },
        Hostile{ "huge_size", [](std::vector<uint8_t>& f) {
            // At 4 bytes per texel the size is just under 2^64, but computed in 32 bits it would
            // wrap to 4 and look tiny.
            putU32(f, 20, 0x7FFFFFFF);
            putU32(f, 24, 0x7FFFFFFF);
        } },
        Hostile{ "unknown_format", [](std::vector<uint8_t>& f) { putU32(f, 12, 1000); } },
        Hostile{ "undefined_format", [](std::vector<uint8_t>& f) { putU32(f, 12, 0); } },
        Hostile{ "cubemap", [](std::vector<uint8_t>& f) { putU32(f, 36, 6); } },
        Hostile{ "array", [](std::vector<uint8_t>& f) { putU32(f, 32, 4); } },
        Hostile{ "volume", [](std::vector<uint8_t>& f) { putU32(f, 28, 4); } },
        Hostile{ "too_many_levels", [](std::vector<uint8_t>& f) { putU32(f, 40, 4); } },
        Hostile{ "absurd_level_count", [](std::vector<uint8_t>& f) {
            // An index of that many 24-byte entries would need about 103 GB, so the count has to
            // be rejected before it is used to walk the index.
            putU32(f, 40, 0xFFFFFFFF);
        } },
        Hostile{ "zlib", [](std::vector<uint8_t>& f) { putU32(f, 44, 3); } },
        Hostile{ "unknown_scheme", [](std::vector<uint8_t>& f) { putU32(f, 44, 99); } },
        Hostile{ "dfd_outside", [](std::vector<uint8_t>& f) { putU32(f, 48, 0xFFFFFFF0); } },
        Hostile{ "dfd_too_long", [](std::vector<uint8_t>& f) { putU32(f, 52, 0xFFFFFFFF); } },
        Hostile{ "kvd_outside", [](std::vector<uint8_t>& f) {
            // Offset and length each fit in the file; only their sum, 10 + 276 = 286, passes the
            // end.
            putU32(f, 56, 10);
            putU32(f, 60, uint32_t(f.size()));
        } },
        Hostile{ "sgd_wraps", [](std::vector<uint8_t>& f) {
            // 16 plus 2^64 - 1 wraps to 15, so a check that simply adds offset and length would
            // accept this range.
            putU64(f, 64, 16);
            putU64(f, 72, ~uint64_t(0));
        } },
        Hostile{ "level_offset_outside", [](std::vector<uint8_t>& f) {
            // The offset equals the file size, the first position with no byte behind it.
            putU64(f, LEVEL0, f.size());
        } },
        Hostile{ "level_offset_wraps", [](std::vector<uint8_t>& f) {
            // The offset is 2^64 - 9; adding the length of 64 wraps to 55, which looks like a
            // position inside the file.
            putU64(f, LEVEL0, ~uint64_t(0) - 8);
        } },
        Hostile{ "level_length_wraps", [](std::vector<uint8_t>& f) {
            // Here the length makes the sum wrap: 192 + 2^64 - 1 gives 191.
            putU64(f, LEVEL0 + 8, ~uint64_t(0));
        } },
        Hostile{ "level_length_short", [](std::vector<uint8_t>& f) {
            putU64(f, LEVEL0 + 8, 63);
        } },
        Hostile{ "level_length_long", [](std::vector<uint8_t>& f) {
            // Bytes 192 to 257 still lie inside the 276-byte file, so a range check passes and the
            // exact size of 64 has to be enforced. The case of 63 above tests the other side.
            putU64(f, LEVEL0 + 8, 65);
        } }),
        [](auto const& info) { return std::string(info.param.label); });

// The same container without the mutation is accepted in ReadsUncompressedRgba8Levels. A refusal
// must also leave no texture behind in the engine.
TEST_P(Ktx2Hostile, IsRefusedWithAMessage) {
    std::vector<uint8_t> file = makeKtx2(rgba8Chain(0));
    GetParam().mutate(file);
    EXPECT_EQ(push(file), nullptr);
    EXPECT_FALSE(message().empty());
    EXPECT_EQ(headless::getTextureCount(*engine), 0u);
}

// Same shape as Hostile, but its mutations are applied to a container with zstd-compressed levels.
struct HostileZstd {
    const char* label;
    void (*mutate)(std::vector<uint8_t>& file);
};

class Ktx2HostileZstd : public Ktx2Test, public ::testing::WithParamInterface<HostileZstd> {};

INSTANTIATE_TEST_SUITE_P(Files, Ktx2HostileZstd, ::testing::Values(
        HostileZstd{ "claims_more", [](std::vector<uint8_t>& f) {
            // The frame really holds 64 bytes, so this claim and the 32 below both disagree with
            // the frame and with the image size.
            putU64(f, LEVEL0 + 16, 128);
        } },
        HostileZstd{ "claims_less", [](std::vector<uint8_t>& f) {
            putU64(f, LEVEL0 + 16, 32);
        } },
        HostileZstd{ "frame_cut", [](std::vector<uint8_t>& f) {
            uint64_t length = 0;
            // Rebuilds the little-endian stored length from its highest byte down, the reverse of
            // putU64.
            for (int i = 7; i >= 0; --i) {
                length = length << 8 | f[LEVEL0 + 8 + i];
            }
            // Only the index shrinks; the bytes stay in the file, so the range is valid but the
            // frame lacks its last two bytes.
            putU64(f, LEVEL0 + 8, length - 2);
        } },
        HostileZstd{ "frame_corrupt", [](std::vector<uint8_t>& f) {
            uint64_t offset = 0;
            for (int i = 7; i >= 0; --i) {
                offset = offset << 8 | f[LEVEL0 + i];
            }
            // Inverts the first byte of level 0's frame, turning 0x28 into 0xD7, so the data no
            // longer starts as a zstd frame.
            f[offset] ^= 0xFF;      // the frame magic
        } }),
        [](auto const& info) { return std::string(info.param.label); });

// The header and the other levels are intact, so the message must point at the level that was
// changed.
TEST_P(Ktx2HostileZstd, IsRefusedWithAMessage) {
    std::vector<uint8_t> file = makeKtx2(rgba8Chain(2));
    GetParam().mutate(file);
    EXPECT_EQ(push(file), nullptr);
    EXPECT_NE(message().find("level 0"), std::string::npos) << message();
}

// Tries each length from 0 to one byte short of the full file. Even the last cut must fail,
// because the file ends with level 2's data and has no padding after it.
TEST_F(Ktx2Test, EveryTruncationIsRefused) {
    for (uint32_t scheme : { 0u, 2u }) {
        std::vector<uint8_t> const file = makeKtx2(rgba8Chain(scheme));
        for (size_t size = 0; size < file.size(); ++size) {
            // An exact-size copy, so reading past the end is caught by the sanitizers.
            std::vector<uint8_t> const cut(file.begin(), file.begin() + long(size));
            // An empty vector may return a null or a non-null data pointer, so length 0 passes
            // null explicitly.
            Texture* t = provider->pushTexture(cut.empty() ? nullptr : cut.data(), cut.size(),
                    "image/ktx2", Flags::NONE);
            EXPECT_EQ(t, nullptr) << "scheme " << scheme << ", " << size << " bytes";
        }
    }
    EXPECT_EQ(headless::getTextureCount(*engine), 0u);
}

// The bytes are a valid KTX2 file, so the refusal depends on the declared type alone, which the
// message must quote.
TEST_F(Ktx2Test, OtherMimeTypesAreRefused) {
    std::vector<uint8_t> const file = makeKtx2(rgba8Chain(0));
    EXPECT_EQ(provider->pushTexture(file.data(), file.size(), "image/png", Flags::NONE), nullptr);
    EXPECT_NE(message().find("image/png"), std::string::npos);
}

TEST_F(Ktx2Test, RandomByteFlipsNeverCrash) {
    // Whatever a flipped byte does, the result is a texture or a refusal with a message.
    std::vector<uint8_t> const original = makeKtx2(rgba8Chain(2));
    // The fixed seed makes each run produce the same files, so a failing round can be repeated.
    uint32_t state = 12345;
    auto next = [&state] {
        // A linear congruential generator modulo 2^32. Its low bits have short periods, so the
        // shift drops the lowest eight.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> file = original;
        for (int flips = 1 + int(next() % 3); flips > 0; --flips) {
            // The mask is between 1 and 255, so no single flip leaves its byte unchanged.
            file[next() % file.size()] ^= uint8_t(1 + next() % 255);
        }
        Texture* t = push(file);
        if (t) {
            // Popping at once keeps the queue empty between rounds, so the popped pointer must be
            // this round's texture and accepted ones do not pile up.
            EXPECT_EQ(provider->popTexture(), t);
            engine->destroy(t);
        } else {
            EXPECT_FALSE(message().empty());
        }
    }
}
