// PNG and JPEG decoding through the stb provider.
#include "support/MaterialsTestSupport.h"

#include <filament/Engine.h>
#include <filament/Texture.h>

#include <gltfio/TextureProvider.h>

#include <headless/InspectMaterials.h>

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace filament;
using namespace filament::gltfio;
using velkari::test::EngineTest;
using velkari::test::modelPath;
using velkari::test::readFile;
using Flags = TextureProvider::TextureFlags;

namespace {

// Checks the provider from createStbProvider: PNG and JPEG bytes must become RGBA8 textures with
// mips, and bad input must give null with a message. Most inputs are made in memory by encodePng
// or damaged from its output; others are sample model images, whose tests skip when the file is
// absent. The fixture ties one provider to the engine of each test. Pushed textures wait in the
// provider's queue, where TearDown collects them unless the test has popped and destroyed them
// itself.
class StbTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        provider.reset(createStbProvider(engine));
    }
    // Drains the queue while the engine is still alive, then releases the provider before the base
    // class destroys the engine.
    void TearDown() override {
        while (Texture* t = provider->popTexture()) {
            engine->destroy(t);
        }
        provider.reset();
        EngineTest::TearDown();
    }

    std::unique_ptr<TextureProvider> provider;
};

// Expects tightly packed rows, since the stride passed to the writer is width * components. If
// encoding fails without output the result is empty.
std::vector<uint8_t> encodePng(int width, int height, int components,
        std::vector<uint8_t> const& pixels) {
    std::vector<uint8_t> out;
    // The writer takes a C function pointer, so the lambda cannot capture and receives the output
    // vector through context. Appending keeps the result right however many pieces the data
    // arrives in.
    stbi_write_png_to_func([](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        auto const* p = static_cast<uint8_t const*>(data);
        bytes->insert(bytes->end(), p, p + size);
    }, &out, width, height, components, pixels.data(), width * components);
    return out;
}

} // namespace

TEST_F(StbTest, DecodesPngToRgba8WithMips) {
    // 3x2 RGB: alpha is filled in.
    std::vector<uint8_t> const rgb = { 255, 0, 0,   0, 255, 0,   0, 0, 255,
                                       10, 20, 30,  40, 50, 60,  70, 80, 90 };
    std::vector<uint8_t> const png = encodePng(3, 2, 3, rgb);
    ASSERT_FALSE(png.empty());
    Texture* t = provider->pushTexture(png.data(), png.size(), "image/png", Flags::NONE);
    ASSERT_NE(t, nullptr) << provider->getPushMessage();
    EXPECT_EQ(provider->getPushMessage(), nullptr);
    EXPECT_EQ(t->getWidth(), 3u);
    EXPECT_EQ(t->getHeight(), 2u);
    // Halving 3x2 and rounding down gives 1x1, so the full chain has two levels.
    EXPECT_EQ(t->getLevels(), 2u);
    EXPECT_EQ(t->getFormat(), Texture::InternalFormat::RGBA8);
    size_t size = 0;
    uint8_t const* texels = headless::getTextureData(t, 0, &size);
    // Must be an ASSERT: the loop below indexes 24 bytes and should not run on a shorter buffer.
    ASSERT_EQ(size, 3u * 2u * 4u);
    for (size_t i = 0; i < 6; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            // The source has a stride of 3 and the texture one of 4: for pixel 4, channel 1,
            // texels[17] must equal rgb[13], which is 50.
            EXPECT_EQ(texels[i * 4 + c], rgb[i * 3 + c]) << "pixel " << i << " channel " << c;
        }
        EXPECT_EQ(texels[i * 4 + 3], 255);
    }
    // Checks that the second level exists and has the size of one texel; its filtered colour is
    // not compared.
    EXPECT_NE(headless::getTextureData(t, 1, &size), nullptr);
    EXPECT_EQ(size, 1u * 1u * 4u);
}

// The same kind of PNG gives a linear or an sRGB format depending on the flag passed with the
// push.
TEST_F(StbTest, SrgbFlagPicksAnSrgbFormat) {
    std::vector<uint8_t> const png = encodePng(1, 1, 4, { 1, 2, 3, 4 });
    Texture* t = provider->pushTexture(png.data(), png.size(), "image/png", Flags::sRGB);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getFormat(), Texture::InternalFormat::SRGB8_A8);
}

// Follows two good pushes and one failed push through the queue. The failed one must not be
// counted, and textures must come out in the order they went in.
TEST_F(StbTest, QueueCountsPushesAndPops) {
    std::vector<uint8_t> const png = encodePng(1, 1, 4, { 1, 2, 3, 4 });
    Texture* a = provider->pushTexture(png.data(), png.size(), "image/png", Flags::NONE);
    Texture* b = provider->pushTexture(png.data(), png.size(), "image/png", Flags::NONE);
    // Five bytes are less than the 8-byte PNG signature.
    EXPECT_EQ(provider->pushTexture(png.data(), 5, "image/png", Flags::NONE), nullptr);
    provider->updateQueue();
    // Waits for outstanding decoding, so the decoded count below does not depend on when the
    // provider does that work.
    provider->waitForCompletion();
    EXPECT_EQ(provider->getPushedCount(), 2u);
    EXPECT_EQ(provider->getDecodedCount(), 2u);
    EXPECT_EQ(provider->popTexture(), a);
    EXPECT_EQ(provider->popTexture(), b);
    EXPECT_EQ(provider->popTexture(), nullptr);
    // Three pops were made, but the one that returned null does not count.
    EXPECT_EQ(provider->getPoppedCount(), 2u);
    EXPECT_EQ(provider->getPopMessage(), nullptr);
    // Both textures have left the queue, so TearDown can no longer destroy them.
    engine->destroy(a);
    engine->destroy(b);
}

