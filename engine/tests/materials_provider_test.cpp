// The ubershader provider over the built-in archive and over archives made here.
#include "support/MaterialsTestSupport.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>

#include <gltfio/MaterialProvider.h>
#include <gltfio/materials/uberarchive.h>

#include <headless/InspectMaterials.h>

#include <utils/Panic.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

using namespace filament;
using namespace filament::gltfio;
using namespace filament::math;
using velkari::test::EngineTest;
using velkari::test::zstdCompress;

namespace {

// Runs the provider over the built-in archive: a test describes a glTF material in a MaterialKey,
// the provider picks a material for it and returns a new instance, and the test reads that back.
// The instances list is what makes the cleanup work. A test that calls the provider directly must
// add the result to the list, and one that destroys instances by hand must take them out.
class ProviderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        provider.reset(createUbershaderProvider(engine, UBERARCHIVE_DEFAULT_DATA,
                size_t(UBERARCHIVE_DEFAULT_SIZE)));
        ASSERT_NE(provider, nullptr);
    }
    // The order is fixed. Instances go first, because destroyMaterials panics while one is alive.
    // The provider follows and the engine goes last, since the provider was created on it.
    void TearDown() override {
        for (MaterialInstance* mi : instances) {
            engine->destroy(mi);
        }
        provider->destroyMaterials();
        provider.reset();
        EngineTest::TearDown();
    }

    // The key is taken by value, so the changes the provider makes to it are lost to the caller.
    // Tests that check those changes call the provider directly. Without a uvmap the result goes
    // to a local map and is dropped.
    MaterialInstance* create(MaterialKey key, UvMap* uvmap = nullptr, const char* label = "m") {
        UvMap local{};
        MaterialInstance* mi = provider->createMaterialInstance(&key, uvmap ? uvmap : &local,
                label);
        // A null result is not recorded, so TearDown has real instances to destroy.
        if (mi) {
            instances.push_back(mi);
        }
        return mi;
    }

    std::unique_ptr<MaterialProvider> provider;
    std::vector<MaterialInstance*> instances;
};

} // namespace

TEST_F(ProviderTest, BuiltInArchiveOffersTheGltfParameters) {
    // An empty key stands for a lit, opaque material without textures.
    MaterialInstance* mi = create({});
    ASSERT_NE(mi, nullptr);
    Material const* material = mi->getMaterial();
    for (const char* name : { "baseColorFactor", "metallicFactor", "roughnessFactor",
                 "emissiveFactor", "normalScale", "aoStrength", "alphaCutoff",
                 "emissiveStrength", "baseColorIndex", "baseColorUvMatrix" }) {
        EXPECT_TRUE(material->hasParameter(name)) << name;
        // Being a parameter is not enough: the factors, indices and matrices must be plain values,
        // the maps below samplers.
        EXPECT_FALSE(material->isSampler(name)) << name;
    }
    for (const char* name : { "baseColorMap", "normalMap", "metallicRoughnessMap",
                 "occlusionMap", "emissiveMap" }) {
        EXPECT_TRUE(material->isSampler(name)) << name;
    }

    float4 baseColor;
    float metallic = 0, roughness = 0, cutoff = 0;
    // Starts at 1 because the expected default is 0.
    float3 emissive{ 1.0f };
    ASSERT_TRUE(headless::getParameter(mi, "baseColorFactor", &baseColor));
    ASSERT_TRUE(headless::getParameter(mi, "metallicFactor", &metallic));
    ASSERT_TRUE(headless::getParameter(mi, "roughnessFactor", &roughness));
    ASSERT_TRUE(headless::getParameter(mi, "alphaCutoff", &cutoff));
    ASSERT_TRUE(headless::getParameter(mi, "emissiveFactor", &emissive));
    // These are the defaults glTF gives a material that leaves the properties out: white, fully
    // metallic, fully rough, cutoff 0.5 and no emission.
    EXPECT_EQ(baseColor, float4(1.0f));
    EXPECT_EQ(metallic, 1.0f);
    EXPECT_EQ(roughness, 1.0f);
    EXPECT_EQ(cutoff, 0.5f);
    EXPECT_EQ(emissive, float3(0.0f));

    mi->setParameter("baseColorFactor", RgbaType::sRGB, float4(0.5f, 0.5f, 0.5f, 0.5f));
    ASSERT_TRUE(headless::getParameter(mi, "baseColorFactor", &baseColor));
    // Linearised, then multiplied by the alpha of 0.5: about 0.10702. The ubershader's parameter
    // thus follows the same colour rules as any other material.
    EXPECT_NEAR(baseColor.r, 0.21404114f * 0.5f, 1e-6f);
    EXPECT_STREQ(mi->getName(), "m");
}

