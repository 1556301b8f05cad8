// Materials built from packages, their instances' parameters, colours and the engine's rules
// for destroying them.
#include "support/MaterialsTestSupport.h"

#include <filament/Color.h>
#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>

#include <headless/InspectMaterials.h>

#include <utils/Panic.h>

#include <gtest/gtest.h>

#include <string>

using namespace filament;
using namespace filament::math;
using velkari::test::EngineTest;

namespace {

// The package most tests below share. buildMaterial parses it, MaterialTest makes an instance from
// it, and the tests set values and read them back through the headless functions. The tests depend
// on its exact content: nine parameters, "offsets" at index 6 and the sampler at index 8 in
// declaration order, and the defaults written here. It begins with an empty line and a # line, so
// each build also needs these to be accepted before the header.
constexpr char PACKAGE[] = R"(
# a test material
material TestMaterial
shading unlit
blending masked
doubleSided true
maskThreshold 0.25
parameter float4 baseColorFactor 1 1 1 1
parameter float3 emissiveFactor 0 0 0
parameter float roughness 0.5
parameter int index -1
parameter uint flags 7
parameter bool enabled true
parameter float2 offsets[3] 0 0 1 1 2 2
parameter mat3 uvMatrix 1 0 0 0 1 0 0 0 1
parameter sampler2d baseColorMap
end
)";

// Gives the builder a pointer and a length, so the text must live until build returns. That holds
// for PACKAGE too: the temporary string made from it lasts to the end of the calling expression.
// The result is null when the package is refused, otherwise a material that goes back through
// engine->destroy.
Material* buildMaterial(Engine& engine, std::string const& package) {
    return Material::Builder().package(package.data(), package.size()).build(engine);
}

class MaterialTest : public EngineTest {
protected:
    // The base class goes first because it provides the engine used here. A failed ASSERT in SetUp
    // keeps the test body from running, so the bodies can use both pointers unchecked.
    void SetUp() override {
        EngineTest::SetUp();
        material = buildMaterial(*engine, PACKAGE);
        ASSERT_NE(material, nullptr);
        instance = material->createInstance("surface");
        ASSERT_NE(instance, nullptr);
    }
    // The instance goes before its material, since destroying a material with live instances
    // panics. For the same reason a test that makes further instances has to destroy them before
    // it ends.
    void TearDown() override {
        engine->destroy(instance);
        engine->destroy(material);
        EngineTest::TearDown();
    }

    Material* material = nullptr;
    MaterialInstance* instance = nullptr;
};

float4 readFloat4(MaterialInstance const* mi, const char* name) {
    // Returned when the read fails. The check below is an EXPECT because ASSERT needs a function
    // returning void.
    float4 v{ -1.0f };
    EXPECT_TRUE(headless::getParameter(mi, name, &v)) << name;
    return v;
}

} // namespace

TEST_F(MaterialTest, DescribesItsPackage) {
    EXPECT_STREQ(material->getName(), "TestMaterial");
    EXPECT_EQ(material->getShading(), Material::Shading::UNLIT);
    EXPECT_EQ(material->getBlendingMode(), Material::BlendingMode::MASKED);
    EXPECT_TRUE(material->isDoubleSided());
    EXPECT_FLOAT_EQ(material->getMaskThreshold(), 0.25f);
    // The array counts as one parameter despite its three elements, and the sampler is counted
    // with the values.
    EXPECT_EQ(material->getParameterCount(), 9u);
    EXPECT_TRUE(material->hasParameter("baseColorFactor"));
    EXPECT_FALSE(material->hasParameter("metallicFactor"));
    EXPECT_TRUE(material->isSampler("baseColorMap"));
    EXPECT_FALSE(material->isSampler("baseColorFactor"));

    Material::ParameterInfo infos[16];
    // 16 is the capacity of the array; the return value is the number of entries written.
    ASSERT_EQ(material->getParameters(infos, 16), 9u);
    // Entries come in declaration order, so the seventh parameter of the package is at index 6.
    EXPECT_STREQ(infos[6].name, "offsets");
    EXPECT_EQ(infos[6].type, Material::ParameterType::FLOAT2);
    EXPECT_EQ(infos[6].count, 3u);
    EXPECT_TRUE(infos[8].isSampler);
    // With room for two, the call stops at two and returns 2, not the total of nine.
    EXPECT_EQ(material->getParameters(infos, 2), 2u);
}

