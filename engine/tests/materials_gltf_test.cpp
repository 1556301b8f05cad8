// The material and texture providers as the loaders use them, on the sample models: which
// material each glTF material gets, and which decoded texture each slot holds.
#include "support/AssetHarness.h"

#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/Texture.h>

#include <headless/InspectMaterials.h>

#include <gtest/gtest.h>

#include <string>

using namespace filament;
using namespace filament::math;
using velkari::test::AssetHarness;

namespace {

// Loads sample glTF models through an asset harness and checks the materials that come out:
// shading and blending, parameter values, and the size, format and bytes of bound textures. Each
// test makes its own harness, and LOAD_OR_SKIP fills this pair only after creation and resource
// loading have succeeded. The tests then read back through the headless inspection functions, by
// parameter name.
struct Loaded {
    gltfio::FilamentAsset* asset = nullptr;
    gltfio::FilamentInstance* instance = nullptr;
};

// Skips the test when a model of the sample set is absent.
#define SKIP_IF_ABSENT(relative)                                                            \
    do {                                                                                   \
        std::vector<uint8_t> probe;                                                        \
        if (!velkari::test::readFile(velkari::test::modelsDir() + "/" + (relative), probe)) { \
            GTEST_SKIP() << "model absent: " << (relative);                                \
        }                                                                                  \
    } while (false)

// Loads a model of the sample set, or skips the test when it is absent.
#define LOAD_OR_SKIP(harness, relative, loaded)                                             \
    do {                                                                                   \
        SKIP_IF_ABSENT(relative);                                                          \
        std::string const path = velkari::test::modelsDir() + "/" + (relative);            \
        (loaded).asset = (harness).create(path);                                           \
        ASSERT_NE((loaded).asset, nullptr);                                                \
        ASSERT_TRUE((harness).loadResources((loaded).asset, path));                        \
        (loaded).instance = (loaded).asset->getInstance();                                 \
        ASSERT_NE((loaded).instance, nullptr);                                             \
        ASSERT_GT((loaded).instance->getMaterialInstanceCount(), 0u);                      \
    } while (false)

// Indexes without a check. LOAD_OR_SKIP has already asserted that the instance is set and has at
// least one material, so call this only after it.
MaterialInstance const* firstMaterial(Loaded const& loaded) {
    return loaded.instance->getMaterialInstances()[0];
}

} // namespace

// One row of the parameterized test: a path relative to the models folder, and the edge length in
// texels of the square base colour image expected from it.
struct TexturedModel {
    const char* path;
    size_t size;
};

class MaterialsOnTexturedModels : public ::testing::TestWithParam<TexturedModel> {};

// The fallback row must give an ordinary decoded texture, while the required variant of the same
// model, tested separately below, must give none.
INSTANTIATE_TEST_SUITE_P(Models, MaterialsOnTexturedModels, ::testing::Values(
        TexturedModel{ "valid/BoxTextured/BoxTextured.glb", 211 },   // its own, smaller PNG
        TexturedModel{ "valid/BoxTextured/BoxTextured.gltf", 256 },
        TexturedModel{ "valid/BoxTexturedKTX2/BoxTexturedKTX2-fallback.gltf", 256 },
        TexturedModel{ "valid/CesiumMan/CesiumMan.gltf", 1024 }));

TEST_P(MaterialsOnTexturedModels, BaseColourIsAnSrgbTexture) {
    AssetHarness h;
    Loaded loaded;
    LOAD_OR_SKIP(h, GetParam().path, loaded);
    MaterialInstance const* mi = firstMaterial(loaded);
    EXPECT_EQ(mi->getMaterial()->getShading(), Material::Shading::LIT);
    EXPECT_EQ(mi->getMaterial()->getBlendingMode(), Material::BlendingMode::OPAQUE);

    Texture const* texture = headless::getTexture(mi, "baseColorMap");
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), GetParam().size);
    EXPECT_EQ(texture->getHeight(), GetParam().size);
    EXPECT_EQ(texture->getFormat(), Texture::InternalFormat::SRGB8_A8);
    size_t bytes = 0;
    EXPECT_NE(headless::getTextureData(texture, 0, &bytes), nullptr);
    // Level 0 is tightly packed at four bytes per texel, even for an odd width: 211 * 211 * 4 =
    // 178084 bytes, with no row padding.
    EXPECT_EQ(bytes, GetParam().size * GetParam().size * 4);

    // Starts at a value that is neither a UV set nor the -1 of an empty slot, so a parameter left
    // unwritten cannot pass.
    int32_t index = -2;
    ASSERT_TRUE(headless::getParameter(mi, "baseColorIndex", &index));
    EXPECT_EQ(index, 0);
    float metallic = -1;
    ASSERT_TRUE(headless::getParameter(mi, "metallicFactor", &metallic));
    EXPECT_EQ(metallic, 0.0f);      // every one of these models says 0
    EXPECT_EQ(headless::getTexture(mi, "normalMap"), nullptr);
}

