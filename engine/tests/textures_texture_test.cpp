// Textures keep their texels on the CPU: levels, regions, layouts and mipmaps.
#include "support/MaterialsTestSupport.h"

#include "core/materials/FTexture.h"

#include <filament/Engine.h>
#include <filament/Texture.h>

#include <headless/InspectMaterials.h>

#include <utils/Panic.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <vector>

using namespace filament;
using velkari::test::EngineTest;

namespace {

using PBD = Texture::PixelBufferDescriptor;

// A descriptor over a copy of `bytes` that counts its releases.
PBD describe(std::vector<uint8_t> const& bytes, Texture::Format format, Texture::Type type,
        int* released) {
    // The descriptor holds only a pointer, so the bytes need a heap copy that lives until the
    // release callback runs. Owner carries that copy and the counter, because a lambda passed as a
    // plain function pointer can't capture them.
    auto* copy = new std::vector<uint8_t>(bytes);
    struct Owner { std::vector<uint8_t>* data; int* released; };
    auto* owner = new Owner{ copy, released };
    return PBD(copy->data(), copy->size(), format, type, 1, 0, 0, 0,
            [](void*, size_t, void* user) {
                auto* o = static_cast<Owner*>(user);
                if (o->released) {
                    ++*o->released;
                }
                delete o->data;
                delete o;
            },
            owner);
}

// A null pointer from getTextureData becomes an empty vector, which is how the tests see that a
// level has nothing stored. The result is a copy, so later writes to the texture don't change it.
std::vector<uint8_t> levelBytes(Texture const* t, size_t level) {
    size_t size = 0;
    uint8_t const* data = headless::getTextureData(t, level, &size);
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{};
}

} // namespace

TEST_F(EngineTest, TextureDescribesItsLevels) {
    // 0xff asks for more levels than the size allows, and the build is expected to cut it to the
    // full chain: 300, 150, 75, 37, 18, 9, 4, 2, 1.
    Texture* t = Texture::Builder().width(300).height(100).levels(0xff)
            .format(Texture::InternalFormat::SRGB8_A8).build(*engine);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getLevels(), 9u);      // 300 -> 1 in 9 halvings
    EXPECT_EQ(t->getWidth(), 300u);
    EXPECT_EQ(t->getHeight(), 100u);
    EXPECT_EQ(t->getWidth(3), 37u);
    // 100 halved seven times would be 0, so the side is held at 1.
    EXPECT_EQ(t->getHeight(7), 1u);
    EXPECT_EQ(t->getFormat(), Texture::InternalFormat::SRGB8_A8);
    EXPECT_EQ(t->getTarget(), Texture::Sampler::SAMPLER_2D);
    EXPECT_EQ(levelBytes(t, 0).size(), 0u);     // nothing set yet
    EXPECT_TRUE(engine->destroy(t));
    // The pointer is stale by now; destroy has to report that it no longer knows the texture.
    EXPECT_FALSE(engine->destroy(t));
}

TEST_F(EngineTest, TextureBuilderRefusesBadSizes) {
    EXPECT_THROW(Texture::Builder().width(0).height(4).build(*engine), utils::PreconditionPanic);
    EXPECT_THROW(Texture::Builder().width(4).height(20000).build(*engine),
            utils::PreconditionPanic);
    // A throwing build must not leave a texture registered with the engine.
    EXPECT_EQ(headless::getTextureCount(*engine), 0u);
}