struct KeyCase {
    const char* label;
    bool unlit;
    AlphaMode alpha;
    Material::Shading shading;
    Material::BlendingMode blending;
};

class ProviderKeyTest : public ProviderTest, public ::testing::WithParamInterface<KeyCase> {};

// The full table of two shadings by three alpha modes. Note that BLEND maps to FADE for lit and
// unlit alike.
INSTANTIATE_TEST_SUITE_P(Keys, ProviderKeyTest, ::testing::Values(
        KeyCase{ "lit_opaque", false, AlphaMode::OPAQUE, Material::Shading::LIT,
                Material::BlendingMode::OPAQUE },
        KeyCase{ "lit_mask", false, AlphaMode::MASK, Material::Shading::LIT,
                Material::BlendingMode::MASKED },
        KeyCase{ "lit_blend", false, AlphaMode::BLEND, Material::Shading::LIT,
                Material::BlendingMode::FADE },
        KeyCase{ "unlit_opaque", true, AlphaMode::OPAQUE, Material::Shading::UNLIT,
                Material::BlendingMode::OPAQUE },
        KeyCase{ "unlit_mask", true, AlphaMode::MASK, Material::Shading::UNLIT,
                Material::BlendingMode::MASKED },
        KeyCase{ "unlit_blend", true, AlphaMode::BLEND, Material::Shading::UNLIT,
                Material::BlendingMode::FADE }),
        [](auto const& info) { return std::string(info.param.label); });

TEST_P(ProviderKeyTest, PicksTheMaterialForShadingAndAlpha) {
    MaterialKey key;
    key.unlit = GetParam().unlit;
    key.alphaMode = GetParam().alpha;
    // A texture is set in each case to show that it does not affect which material is picked.
    key.hasBaseColorTexture = true;
    MaterialInstance* mi = create(key);
    ASSERT_NE(mi, nullptr);
    EXPECT_EQ(mi->getMaterial()->getShading(), GetParam().shading);
    EXPECT_EQ(mi->getMaterial()->getBlendingMode(), GetParam().blending);
}

TEST_F(ProviderTest, SharesOneMaterialPerKindAndListsThem) {
    // Materials are made on demand: before the first instance the provider has none, and its list
    // is null.
    EXPECT_EQ(provider->getMaterialsCount(), 0u);
    EXPECT_EQ(provider->getMaterials(), nullptr);
    MaterialKey opaque;
    MaterialKey textured;
    textured.hasBaseColorTexture = true;
    textured.hasNormalTexture = true;
    MaterialKey masked;
    masked.alphaMode = AlphaMode::MASK;
    MaterialInstance* a = create(opaque);
    MaterialInstance* b = create(textured);
    MaterialInstance* c = create(masked);
    // Different textures do not lead to different materials. The key's texture flags end up in the
    // instance's parameters, while the alpha mode selects another material.
    EXPECT_EQ(a->getMaterial(), b->getMaterial());
    EXPECT_NE(a->getMaterial(), c->getMaterial());
    ASSERT_EQ(provider->getMaterialsCount(), 2u);
    // The list keeps the order in which the materials were first needed, opaque before masked.
    EXPECT_EQ(provider->getMaterials()[0], a->getMaterial());
    EXPECT_EQ(provider->getMaterials()[1], c->getMaterial());
    // The engine's count agrees, so no extra material was built and forgotten.
    EXPECT_EQ(headless::getMaterialCount(*engine), 2u);
}