TEST(MaterialsOnModels, BasisOnlyTextureLeavesTheSlotEmpty) {
    AssetHarness h;
    Loaded loaded;
    // Before the capture: a skip must not leave standard error captured for the next test.
    SKIP_IF_ABSENT("valid/BoxTexturedKTX2/BoxTexturedKTX2-required.gltf");
    ::testing::internal::CaptureStderr();
    // Loading still has to succeed here: a texture that cannot be decoded costs the slot, not the
    // asset.
    LOAD_OR_SKIP(h, "valid/BoxTexturedKTX2/BoxTexturedKTX2-required.gltf", loaded);
    // Ends the capture before the assertions below, since a fatal one returns from the test at
    // once.
    std::string const logged = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Basis Universal"), std::string::npos) << logged;
    MaterialInstance const* mi = firstMaterial(loaded);
    EXPECT_EQ(headless::getTexture(mi, "baseColorMap"), nullptr);
    // Starts at 0, a valid set index, so the expected -1 can only come from the material.
    int32_t index = 0;
    ASSERT_TRUE(headless::getParameter(mi, "baseColorIndex", &index));
    EXPECT_EQ(index, -1);
}

// The index parameters carry the texture coordinate set each slot samples. This model uses a
// different set per slot, so mixing up the two or defaulting both to 0 fails.
TEST(MaterialsOnModels, SecondTexcoordSetReachesTheMaterial) {
    AssetHarness h;
    Loaded loaded;
    LOAD_OR_SKIP(h, "valid/MultiUVTest/MultiUVTest.gltf", loaded);
    MaterialInstance const* mi = firstMaterial(loaded);
    int32_t baseIndex = -2, emissiveIndex = -2;
    ASSERT_TRUE(headless::getParameter(mi, "baseColorIndex", &baseIndex));
    ASSERT_TRUE(headless::getParameter(mi, "emissiveIndex", &emissiveIndex));
    EXPECT_EQ(baseIndex, 0);
    EXPECT_EQ(emissiveIndex, 1);
    Texture const* emissive = headless::getTexture(mi, "emissiveMap");
    ASSERT_NE(emissive, nullptr);
    EXPECT_EQ(emissive->getFormat(), Texture::InternalFormat::SRGB8_A8);
    float3 factor;
    ASSERT_TRUE(headless::getParameter(mi, "emissiveFactor", &factor));
    EXPECT_EQ(factor, float3(1.0f));
}

TEST(MaterialsOnModels, DoubleSidedAndRoughnessComeThrough) {
    AssetHarness h;
    Loaded loaded;
    LOAD_OR_SKIP(h, "valid/VertexColorTest/VertexColorTest.gltf", loaded);
    // Counted over all materials, because the test requires the flag on at least one without
    // fixing which.
    size_t doubleSided = 0;
    for (size_t i = 0; i < loaded.instance->getMaterialInstanceCount(); ++i) {
        MaterialInstance const* mi = loaded.instance->getMaterialInstances()[i];
        float roughness = 0;
        ASSERT_TRUE(headless::getParameter(mi, "roughnessFactor", &roughness));
        // Checked on every material. The tolerance spans about 16 float steps near 0.9, enough for
        // rounding but not for a different factor.
        EXPECT_NEAR(roughness, 0.9f, 1e-6f);
        doubleSided += mi->isDoubleSided() ? 1 : 0;
    }
    EXPECT_GE(doubleSided, 1u);
}
