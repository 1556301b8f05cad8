// Mip levels: the box filter's fast and generic forms against a plain reference, and the full
// chains of the sample models' images.
#include "support/MaterialsTestSupport.h"

#include "core/materials/MipFilter.h"

#include <filament/Engine.h>
#include <filament/Texture.h>

#include <gltfio/TextureProvider.h>

#include <headless/InspectMaterials.h>

#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace filament;
using namespace filament::gltfio;
using velkari::test::EngineTest;
using velkari::test::modelPath;
using velkari::test::readFile;

namespace {

// The next level written the plain way: each component the rounded mean of the texels at
// (2x or its clamp, 2x + 1 or its clamp) by (2y ..., 2y + 1 ...).
std::vector<uint8_t> referenceLevel(std::vector<uint8_t> const& src, size_t w, size_t h,
        size_t components) {
    // Each side halves rounding down but stops at 1, so 5x7 gives 2x3 and 1x9 gives 1x4.
    size_t const dw = std::max<size_t>(1, w / 2), dh = std::max<size_t>(1, h / 2);
    std::vector<uint8_t> dst(dw * dh * components);
    for (size_t y = 0; y < dh; ++y) {
        for (size_t x = 0; x < dw; ++x) {
            // The clamp acts only on a side of 1, where both indices become 0 and the single
            // column or row counts twice. For w = 5, dw is 2 and x reaches 1, so columns 0 to 3
            // are read and column 4 is dropped.
            size_t const xs[2] = { std::min(2 * x, w - 1), std::min(2 * x + 1, w - 1) };
            size_t const ys[2] = { std::min(2 * y, h - 1), std::min(2 * y + 1, h - 1) };
            for (size_t c = 0; c < components; ++c) {
                unsigned sum = 0;
                for (size_t sy : ys) {
                    for (size_t sx : xs) {
                        sum += src[(sy * w + sx) * components + c];
                    }
                }
                // Adding 2 before the division rounds to nearest with halves upwards: a sum of 2
                // gives 1, a sum of 1 gives 0, and four texels of 255 give 1022 / 4 = 255.
                dst[(y * dw + x) * components + c] = uint8_t((sum + 2) / 4);
            }
        }
    }
    return dst;
}

// The standard fixes the output of mt19937 for a seed, so a failing size fails again with the same
// bytes.
std::vector<uint8_t> randomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        b = uint8_t(random());
    }
    return bytes;
}

struct Size {
    size_t width;
    size_t height;
};