TEST_F(ProviderTest, FillsUvMapAndTexcoordIndices) {
    MaterialKey key;
    key.hasBaseColorTexture = true;
    key.baseColorUV = 1;
    key.hasNormalTexture = true;
    key.normalUV = 0;
    key.hasOcclusionTexture = true;
    key.aoUV = 3;           // beyond the two UV sets of the ubershader
    key.doubleSided = true;
    UvMap uvmap;
    // Filled with a wrong value beforehand, so entries the provider fails to write show up in the
    // loop below.
    uvmap.fill(UV1);
    // Kept for comparison, because the provider edits the key in place through the pointer.
    MaterialKey const before = key;
    MaterialInstance* mi = provider->createMaterialInstance(&key, &uvmap, "x");
    ASSERT_NE(mi, nullptr);
    instances.push_back(mi);
    EXPECT_TRUE(before.hasOcclusionTexture);
    // The provider drops a texture whose UV set it cannot serve and tells the caller by clearing
    // the flag.
    EXPECT_FALSE(key.hasOcclusionTexture);
    // The map sends each of the two sets to itself, although the key uses set 1 for the base
    // colour and set 0 for the normals. The choice per texture is made by the index parameters
    // below.
    EXPECT_EQ(uvmap[0], UV0);
    EXPECT_EQ(uvmap[1], UV1);
    for (size_t i = 2; i < uvmap.size(); ++i) {
        EXPECT_EQ(uvmap[i], UNUSED) << i;
    }
    EXPECT_EQ(getNumUvSets(uvmap), 2);
    int32_t index = 0;
    ASSERT_TRUE(headless::getParameter(mi, "baseColorIndex", &index));
    EXPECT_EQ(index, 1);
    ASSERT_TRUE(headless::getParameter(mi, "normalIndex", &index));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(headless::getParameter(mi, "aoIndex", &index));
    // Occlusion asked for set 3 and was dropped, so its index is the same -1 as that of the
    // emissive slot, which never had a texture.
    EXPECT_EQ(index, -1);
    ASSERT_TRUE(headless::getParameter(mi, "emissiveIndex", &index));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(mi->isDoubleSided());
}

TEST_F(ProviderTest, UnlitAndExtensionsAreConstrained) {
    MaterialKey unlit;
    unlit.unlit = true;
    unlit.hasBaseColorTexture = true;
    unlit.hasNormalTexture = true;
    unlit.hasMetallicRoughnessTexture = true;
    MaterialInstance* mi = create(unlit);
    ASSERT_NE(mi, nullptr);
    EXPECT_EQ(mi->getMaterial()->getShading(), Material::Shading::UNLIT);
    int32_t index = 0;
    ASSERT_TRUE(headless::getParameter(mi, "normalIndex", &index));
    // Without lighting a normal map has no use, so its index stays at -1 even though the key asked
    // for one.
    EXPECT_EQ(index, -1);

    MaterialKey clearCoat;
    clearCoat.hasClearCoat = true;
    clearCoat.hasSheen = true;
    clearCoat.alphaMode = AlphaMode::BLEND;
    MaterialKey copy = clearCoat;
    UvMap uvmap{};
    // Called directly because the point is what happens to the key, which create() would hide.
    MaterialInstance* fallback = provider->createMaterialInstance(&copy, &uvmap, "coat");
    ASSERT_NE(fallback, nullptr);
    instances.push_back(fallback);
    // Extensions the archive does not cover are cleared from the key, and the load goes on without
    // them instead of failing.
    EXPECT_FALSE(copy.hasClearCoat);
    EXPECT_FALSE(copy.hasSheen);
    // Dropping the extensions must leave the rest of the key in force: BLEND still selects a
    // fading material.
    EXPECT_EQ(fallback->getMaterial()->getBlendingMode(), Material::BlendingMode::FADE);
}

TEST_F(ProviderTest, NeedsDummyDataForTheAttributesItAlwaysReads) {
    // True means the loader has to supply placeholder values when a mesh lacks the attribute,
    // because the ubershader reads it regardless.
    EXPECT_TRUE(provider->needsDummyData(backend::VertexAttribute::UV0));
    EXPECT_TRUE(provider->needsDummyData(backend::VertexAttribute::UV1));
    EXPECT_TRUE(provider->needsDummyData(backend::VertexAttribute::COLOR));
    EXPECT_FALSE(provider->needsDummyData(backend::VertexAttribute::POSITION));
    EXPECT_FALSE(provider->needsDummyData(backend::VertexAttribute::BONE_INDICES));
}