TEST_F(MaterialTest, InstancesStartWithTheDefaults) {
    EXPECT_STREQ(instance->getName(), "surface");
    EXPECT_EQ(instance->getMaterial(), material);
    EXPECT_TRUE(instance->isDoubleSided());
    EXPECT_FLOAT_EQ(instance->getMaskThreshold(), 0.25f);

    // The start values differ from the expected defaults, 0 against -1 or false against true, so a
    // read that reports success without writing is noticed.
    int32_t index = 0;
    uint32_t flags = 0;
    bool enabled = false;
    float2 offset;
    mat3f uv(0.0f);
    EXPECT_TRUE(headless::getParameter(instance, "index", &index));
    EXPECT_TRUE(headless::getParameter(instance, "flags", &flags));
    EXPECT_TRUE(headless::getParameter(instance, "enabled", &enabled));
    // Element 2 is the third pair of the package's 0 0 1 1 2 2, hence (2, 2) below.
    EXPECT_TRUE(headless::getParameter(instance, "offsets", &offset, 2));
    EXPECT_TRUE(headless::getParameter(instance, "uvMatrix", &uv));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(flags, 7u);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(offset, float2(2.0f, 2.0f));
    // A default-constructed mat3f is the identity, which the package spells out as nine numbers.
    EXPECT_EQ(uv, mat3f());
    EXPECT_EQ(readFloat4(instance, "baseColorFactor"), float4(1.0f));

    MaterialInstance* unnamed = material->createInstance();
    // Without a name of its own an instance reports the material's name.
    EXPECT_STREQ(unnamed->getName(), "TestMaterial");
    // Has to go here: TearDown knows just the fixture's instance, and this one would make
    // destroying the material panic.
    engine->destroy(unnamed);
}

TEST_F(MaterialTest, SetsAndReadsBackEachKind) {
    instance->setParameter("roughness", 0.75f);
    // The casts matter. A value must have the declared type of the parameter;
    // WrongNamesTypesAndCountsPanic shows an int refused for a float.
    instance->setParameter("index", int32_t(3));
    instance->setParameter("flags", uint32_t(9));
    instance->setParameter("enabled", false);
    // Two elements for an array of three, so that the third can be checked for being left alone.
    float2 const offsets[2] = { { 5, 6 }, { 7, 8 } };
    instance->setParameter("offsets", offsets, 2);
    mat3f const uv = mat3f::scaling(float3(2.0f, 3.0f, 1.0f));
    instance->setParameter("uvMatrix", uv);

    float roughness = 0;
    int32_t index = 0;
    uint32_t flags = 0;
    bool enabled = true;
    float2 first, second, third;
    mat3f readUv;
    ASSERT_TRUE(headless::getParameter(instance, "roughness", &roughness));
    ASSERT_TRUE(headless::getParameter(instance, "index", &index));
    ASSERT_TRUE(headless::getParameter(instance, "flags", &flags));
    ASSERT_TRUE(headless::getParameter(instance, "enabled", &enabled));
    ASSERT_TRUE(headless::getParameter(instance, "offsets", &first, 0));
    ASSERT_TRUE(headless::getParameter(instance, "offsets", &second, 1));
    ASSERT_TRUE(headless::getParameter(instance, "offsets", &third, 2));
    ASSERT_TRUE(headless::getParameter(instance, "uvMatrix", &readUv));
    EXPECT_FLOAT_EQ(roughness, 0.75f);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(flags, 9u);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(first, float2(5, 6));
    EXPECT_EQ(second, float2(7, 8));
    EXPECT_EQ(third, float2(2, 2));     // beyond the count given: untouched
    EXPECT_EQ(readUv, uv);

    // Read-back refuses what the material does not hold that way.
    EXPECT_FALSE(headless::getParameter(instance, "roughness", &index));
    // Valid elements are 0 to 2, so 3 is the first one past the end. Reading refuses with false,
    // where setting panics.
    EXPECT_FALSE(headless::getParameter(instance, "offsets", &first, 3));
    EXPECT_FALSE(headless::getParameter(instance, "missing", &roughness));

    // The default instance and other instances are separate.
    float defaultRoughness = 0;
    // The instance now holds 0.75, while the default instance still has the package's 0.5.
    ASSERT_TRUE(headless::getParameter(material->getDefaultInstance(), "roughness",
            &defaultRoughness));
    EXPECT_FLOAT_EQ(defaultRoughness, 0.5f);
}