struct BadImage {
    // Used as the gtest parameter name, so it must be unique and made of letters, digits and
    // underscores.
    const char* label;
    std::vector<uint8_t> bytes;
    const char* mime;
};

class StbRefusal : public StbTest, public ::testing::WithParamInterface<BadImage> {};

// Runs while gtest registers the suite, before a fixture is set up, so it must not rely on an
// engine or provider.
std::vector<BadImage> badImages() {
    std::vector<uint8_t> const png = encodePng(4, 4, 4, std::vector<uint8_t>(64, 7));
    // 33 bytes are the 8-byte signature plus the IHDR chunk: 4 for length, 4 for type, 13 of data
    // and 4 for the checksum.
    std::vector<uint8_t> const header(png.begin(), png.begin() + 33);   // IHDR only
    // The closing IEND chunk takes 12 of these 20 bytes; the other 8 come off the end of the image
    // data chunk.
    std::vector<uint8_t> truncated(png.begin(), png.end() - 20);
    // The width starts at byte 16, after the signature and the chunk's length and type. It is
    // big-endian, so 00 01 86 A0 reads as 0x186A0 = 100000.
    std::vector<uint8_t> huge = png;
    // IHDR width: claim 100000 pixels.
    huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xA0;
    // The last entry is an intact PNG, so it can be refused only for its MIME type; the others
    // declare a type that the provider accepts elsewhere in these tests.
    return {
        { "garbage", { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd' }, "image/png" },
        { "png_header_only", header, "image/png" },
        { "png_truncated", truncated, "image/png" },
        { "png_too_wide", huge, "image/png" },
        { "jpeg_magic_only", { 0xFF, 0xD8, 0xFF, 0xE0, 0, 16 }, "image/jpeg" },
        { "wrong_mime", png, "image/gif" },
    };
}

INSTANTIATE_TEST_SUITE_P(Images, StbRefusal, ::testing::ValuesIn(badImages()),
        [](auto const& info) { return std::string(info.param.label); });

TEST_P(StbRefusal, GivesNullWithAMessage) {
    BadImage const& image = GetParam();
    EXPECT_EQ(provider->pushTexture(image.bytes.data(), image.bytes.size(), image.mime,
            Flags::NONE), nullptr);
    // Stops the test here when there is no message, because strlen on a null pointer is undefined.
    ASSERT_NE(provider->getPushMessage(), nullptr);
    EXPECT_GT(strlen(provider->getPushMessage()), 0u);
    EXPECT_EQ(provider->getPushedCount(), 0u);
    // A refusal must not leave a half-made texture in the engine.
    EXPECT_EQ(headless::getTextureCount(*engine), 0u);
}

// The size is not zero, so the provider has to notice the null pointer itself before reading.
TEST_F(StbTest, NullDataIsRefused) {
    EXPECT_EQ(provider->pushTexture(nullptr, 10, "image/png", Flags::NONE), nullptr);
    EXPECT_NE(provider->getPushMessage(), nullptr);
}

// A sample image with the dimensions its decoded texture must have.
struct ModelImage {
    const char* path;
    const char* mime;
    size_t width;
    size_t height;
};

class StbModelImage : public StbTest, public ::testing::WithParamInterface<ModelImage> {};

// No name generator is given, so gtest numbers these cases from 0. The last path contains real
// spaces because it is a file name on disk, not a percent-encoded URI.
INSTANTIATE_TEST_SUITE_P(Models, StbModelImage, ::testing::Values(
        ModelImage{ "valid/BoxTextured/CesiumLogoFlat.png", "image/png", 256, 256 },
        ModelImage{ "valid/CesiumMan/CesiumMan.jpg", "image/jpeg", 1024, 1024 },
        ModelImage{ "valid/Fox/Texture.png", "image/png", 1024, 1024 },
        ModelImage{ "valid/CubeImageUriSpaces/2x2 image has spaces.png", "image/png", 2, 2 }));

TEST_P(StbModelImage, DecodesAtItsSize) {
    std::vector<uint8_t> const bytes = readFile(modelPath(GetParam().path));
    if (bytes.empty()) {
        // Skips this image's case; the other parameters still run.
        GTEST_SKIP() << "model image absent: " << GetParam().path;
    }
    Texture* t = provider->pushTexture(bytes.data(), bytes.size(), GetParam().mime, Flags::sRGB);
    ASSERT_NE(t, nullptr) << provider->getPushMessage();
    EXPECT_EQ(t->getWidth(), GetParam().width);
    EXPECT_EQ(t->getHeight(), GetParam().height);
    size_t size = 0;
    EXPECT_NE(headless::getTextureData(t, 0, &size), nullptr);
    // Four bytes per texel are expected even for the JPEG, which has no alpha: 1024 * 1024 * 4 =
    // 4194304.
    EXPECT_EQ(size, GetParam().width * GetParam().height * 4);
}

TEST_F(StbTest, HostileModelImagesAreRefused) {
    for (const char* path : { "invalid/validator-image/invalid_image_data.jpg",
                 "invalid/validator-image/unrecognized_format.png" }) {
        std::vector<uint8_t> const bytes = readFile(modelPath(path));
        if (bytes.empty()) {
            // Leaves the whole test, so images later in the list are not tried either.
            GTEST_SKIP() << "model image absent: " << path;
        }
        // The type follows the extension and is one the provider handles, so the refusal has to
        // come from the file's content.
        const char* mime = strstr(path, ".jpg") ? "image/jpeg" : "image/png";
        EXPECT_EQ(provider->pushTexture(bytes.data(), bytes.size(), mime, Flags::NONE), nullptr)
                << path;
        EXPECT_NE(provider->getPushMessage(), nullptr) << path;
    }
}