TEST_F(ProviderTest, DestroyMaterialsWaitsForTheInstances) {
    MaterialKey key;
    MaterialInstance* a = create(key);
    key.alphaMode = AlphaMode::BLEND;
    MaterialInstance* b = create(key);
    // The instances are destroyed by hand below, so TearDown must not find them in its list.
    instances.clear();
    ASSERT_EQ(provider->getMaterialsCount(), 2u);

    // Both materials still have an instance, so the engine's panic for live instances comes
    // through the provider.
    EXPECT_THROW(provider->destroyMaterials(), utils::PreconditionPanic);
    EXPECT_GE(provider->getMaterialsCount(), 1u);   // what was refused stays listed
    EXPECT_TRUE(engine->destroy(a));
    EXPECT_TRUE(engine->destroy(b));
    // With the instances gone the same call succeeds, so the earlier panic left the provider in a
    // usable state.
    provider->destroyMaterials();
    EXPECT_EQ(provider->getMaterialsCount(), 0u);
    EXPECT_EQ(headless::getMaterialCount(*engine), 0u);

    // The provider makes materials again after that.
    MaterialInstance* c = create({});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(provider->getMaterialsCount(), 1u);
}

TEST_F(ProviderTest, ConcurrentLoadsShareTheMaterials) {
    // Loads on several threads create instances at once; each kind of material is made once.
    constexpr int THREADS = 6;
    constexpr int PER_THREAD = 40;
    // Sized before the threads start, so the outer vector never moves. Each thread appends to its
    // own entry, which is why no lock is needed here.
    std::vector<std::vector<MaterialInstance*>> made(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < PER_THREAD; ++i) {
                MaterialKey key;
                // The alpha mode repeats every three steps and unlit every two, so each thread
                // goes through all six combinations within six steps. Threads 0 and 3 begin with
                // the same key and can race to build the same material.
                key.alphaMode = AlphaMode((t + i) % 3);
                key.unlit = i % 2 == 0;
                UvMap uvmap{};
                made[t].push_back(provider->createMaterialInstance(&key, &uvmap, "t"));
            }
        });
    }
    for (std::thread& thread : threads) {
        // Joining comes before any check, so the lists and counts below are read when no thread is
        // still writing.
        thread.join();
    }
    // Six combinations give six materials, however the threads interleave. A material built twice
    // in a race would raise this count.
    EXPECT_EQ(provider->getMaterialsCount(), 6u);
    EXPECT_EQ(headless::getMaterialInstanceCount(*engine), size_t(THREADS * PER_THREAD));
    for (auto const& list : made) {
        for (MaterialInstance* mi : list) {
            // Checked here and not in the threads, since a fatal assertion inside the lambda would
            // just end that lambda.
            ASSERT_NE(mi, nullptr);
            instances.push_back(mi);
        }
    }
}

// ---- archives ----

TEST(UberArchive, BuiltInArchiveIsAZstdFrame) {
    // Fatal, because the checks below read the first four bytes.
    ASSERT_GT(UBERARCHIVE_DEFAULT_SIZE, 4);
    EXPECT_EQ(UBERARCHIVE_DEFAULT_OFFSET, 0);
    uint8_t const* data = UBERARCHIVE_DEFAULT_DATA;
    // zstd frame magic, little-endian 0xFD2FB528.
    EXPECT_EQ(data[0], 0x28);
    EXPECT_EQ(data[1], 0xB5);
    EXPECT_EQ(data[2], 0x2F);
    EXPECT_EQ(data[3], 0xFD);
}

TEST_F(EngineTest, ProviderKeepsItsOwnCopyOfTheArchive) {
    // A small catalogue with one lit, opaque material. Its default colour differs from the
    // built-in one, so the values read back must come from this archive.
    std::string const catalogue = "ubershader-catalogue 1\n"
            "material only\nshading lit\nblending opaque\n"
            "parameter float4 baseColorFactor 0.5 0.5 0.5 1\n"
            "parameter float baseColorIndex 0.25\nend\n";     // not the int the provider sets
    std::vector<uint8_t> archive = zstdCompress(catalogue);
    std::unique_ptr<MaterialProvider> provider(
            createUbershaderProvider(engine, archive.data(), archive.size()));
    // Overwriting and then freeing the bytes exposes a provider that kept the pointer: it would
    // find zeros or released memory when it builds its first material.
    std::fill(archive.begin(), archive.end(), uint8_t(0));
    archive.clear();
    archive.shrink_to_fit();

    MaterialKey key;
    UvMap uvmap{};
    MaterialInstance* mi = provider->createMaterialInstance(&key, &uvmap);
    ASSERT_NE(mi, nullptr);
    EXPECT_STREQ(mi->getMaterial()->getName(), "only");
    float4 color;
    ASSERT_TRUE(headless::getParameter(mi, "baseColorFactor", &color));
    EXPECT_EQ(color, float4(0.5f, 0.5f, 0.5f, 1.0f));
    float index = 0;
    ASSERT_TRUE(headless::getParameter(mi, "baseColorIndex", &index));
    // The archive's 0.25 survives. Setting an int on this float would panic, so the provider must
    // leave alone a parameter of another type.
    EXPECT_EQ(index, 0.25f);
    EXPECT_STREQ(mi->getName(), "material");    // the default label

    // A key the archive cannot serve gives null.
    key.unlit = true;
    // There is no unlit material to fall back on, and a lit one is not used in its place.
    EXPECT_EQ(provider->createMaterialInstance(&key, &uvmap), nullptr);

    // Before destroyMaterials, which would panic with this instance alive.
    engine->destroy(mi);
    provider->destroyMaterials();
}