TEST_F(MaterialTest, WrongNamesTypesAndCountsPanic) {
    EXPECT_THROW(instance->setParameter("noSuchParameter", 1.0f), utils::PreconditionPanic);
    // The colour overload has a conversion to do as well, and must reject an unknown name just as
    // the plain one does.
    EXPECT_THROW(instance->setParameter("noSuchColor", RgbaType::sRGB, float4(1)),
            utils::PreconditionPanic);
    EXPECT_THROW(instance->setParameter("roughness", int32_t(1)), utils::PreconditionPanic);
    // Sizes must match exactly: three components are not widened to a float4.
    EXPECT_THROW(instance->setParameter("baseColorFactor", float3(1)), utils::PreconditionPanic);
    float2 const tooMany[4] = {};
    // Four elements exceed the declared three and the whole call is refused, whereas a count below
    // the declared one is accepted.
    EXPECT_THROW(instance->setParameter("offsets", tooMany, 4), utils::PreconditionPanic);
    // The cast selects the texture overload. It panics because baseColorFactor is not a sampler;
    // on a real sampler a null texture is allowed, as BindsTextures shows.
    EXPECT_THROW(instance->setParameter("baseColorFactor", static_cast<Texture const*>(nullptr),
            TextureSampler()), utils::PreconditionPanic);
    // The reverse case, a plain value for a sampler.
    EXPECT_THROW(instance->setParameter("baseColorMap", 1.0f), utils::PreconditionPanic);
    // The failed calls changed nothing.
    EXPECT_EQ(readFloat4(instance, "baseColorFactor"), float4(1.0f));
}

TEST_F(MaterialTest, NameLengthLimitsTheName) {
    // Only the first nameLength characters count.
    instance->setParameter("roughnessXYZ", 9, 0.125f);
    // "roughness" has nine characters, so the length of 9 given above cuts off the XYZ. Without
    // that cut the name would be unknown and the call would panic.
    float roughness = 0;
    ASSERT_TRUE(headless::getParameter(instance, "roughness", &roughness));
    EXPECT_FLOAT_EQ(roughness, 0.125f);
}