std::string sizeName(::testing::TestParamInfo<Size> const& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class BoxFilter : public ::testing::TestWithParam<Size> {};

// Sides of 1, odd sides (a dropped last row or column), and widths that leave 0 to 3 texels
// after groups of four.
INSTANTIATE_TEST_SUITE_P(Sizes, BoxFilter, ::testing::Values(
        Size{ 1, 1 }, Size{ 2, 1 }, Size{ 1, 2 }, Size{ 1, 9 }, Size{ 9, 1 }, Size{ 3, 3 },
        Size{ 5, 7 }, Size{ 8, 2 }, Size{ 9, 2 }, Size{ 10, 3 }, Size{ 11, 4 }, Size{ 17, 5 },
        Size{ 31, 33 }, Size{ 64, 64 }, Size{ 127, 1 }, Size{ 2, 127 }, Size{ 300, 100 }),
        sizeName);

TEST_P(BoxFilter, GenericFormMatchesTheReferenceForEveryTexelSize) {
    size_t const w = GetParam().width, h = GetParam().height;
    size_t const dw = std::max<size_t>(1, w / 2), dh = std::max<size_t>(1, h / 2);
    for (size_t components = 1; components <= 4; ++components) {
        std::vector<uint8_t> const src = randomBytes(w * h * components, unsigned(w * 131 + h));
        // The 0xAA fill makes a byte the filter skipped differ from the reference, unless the
        // expected value happens to be 0xAA.
        std::vector<uint8_t> dst(dw * dh * components, 0xAA);
        downsampleBox(src.data(), w, h, components, dst.data());
        EXPECT_EQ(dst, referenceLevel(src, w, h, components)) << components << " components";
    }
}

TEST_P(BoxFilter, Rgba8FormMatchesTheReference) {
    size_t const w = GetParam().width, h = GetParam().height;
    size_t const dw = std::max<size_t>(1, w / 2), dh = std::max<size_t>(1, h / 2);
    // Random texels, then the extremes where a sum could overflow or round the wrong way.
    std::vector<std::vector<uint8_t>> sources = { randomBytes(w * h * 4, unsigned(w * 7 + h)),
            std::vector<uint8_t>(w * h * 4, 255), std::vector<uint8_t>(w * h * 4, 0) };
    std::vector<uint8_t> alternating(w * h * 4);
    for (size_t i = 0; i < alternating.size(); ++i) {
        // i / 4 is the texel and i / (4 * w) its row, so all four channels of a texel agree. Even
        // widths give a checkerboard, odd ones vertical stripes. From a width of 2 up, each
        // averaged block sums to 1 + 255 + 1 + 255 = 512, and 514 / 4 gives 128.
        alternating[i] = (i / 4 + i / (4 * w)) % 2 ? 255 : 1;
    }
    sources.push_back(alternating);
    for (size_t s = 0; s < sources.size(); ++s) {
        // One texel more than the level, so a write past its end shows.
        std::vector<uint8_t> dst(dw * dh * 4 + 4, 0xAA);
        downsampleBoxRgba8(sources[s].data(), w, h, dst.data());
        std::vector<uint8_t> expected = referenceLevel(sources[s], w, h, 4);
        // The guard texel is expected to be still 0xAA, so one comparison covers both the level
        // and the bytes after it.
        expected.insert(expected.end(), 4, 0xAA);
        EXPECT_EQ(dst, expected) << "source " << s;
    }
}

// The texture's levels against stb's own decode of the file and reference levels made from it.
struct ModelImage {
    const char* path;
    const char* mime;
};

class ModelMipChain : public EngineTest, public ::testing::WithParamInterface<ModelImage> {};

INSTANTIATE_TEST_SUITE_P(Models, ModelMipChain, ::testing::Values(
        ModelImage{ "valid/Fox/Texture.png", "image/png" },
        ModelImage{ "valid/CesiumMan/CesiumMan.jpg", "image/jpeg" },
        ModelImage{ "valid/BoxTextured/CesiumLogoFlat.png", "image/png" }),
        [](auto const& info) {
            std::string name = info.param.path;
            // "valid/Fox/Texture.png" becomes "Texture.png" here and "Texture_png" after the
            // replacement, as a dot isn't allowed in a test name.
            name = name.substr(name.rfind('/') + 1);
            std::replace_if(name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
            return name;
        });

TEST_P(ModelMipChain, EveryLevelIsTheDecodedImageBoxFiltered) {
    std::vector<uint8_t> const file = readFile(modelPath(GetParam().path));
    if (file.empty()) {
        GTEST_SKIP() << "model image absent: " << GetParam().path;
    }
    int w = 0, h = 0, n = 0;
    // The last argument forces four channels whatever the file holds, so the bytes compare
    // directly with RGBA levels; n only receives the file's own count.
    stbi_uc* decoded = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
    ASSERT_NE(decoded, nullptr);
    std::vector<uint8_t> expected(decoded, decoded + size_t(w) * size_t(h) * 4);
    stbi_image_free(decoded);

    std::unique_ptr<TextureProvider> provider(createStbProvider(engine));
    Texture* t = provider->pushTexture(file.data(), file.size(), GetParam().mime,
            TextureProvider::TextureFlags::sRGB);
    ASSERT_NE(t, nullptr) << provider->getPushMessage();
    ASSERT_EQ(t->getWidth(), size_t(w));
    ASSERT_EQ(t->getHeight(), size_t(h));
    size_t fullChain = 1;
    // Counts the halvings of the longer side: 5 goes to 2 and 1, which makes three levels.
    for (size_t side = size_t(std::max(w, h)); side > 1; side /= 2) {
        ++fullChain;
    }
    EXPECT_EQ(t->getLevels(), fullChain);
    size_t width = size_t(w), height = size_t(h);
    // The provider's texels are read before any popTexture call, so the levels must be filled by
    // the time pushTexture returns.
    for (size_t level = 0; level < t->getLevels(); ++level) {
        size_t size = 0;
        uint8_t const* texels = headless::getTextureData(t, level, &size);
        ASSERT_NE(texels, nullptr) << "level " << level;
        ASSERT_EQ(size, expected.size()) << "level " << level;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), texels)) << "level " << level;
        // The next level comes from the reference chain, not from the texture, so an error in one
        // level isn't taken over into the next expectation. It needs the source's size, so width
        // and height shrink only afterwards.
        expected = referenceLevel(expected, width, height, 4);
        width = std::max<size_t>(1, width / 2);
        height = std::max<size_t>(1, height / 2);
    }
    while (Texture* popped = provider->popTexture()) {
        engine->destroy(popped);
    }
}

} // namespace