struct BadArchive {
    const char* label;
    std::vector<uint8_t> bytes;
};

// Two layers are covered. The rows up to prefix_of_built_in are not a complete, undamaged zstd
// frame; those after it are valid frames whose catalogue text is wrong or empty.
std::vector<BadArchive> badArchives() {
    // A catalogue without faults, so each variant derived from its frame is bad just because of
    // the damage done to it.
    std::string const good = "ubershader-catalogue 1\nmaterial m\nshading lit\nend\n";
    std::vector<uint8_t> const frame = zstdCompress(good);
    std::vector<uint8_t> truncated(frame.begin(), frame.end() - 3);
    std::vector<uint8_t> trailing = frame;
    // The frame itself is still complete; the extra byte shows that the archive has to end exactly
    // where the frame does.
    trailing.push_back(0);
    std::vector<uint8_t> corrupt = frame;
    // Flipping all eight bits guarantees a changed byte, whatever value was there.
    corrupt[corrupt.size() / 2] ^= 0xFF;
    // The first bytes are genuine, magic included, so a check of the magic alone would let this
    // one through.
    std::vector<uint8_t> builtInPrefix(UBERARCHIVE_DEFAULT_DATA, UBERARCHIVE_DEFAULT_DATA + 16);
    return {
        { "garbage", { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e' } },
        { "raw_catalogue", std::vector<uint8_t>(good.begin(), good.end()) },
        { "truncated_frame", truncated },
        { "trailing_bytes", trailing },
        { "corrupt_frame", corrupt },
        { "prefix_of_built_in", builtInPrefix },
        { "no_magic", zstdCompress("material m\nshading lit\nend\n") },
        { "wrong_version", zstdCompress("ubershader-catalogue 2\nmaterial m\nend\n") },
        { "empty_catalogue", zstdCompress("ubershader-catalogue 1\n# nothing\n") },
        { "broken_material", zstdCompress("ubershader-catalogue 1\nmaterial m\nshading x\nend\n") },
        { "unterminated", zstdCompress("ubershader-catalogue 1\nmaterial m\nshading lit\n") },
        { "stray_text", zstdCompress("ubershader-catalogue 1\nhello\nmaterial m\nend\n") },
        { "empty_frame", zstdCompress("") },
    };
}

class UberArchiveRefusal : public EngineTest, public ::testing::WithParamInterface<BadArchive> {};

INSTANTIATE_TEST_SUITE_P(Archives, UberArchiveRefusal, ::testing::ValuesIn(badArchives()),
        [](auto const& info) { return std::string(info.param.label); });

TEST_P(UberArchiveRefusal, ThrowsPostconditionPanic) {
    std::vector<uint8_t> const& bytes = GetParam().bytes;
    // The refusal must happen while the provider is created, not later when the first material is
    // asked for.
    EXPECT_THROW(createUbershaderProvider(engine, bytes.data(), bytes.size()),
            utils::PostconditionPanic);
}

TEST_F(EngineTest, NullOrEmptyArchiveThrowsPostconditionPanic) {
    EXPECT_THROW(createUbershaderProvider(engine, nullptr, 0), utils::PostconditionPanic);
    // A null pointer is refused whatever size comes with it, and on the next line a size of 0
    // whatever the pointer.
    EXPECT_THROW(createUbershaderProvider(engine, nullptr, 2596038), utils::PostconditionPanic);
    EXPECT_THROW(createUbershaderProvider(engine, UBERARCHIVE_DEFAULT_DATA, 0),
            utils::PostconditionPanic);
    EXPECT_EQ(headless::getMaterialCount(*engine), 0u);
}

TEST_F(EngineTest, MutatedCataloguesGiveAProviderOrAPanic) {
    // Each variant of the built-in catalogue with one line dropped or one byte changed either
    // loads or is refused with the postcondition panic; nothing else may happen.
    {
        // Proves first that the unchanged archive loads, so a refusal further down is due to the
        // mutation. The braces destroy this provider before the rounds begin.
        std::unique_ptr<MaterialProvider> check(createUbershaderProvider(engine,
                UBERARCHIVE_DEFAULT_DATA, size_t(UBERARCHIVE_DEFAULT_SIZE)));
        ASSERT_NE(check, nullptr);
    }
    size_t const contentSize = ZSTD_getFrameContentSize(UBERARCHIVE_DEFAULT_DATA,
            size_t(UBERARCHIVE_DEFAULT_SIZE));
    // zstd reports an unknown size or an error as a huge unsigned number, so this limit catches
    // those too, before the value is used to allocate the string.
    ASSERT_LT(contentSize, size_t(1) << 20);
    std::string catalogue(contentSize, '\0');
    // Returns the number of bytes written or an error code; equality rules out both a short result
    // and an error.
    ASSERT_EQ(ZSTD_decompress(catalogue.data(), catalogue.size(), UBERARCHIVE_DEFAULT_DATA,
            size_t(UBERARCHIVE_DEFAULT_SIZE)), contentSize);

    // Bytes that matter to the format: separators, brackets, a digit, a minus, the comment sign, a
    // plain letter, NUL and a non-ASCII byte. The array is no string literal, so sizeof gives 10
    // without a terminator.
    const char replacements[] = { ' ', '\n', '[', ']', '9', '-', '#', 'x', '\0', '\xff' };
    size_t loaded = 0, refused = 0;
    // A fixed seed gives the same 300 variants on every run, so a failure can be repeated.
    uint32_t state = 7;
    for (int round = 0; round < 300; ++round) {
        // A linear congruential generator that relies on unsigned arithmetic wrapping at 32 bits.
        state = state * 1664525u + 1013904223u;
        std::string mutated = catalogue;
        // The shifts skip the lowest bits, which repeat quickly in such a generator. In the first
        // round state is 7 * 1664525 + 1013904223 = 1025555898; shifted by 4 that is 64097243,
        // whose remainder by 10 is 3, so a ']' is written. The byte may happen to be the same as
        // before, in which case the catalogue simply loads.
        mutated[(state >> 8) % mutated.size()] = replacements[(state >> 4) % sizeof(replacements)];
        std::vector<uint8_t> const archive = zstdCompress(mutated);
        try {
            std::unique_ptr<MaterialProvider> provider(
                    createUbershaderProvider(engine, archive.data(), archive.size()));
            MaterialKey key;
            UvMap uvmap{};
            // Null is acceptable here: the mutation may have left a readable catalogue without a
            // material for the default key.
            if (MaterialInstance* mi = provider->createMaterialInstance(&key, &uvmap)) {
                engine->destroy(mi);
            }
            // Also inside the try block, and run in each round that loads, so that no material is
            // carried into the next.
            provider->destroyMaterials();
            ++loaded;
        } catch (utils::PostconditionPanic const&) {
            // Just this panic type is caught. Any other exception leaves the test body and fails
            // the test.
            ++refused;
        }
    }
    EXPECT_EQ(loaded + refused, 300u);
    // If nothing were refused, the mutations would not be reaching the parser's checks.
    EXPECT_GT(refused, 0u);
    // Neither the loaded nor the refused variants may leave a material behind.
    EXPECT_EQ(headless::getMaterialCount(*engine), 0u);
}

TEST_F(EngineTest, PanicMessageNamesTheArchive) {
    testing::internal::CaptureStderr();
    try {
        createUbershaderProvider(engine, "xx", 2);
        // Reached only when the call returns without throwing.
        ADD_FAILURE() << "no panic";
    } catch (utils::PostconditionPanic const& e) {
        // The text must be in the exception for code that catches it, and in the log below for
        // someone who sees just the output.
        EXPECT_NE(std::string(e.getReason()).find("ubershader archive"), std::string::npos);
    }
    std::string const logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("ubershader archive"), std::string::npos) << logged;
}