TEST_F(EngineTest, SetImageCopiesAndReleasesTheBuffer) {
    Texture* t = Texture::Builder().width(2).height(2).levels(2).build(*engine);
    std::vector<uint8_t> pixels(16);
    // Values 1 to 16 are distinct and nonzero, so a moved or unwritten byte shows.
    std::iota(pixels.begin(), pixels.end(), uint8_t(1));
    int released = 0;
    t->setImage(*engine, 0, describe(pixels, Texture::Format::RGBA, Texture::Type::UBYTE,
            &released));
    // The count is read straight after the call, so the buffer has to be released before setImage
    // returns.
    EXPECT_EQ(released, 1);
    EXPECT_EQ(levelBytes(t, 0), pixels);
    EXPECT_EQ(levelBytes(t, 1).size(), 0u);

    // A region: one pixel at (1, 0) of level 0.
    t->setImage(*engine, 0, 1, 0, 0, 1, 1, 1,
            describe({ 90, 91, 92, 93 }, Texture::Format::RGBA, Texture::Type::UBYTE, &released));
    EXPECT_EQ(released, 2);
    std::vector<uint8_t> expected = pixels;
    expected[4] = 90, expected[5] = 91, expected[6] = 92, expected[7] = 93;
    EXPECT_EQ(levelBytes(t, 0), expected);
    engine->destroy(t);
}

// A first write that covers part of a level leaves the rest of it zero.
TEST_F(EngineTest, FirstWriteOfAPartLeavesTheRestZero) {
    struct Case {
        const char* label;
        Texture::Sampler sampler;
        uint32_t x, y, z, width, height;
    };
    Case const cases[] = {
        { "one texel of a 2D level", Texture::Sampler::SAMPLER_2D, 2, 1, 0, 1, 1 },
        { "a row of a 2D level", Texture::Sampler::SAMPLER_2D, 0, 3, 0, 4, 1 },
        { "one face of a cubemap", Texture::Sampler::SAMPLER_CUBEMAP, 0, 0, 3, 4, 4 },
    };
    for (Case const& c : cases) {
        Texture* t = Texture::Builder().width(4).height(4).sampler(c.sampler).build(*engine);
        size_t const texels = size_t(c.width) * c.height;
        t->setImage(*engine, 0, c.x, c.y, c.z, c.width, c.height, 1,
                describe(std::vector<uint8_t>(texels * 4, 0x5A), Texture::Format::RGBA,
                        Texture::Type::UBYTE, nullptr));
        std::vector<uint8_t> const stored = levelBytes(t, 0);
        // A cubemap level keeps its six faces in one buffer, 384 bytes here against 64 for the 2D
        // level.
        size_t const layers = c.sampler == Texture::Sampler::SAMPLER_CUBEMAP ? 6 : 1;
        ASSERT_EQ(stored.size(), 4u * 4u * 4u * layers) << c.label;
        std::vector<uint8_t> expected(stored.size(), 0);
        for (uint32_t y = c.y; y < c.y + c.height; ++y) {
            for (uint32_t x = c.x; x < c.x + c.width; ++x) {
                // Faces come first, then rows, then texels: texel (2, 1) of the 2D level starts at
                // ((0 * 4 + 1) * 4 + 2) * 4 = 24, and face 3 at (3 * 4) * 4 * 4 = 192.
                size_t const at = ((size_t(c.z) * 4 + y) * 4 + x) * 4;
                std::fill(expected.begin() + at, expected.begin() + at + 4, 0x5A);
            }
        }
        EXPECT_EQ(stored, expected) << c.label;
        engine->destroy(t);
    }
}