TEST_F(MaterialTest, BindsTextures) {
    Texture* texture = Texture::Builder().width(2).height(2).build(*engine);
    TextureSampler sampler(TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR,
            TextureSampler::MagFilter::LINEAR, TextureSampler::WrapMode::REPEAT);
    // A sampler has no default in the package, so its slot starts empty.
    EXPECT_EQ(headless::getTexture(instance, "baseColorMap"), nullptr);
    instance->setParameter("baseColorMap", texture, sampler);
    EXPECT_EQ(headless::getTexture(instance, "baseColorMap"), texture);
    // The sampler settings are stored with the texture. Both checks use values passed in above,
    // one for filtering and one for wrapping.
    EXPECT_EQ(headless::getSampler(instance, "baseColorMap").getMinFilter(),
            TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(headless::getSampler(instance, "baseColorMap").getWrapModeS(),
            TextureSampler::WrapMode::REPEAT);
    // Null on a sampler parameter is a valid call that empties the slot.
    instance->setParameter("baseColorMap", nullptr, sampler);
    EXPECT_EQ(headless::getTexture(instance, "baseColorMap"), nullptr);
    // True tells that the engine owned the texture and has destroyed it.
    EXPECT_TRUE(engine->destroy(texture));
}

TEST_F(MaterialTest, DuplicateCopiesValuesAndName) {
    Texture* texture = Texture::Builder().width(1).height(1).build(*engine);
    // This and the settings below all differ from the package, which says 0.5, no texture and
    // double-sided. A duplicate built afresh from the material would therefore fail the checks.
    instance->setParameter("roughness", 0.9f);
    instance->setParameter("baseColorMap", texture, TextureSampler());
    instance->setDoubleSided(false);

    MaterialInstance* copy = MaterialInstance::duplicate(instance);
    // A name given here replaces the source's name; the call above, without one, keeps "surface".
    MaterialInstance* renamed = MaterialInstance::duplicate(instance, "copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getName(), "surface");
    EXPECT_STREQ(renamed->getName(), "copy");
    EXPECT_EQ(copy->getMaterial(), material);
    EXPECT_FALSE(copy->isDoubleSided());
    float roughness = 0;
    ASSERT_TRUE(headless::getParameter(copy, "roughness", &roughness));
    EXPECT_FLOAT_EQ(roughness, 0.9f);
    // The same pointer is expected: duplicating an instance shares its texture and does not copy
    // the image.
    EXPECT_EQ(headless::getTexture(copy, "baseColorMap"), texture);

    // Changing the copy leaves the original alone.
    copy->setParameter("roughness", 0.1f);
    ASSERT_TRUE(headless::getParameter(instance, "roughness", &roughness));
    EXPECT_FLOAT_EQ(roughness, 0.9f);

    // Null in gives null out, with no panic.
    EXPECT_EQ(MaterialInstance::duplicate(nullptr), nullptr);
    // Duplicates count as live instances of the material, so both must be gone before TearDown
    // destroys it.
    engine->destroy(copy);
    engine->destroy(renamed);
    engine->destroy(texture);
}

// ---- colours ----

struct ColorCase {
    // Becomes part of the test name, after the generator below has replaced the spaces.
    const char* label;
    RgbaType type;
    float4 input;
    // What the parameter must hold after the call: linear colour multiplied by alpha, with alpha
    // itself unchanged.
    float4 stored;
};

// Adds the parameter interface alone, because MaterialTest already brings the gtest base class and
// TestWithParam would bring a second one.
class MaterialColorTest : public MaterialTest,
                          public ::testing::WithParamInterface<ColorCase> {};

// 0.5 in sRGB is 0.21404114 in linear light.
constexpr float HALF_SRGB = 0.21404114f;

// Each type skips the steps its input has already been through. With 0.5 everywhere, sRGB is
// linearised and then multiplied: 0.21404114 * 0.5 = 0.10702057. LINEAR is just multiplied, giving
// 0.25. PREMULTIPLIED_sRGB is just linearised, without dividing by alpha first, giving 0.21404114.
// PREMULTIPLIED_LINEAR stays at 0.5. In the toe case 0.04 lies on the straight part of the curve
// and becomes 0.04 / 12.92, about 0.0031. With alpha 0 the colour vanishes whatever it was.
INSTANTIATE_TEST_SUITE_P(RgbaTypes, MaterialColorTest, ::testing::Values(
        ColorCase{ "sRGB", RgbaType::sRGB, { 0.5f, 0.5f, 0.5f, 0.5f },
                { HALF_SRGB * 0.5f, HALF_SRGB * 0.5f, HALF_SRGB * 0.5f, 0.5f } },
        ColorCase{ "LINEAR", RgbaType::LINEAR, { 0.5f, 0.5f, 0.5f, 0.5f },
                { 0.25f, 0.25f, 0.25f, 0.5f } },
        ColorCase{ "PREMULTIPLIED_sRGB", RgbaType::PREMULTIPLIED_sRGB, { 0.5f, 0.5f, 0.5f, 0.5f },
                { HALF_SRGB, HALF_SRGB, HALF_SRGB, 0.5f } },
        ColorCase{ "PREMULTIPLIED_LINEAR", RgbaType::PREMULTIPLIED_LINEAR,
                { 0.5f, 0.5f, 0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f, 0.5f } },
        // The linear segment of the curve near black, and channels kept apart.
        ColorCase{ "sRGB toe", RgbaType::sRGB, { 0.04f, 1.0f, 0.0f, 1.0f },
                { 0.04f / 12.92f, 1.0f, 0.0f, 1.0f } },
        ColorCase{ "sRGB transparent", RgbaType::sRGB, { 1.0f, 0.5f, 0.25f, 0.0f },
                { 0.0f, 0.0f, 0.0f, 0.0f } }),
        [](auto const& info) {
            // gtest accepts letters, digits and underscores in these names, so "sRGB toe" has to
            // become "sRGB_toe".
            std::string name = info.param.label;
            for (char& c : name) {
                if (c == ' ') c = '_';
            }
            return name;
        });

TEST_P(MaterialColorTest, StoresLinearPremultiplied) {
    ColorCase const& c = GetParam();
    instance->setParameter("baseColorFactor", c.type, c.input);
    float4 const stored = readFloat4(instance, "baseColorFactor");
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(stored[i], c.stored[i], 1e-6f) << "component " << i;
    }
    // The comparison is exact on purpose: setting the parameter must give the same bits as calling
    // the conversion directly, with no second version of the formula that could drift.
    float4 const direct = Color::toLinear(c.type, c.input);
    EXPECT_EQ(direct, stored);
}

TEST_F(MaterialTest, RgbColorsAreLinearisedOrPassedThrough) {
    // The channels take a middle value and both ends of the curve, where 1 and 0 map to
    // themselves.
    instance->setParameter("emissiveFactor", RgbType::sRGB, float3(0.5f, 1.0f, 0.0f));
    float3 stored;
    ASSERT_TRUE(headless::getParameter(instance, "emissiveFactor", &stored));
    EXPECT_NEAR(stored.r, HALF_SRGB, 1e-6f);
    EXPECT_NEAR(stored.g, 1.0f, 1e-6f);
    EXPECT_NEAR(stored.b, 0.0f, 1e-6f);

    instance->setParameter("emissiveFactor", RgbType::LINEAR, float3(0.5f, 0.25f, 2.0f));
    ASSERT_TRUE(headless::getParameter(instance, "emissiveFactor", &stored));
    // Linear input is stored bit for bit. The 2.0 also shows that emissive values above 1 are not
    // clamped.
    EXPECT_EQ(stored, float3(0.5f, 0.25f, 2.0f));
}

TEST(Color, SrgbRoundTripsAndFastCurve) {
    float3 const c(0.1f, 0.5f, 0.9f);
    float3 const back = Color::toSRGB(Color::toLinear(c));
    for (int i = 0; i < 3; ++i) {
        // Wider than the other colour tolerances because two conversions add up their rounding.
        EXPECT_NEAR(back[i], c[i], 1e-5f);
    }
    // The fast curve is a plain power of 2.2: 0.5 to that power is 0.21763764, against 0.21404114
    // on the exact curve. The tolerance is far smaller than this gap, so the accurate version
    // would fail here.
    EXPECT_NEAR(Color::toLinear<ColorConversion::FAST>(float3(0.5f)).r, 0.21763764f, 1e-6f);
}

// ---- packages ----

struct BadPackage {
    const char* label;
    const char* text;
};

class MaterialPackageTest : public EngineTest,
                            public ::testing::WithParamInterface<BadPackage> {};

// The labels name what is wrong with each text. Some rows sit at a limit: 1e999 is beyond what a
// float or double can hold, 3000000000 is above the largest int32 of 2147483647, and short_default
// gives three values for a float4. In storage_too_large, a takes 1024 * 64 = 65536 bytes and b
// asks for four more.
INSTANTIATE_TEST_SUITE_P(Refused, MaterialPackageTest, ::testing::Values(
        BadPackage{ "empty", "" },
        BadPackage{ "no_header", "shading lit\nend\n" },
        BadPackage{ "no_end", "material m\nshading lit\n" },
        BadPackage{ "after_end", "material m\nend\nmaterial n\nend\n" },
        BadPackage{ "unknown_statement", "material m\nshininess 3\nend\n" },
        BadPackage{ "unknown_shading", "material m\nshading toon\nend\n" },
        BadPackage{ "unknown_type", "material m\nparameter float5 x 1 2 3 4 5\nend\n" },
        BadPackage{ "short_default", "material m\nparameter float4 x 1 2 3\nend\n" },
        BadPackage{ "bad_number", "material m\nparameter float x one\nend\n" },
        BadPackage{ "infinite_number", "material m\nparameter float x 1e999\nend\n" },
        BadPackage{ "int_overflow", "material m\nparameter int x 3000000000\nend\n" },
        BadPackage{ "negative_uint", "material m\nparameter uint x -1\nend\n" },
        BadPackage{ "zero_array", "material m\nparameter float x[0]\nend\n" },
        BadPackage{ "huge_array", "material m\nparameter float x[100000]\nend\n" },
        BadPackage{ "unclosed_array", "material m\nparameter float x[2\nend\n" },
        BadPackage{ "duplicate", "material m\nparameter float x\nparameter int x\nend\n" },
        BadPackage{ "sampler_default", "material m\nparameter sampler2d map 1\nend\n" },
        BadPackage{ "bad_name", "material m\nparameter float a/b\nend\n" },
        BadPackage{ "bad_feature", "material m\nfeature unlit maybe\nend\n" },
        BadPackage{ "storage_too_large",
                "material m\nparameter mat4 a[1024]\nparameter float b\nend\n" }),
        [](auto const& info) { return std::string(info.param.label); });

TEST_P(MaterialPackageTest, BuildGivesNull) {
    // The empty row arrives at the builder as a valid pointer with size 0; the null pointer is
    // tested separately below.
    std::string const text = GetParam().text;
    EXPECT_EQ(buildMaterial(*engine, text), nullptr);
    // A refused build must also leave nothing registered with the engine.
    EXPECT_EQ(headless::getMaterialCount(*engine), 0u);
}

TEST_F(EngineTest, MaterialWithoutPackageIsNull) {
    EXPECT_EQ(Material::Builder().build(*engine), nullptr);
    // The size claims ten bytes, but a null pointer has to be refused before anything is read.
    EXPECT_EQ(Material::Builder().package(nullptr, 10).build(*engine), nullptr);
}

// ---- engine rules ----

TEST_F(EngineTest, MaterialWithLiveInstancesCannotBeDestroyed) {
    Material* material = buildMaterial(*engine, PACKAGE);
    MaterialInstance* a = material->createInstance();
    // A duplicate keeps the material alive just like an instance from createInstance.
    MaterialInstance* b = MaterialInstance::duplicate(a);
    // The refusal leaves the material intact, as the successful destroy at the end of the test
    // confirms.
    EXPECT_THROW(engine->destroy(material), utils::PreconditionPanic);
    EXPECT_TRUE(engine->destroy(a));
    // One instance is left, and that is still enough to refuse.
    EXPECT_THROW(engine->destroy(material), utils::PreconditionPanic);
    EXPECT_TRUE(engine->destroy(b));
    EXPECT_TRUE(engine->destroy(material));
    EXPECT_EQ(headless::getMaterialCount(*engine), 0u);
}

TEST_F(EngineTest, DestroyRefusesWhatItDoesNotOwn) {
    Material* material = buildMaterial(*engine, PACKAGE);
    MaterialInstance* instance = material->createInstance();
    // The default instance belongs to its material.
    EXPECT_FALSE(engine->destroy(material->getDefaultInstance()));
    // The casts choose the overload, so null is tried for each kind of object. The answer is
    // false, not a panic.
    EXPECT_FALSE(engine->destroy(static_cast<Material const*>(nullptr)));
    EXPECT_FALSE(engine->destroy(static_cast<MaterialInstance const*>(nullptr)));
    EXPECT_FALSE(engine->destroy(static_cast<Texture const*>(nullptr)));
    // The default material belongs to the engine, so a caller cannot remove it.
    EXPECT_FALSE(engine->destroy(engine->getDefaultMaterial()));
    EXPECT_TRUE(engine->destroy(instance));
    // A pointer that was already destroyed gives false again, unlike a material with live
    // instances, which panics.
    EXPECT_FALSE(engine->destroy(instance));     // already gone
    EXPECT_TRUE(engine->destroy(material));
    EXPECT_FALSE(engine->destroy(material));

    // Another engine's objects are not this one's.
    Engine* other = Engine::create();
    Material* foreign = buildMaterial(*other, PACKAGE);
    // The refusal must not touch the object: its own engine still destroys it successfully on the
    // next line.
    EXPECT_FALSE(engine->destroy(foreign));
    EXPECT_TRUE(other->destroy(foreign));
    Engine::destroy(&other);
}

TEST_F(EngineTest, DefaultMaterialIsLitOpaqueAndStable) {
    Material const* material = engine->getDefaultMaterial();
    ASSERT_NE(material, nullptr);
    // Asking twice gives the same pointer, so the engine keeps one default material and does not
    // build one per call.
    EXPECT_EQ(material, engine->getDefaultMaterial());
    EXPECT_EQ(material->getShading(), Material::Shading::LIT);
    EXPECT_EQ(material->getBlendingMode(), Material::BlendingMode::OPAQUE);
    EXPECT_TRUE(material->hasParameter("baseColorFactor"));
    MaterialInstance* instance = material->createInstance();
    instance->setParameter("baseColorFactor", RgbaType::LINEAR, float4(1, 0, 0, 1));
    EXPECT_EQ(readFloat4(instance, "baseColorFactor"), float4(1, 0, 0, 1));
    // Instances made from the default material are the caller's to destroy, although the material
    // is not.
    EXPECT_TRUE(engine->destroy(instance));
}

TEST(EngineMaterials, EngineDestructionFreesLeakedObjects) {
    // Run under the sanitizers, a leak or a double free here fails the build.
    Engine* engine = Engine::create();
    Material* material = buildMaterial(*engine, PACKAGE);
    // The results here and below are dropped on purpose; the engine alone still knows these
    // objects when it is destroyed.
    material->createInstance();
    Texture::Builder().width(4).height(4).build(*engine);
    engine->getDefaultMaterial()->createInstance();
    // One instance from each of the two materials. The default instance that each material owns is
    // not counted.
    EXPECT_EQ(headless::getMaterialInstanceCount(*engine), 2u);
    EXPECT_EQ(headless::getTextureCount(*engine), 1u);
    Engine::destroy(&engine);
    // Engine::destroy takes the address of the pointer so that it can set it to null.
    EXPECT_EQ(engine, nullptr);
}