// A decoder's buffer handed over whole becomes the level itself.
TEST_F(EngineTest, AdoptedLevelIsKeptWithoutACopy) {
    Texture* t = Texture::Builder().width(4).height(2).levels(0xff).build(*engine);
    FTexture& stored = downcast(*t);
    // Allocated with malloc because the TexelBuffer is given free to release it; new would not
    // pair with that.
    auto* bytes = static_cast<uint8_t*>(malloc(32));
    std::iota(bytes, bytes + 32, uint8_t(1));
    stored.adoptImage(0, Texture::Format::RGBA, Texture::Type::UBYTE,
            TexelBuffer(bytes, 32, free));
    size_t size = 0;
    EXPECT_EQ(headless::getTextureData(t, 0, &size), bytes);
    EXPECT_EQ(size, 32u);

    // A buffer of another size than the level's, or a level past the chain, is refused (and
    // freed); the level keeps its texels.
    EXPECT_THROW(stored.adoptImage(0, Texture::Format::RGBA, Texture::Type::UBYTE,
            TexelBuffer(static_cast<uint8_t*>(malloc(28)), 28, free)), utils::PreconditionPanic);
    // The 32 bytes are right for RGBA, but 4x2 RGB texels take 24.
    EXPECT_THROW(stored.adoptImage(0, Texture::Format::RGB, Texture::Type::UBYTE,
            TexelBuffer(static_cast<uint8_t*>(malloc(32)), 32, free)), utils::PreconditionPanic);
    // The chain is 4x2, 2x1, 1x1, so level 2 is the last; 4 bytes would suit a 1x1 level, which
    // leaves the index as the only thing wrong.
    EXPECT_THROW(stored.adoptImage(3, Texture::Format::RGBA, Texture::Type::UBYTE,
            TexelBuffer(static_cast<uint8_t*>(malloc(4)), 4, free)), utils::PreconditionPanic);
    EXPECT_EQ(headless::getTextureData(t, 0, &size), bytes);

    stored.generateMipmaps();
    std::vector<uint8_t> const level1 = levelBytes(t, 1);
    ASSERT_EQ(level1.size(), 8u);
    EXPECT_EQ(level1[0], 11);   // (1 + 5 + 17 + 21 + 2) / 4
    engine->destroy(t);

    // 64 bytes would fill an uncompressed 4x4 RGBA level, yet a block-compressed texture has to
    // refuse them.
    Texture* compressed = Texture::Builder().width(4).height(4)
            .format(Texture::InternalFormat::RGBA_BPTC_UNORM).build(*engine);
    EXPECT_THROW(downcast(*compressed).adoptImage(0, Texture::Format::RGBA,
            Texture::Type::UBYTE, TexelBuffer(static_cast<uint8_t*>(malloc(64)), 64, free)),
            utils::PreconditionPanic);
    engine->destroy(compressed);
}

TEST_F(EngineTest, SetImageHonoursStrideOffsetsAndAlignment) {
    Texture* t = Texture::Builder().width(2).height(2).build(*engine);
    // Rows of 3 RGB pixels (9 bytes) padded to 12; the image starts at pixel (1, 1).
    std::vector<uint8_t> source(12 * 3, 0);
    for (size_t y = 0; y < 3; ++y) {
        for (size_t x = 0; x < 3; ++x) {
            for (size_t c = 0; c < 3; ++c) {
                // Each value spells its position: row 2, column 1, channel 0 is 210. The largest,
                // 222, still fits in a byte.
                source[y * 12 + x * 3 + c] = uint8_t(y * 100 + x * 10 + c);
            }
        }
    }
    auto* copy = new std::vector<uint8_t>(source);
    // The arguments after the type are alignment 4, left 1, top 1 and stride 3. Rows of 3 * 3 = 9
    // bytes round up to 12, so reading starts at byte 12 + 3 = 15, which holds 110.
    t->setImage(*engine, 0, PBD(copy->data(), copy->size(), Texture::Format::RGB,
            Texture::Type::UBYTE, 4, 1, 1, 3,
            [](void*, size_t, void* user) { delete static_cast<std::vector<uint8_t>*>(user); },
            copy));
    // Padding and skipped pixels are gone, and the texels stay three bytes wide as they were sent.
    std::vector<uint8_t> const expected = { 110, 111, 112, 120, 121, 122,
                                            210, 211, 212, 220, 221, 222 };
    EXPECT_EQ(levelBytes(t, 0), expected);
    engine->destroy(t);
}

TEST_F(EngineTest, SetImageRefusesWhatDoesNotFit) {
    Texture* t = Texture::Builder().width(4).height(4).levels(3).build(*engine);
    int released = 0;
    std::vector<uint8_t> const small(4 * 4 * 4 - 1);
    EXPECT_THROW(t->setImage(*engine, 0, describe(small, Texture::Format::RGBA,
            Texture::Type::UBYTE, &released)), utils::PreconditionPanic);
    // Three levels are numbered 0 to 2, so 3 is the first past the end.
    EXPECT_THROW(t->setImage(*engine, 3, describe(std::vector<uint8_t>(64), Texture::Format::RGBA,
            Texture::Type::UBYTE, &released)), utils::PreconditionPanic);
    // The region starts at x = 3 and is 2 wide, so it ends at 5 in a level of 4; its 8 bytes are
    // the right amount.
    EXPECT_THROW(t->setImage(*engine, 0, 3, 0, 0, 2, 1, 1, describe(std::vector<uint8_t>(8),
            Texture::Format::RGBA, Texture::Type::UBYTE, &released)), utils::PreconditionPanic);
    // Every refused buffer was still handed back.
    EXPECT_EQ(released, 3);
    EXPECT_EQ(levelBytes(t, 0).size(), 0u);
    engine->destroy(t);
}

TEST_F(EngineTest, CompressedLevelsTakeWholeBlocks) {
    // 6x6 of 4x4 BC7 blocks: 2x2 blocks of 16 bytes.
    Texture* t = Texture::Builder().width(6).height(6).levels(2)
            .format(Texture::InternalFormat::RGBA_BPTC_UNORM).build(*engine);
    std::vector<uint8_t> blocks(64);
    std::iota(blocks.begin(), blocks.end(), uint8_t(0));
    auto* copy = new std::vector<uint8_t>(blocks);
    auto release = [](void*, size_t, void* u) { delete static_cast<std::vector<uint8_t>*>(u); };
    t->setImage(*engine, 0, PBD(copy->data(), copy->size(),
            backend::CompressedPixelDataType::RGBA_BPTC_UNORM, 64, release, copy));
    EXPECT_EQ(levelBytes(t, 0), blocks);

    // Uncompressed data, another block format, or too few blocks are refused.
    EXPECT_THROW(t->setImage(*engine, 1, describe(std::vector<uint8_t>(64), Texture::Format::RGBA,
            Texture::Type::UBYTE, nullptr)), utils::PreconditionPanic);
    // Level 1 is 3x3, which still takes one whole 16-byte block. The size is therefore right here
    // and only the block format differs.
    auto* other = new std::vector<uint8_t>(16);
    EXPECT_THROW(t->setImage(*engine, 1, PBD(other->data(), other->size(),
            backend::CompressedPixelDataType::DXT5_RGBA, 16, release, other)),
            utils::PreconditionPanic);
    // Half a block: the format matches but 8 bytes are fewer than 16.
    auto* shortData = new std::vector<uint8_t>(8);
    EXPECT_THROW(t->setImage(*engine, 1, PBD(shortData->data(), shortData->size(),
            backend::CompressedPixelDataType::RGBA_BPTC_UNORM, 8, release, shortData)),
            utils::PreconditionPanic);
    engine->destroy(t);
}

TEST_F(EngineTest, GenerateMipmapsAveragesBoxes) {
    Texture* t = Texture::Builder().width(4).height(2).levels(0xff).build(*engine);
    ASSERT_EQ(t->getLevels(), 3u);
    // One channel varies: 0 10 20 30 / 40 50 60 70.
    std::vector<uint8_t> pixels(4 * 2 * 4, 255);
    for (size_t i = 0; i < 8; ++i) {
        // Writes the first channel only; the others keep 255, so their means must stay 255 as
        // well.
        pixels[i * 4] = uint8_t(i * 10);
    }
    t->setImage(*engine, 0, describe(pixels, Texture::Format::RGBA, Texture::Type::UBYTE,
            nullptr));
    t->generateMipmaps(*engine);
    std::vector<uint8_t> const level1 = levelBytes(t, 1);
    ASSERT_EQ(level1.size(), 2u * 1u * 4u);
    EXPECT_EQ(level1[0], 25);   // (0 + 10 + 40 + 50) / 4
    EXPECT_EQ(level1[4], 45);   // (20 + 30 + 60 + 70) / 4
    EXPECT_EQ(level1[3], 255);
    std::vector<uint8_t> const level2 = levelBytes(t, 2);
    ASSERT_EQ(level2.size(), 4u);
    // The mean of 25 and 45, equal to the mean of level 0's eight values, 280 / 8.
    EXPECT_EQ(level2[0], 35);
    engine->destroy(t);
}
