// What loadResources leaves in the engine: primitives, decoded buffers, bound materials.
#include "support/AssetHarness.h"
#include "support/ModelFacts.h"

#include <filament/RenderableManager.h>
#include <headless/Inspect.h>
#include <headless/InspectMaterials.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace filament;
using namespace filament::gltfio;
using velkari::test::AssetHarness;

namespace {

// Paths in this file are relative to the "valid" folder, so the group is not repeated in the
// cases.
std::string model(const std::string& file) { return velkari::test::modelsDir() + "/valid/" + file; }

// One file stands for the whole corpus. Once it can be read, the tests count a failed load of
// another model as a failure and not as a reason to skip.
bool haveModels() {
    std::vector<uint8_t> probe;
    return velkari::test::readFile(model("Box/Box.glb"), probe);
}

// The asset and the renderable instance are tied to the engine inside the harness, so a Loaded
// must outlive every primitive, buffer or material pointer obtained through it. Each model gets a
// new one, and so starts from a fresh harness.
struct Loaded {
    AssetHarness h;
    FilamentAsset* asset = nullptr;
    RenderableManager::Instance ri;
};

// Loads a one-mesh model and finds its renderable.
bool load(Loaded& l, const std::string& file) {
    // The path goes in twice: once to create the asset and again to load its resources.
    l.asset = l.h.create(model(file));
    if (!l.asset || !l.h.loadResources(l.asset, model(file))) return false;
    // Guards the [0] below, since a file without meshes can load well and still have no
    // renderables.
    if (l.asset->getRenderableEntityCount() == 0) return false;
    l.ri = l.h.engine->getRenderableManager().getInstance(l.asset->getRenderableEntities()[0]);
    return l.ri.isValid();
}

// The count is that of the engine's index buffer after conversion, which can differ from the count
// in the file.
struct ModeCase {
    const char* file;
    backend::PrimitiveType type;
    size_t count;   // indices drawn
};

} // namespace

// The engine draws no loops or fans: they arrive as a closed strip and as a triangle list.
TEST(GltfGeometry, PrimitiveModesBecomeEngineTypes) {
    if (!haveModels()) GTEST_SKIP() << "no models folder";
    // A loop over 4 vertices needs 5 indices as a strip, because the first is repeated to close
    // it. A fan over 4 vertices is 2 triangles, so 6 indices as a list. A triangle strip over 4
    // vertices keeps its 4.
    const ModeCase cases[] = {
        { "PrimitiveModes/Mesh_PrimitiveMode_00.gltf", backend::PrimitiveType::POINTS, 1024 },
        { "PrimitiveModes/Mesh_PrimitiveMode_01.gltf", backend::PrimitiveType::LINES, 8 },
        { "PrimitiveModes/Mesh_PrimitiveMode_02.gltf", backend::PrimitiveType::LINE_STRIP, 5 },
        { "PrimitiveModes/Mesh_PrimitiveMode_03.gltf", backend::PrimitiveType::LINE_STRIP, 5 },
        { "PrimitiveModes/Mesh_PrimitiveMode_04.gltf", backend::PrimitiveType::TRIANGLE_STRIP, 4 },
        { "PrimitiveModes/Mesh_PrimitiveMode_05.gltf", backend::PrimitiveType::TRIANGLES, 6 },
        { "PrimitiveModes/Mesh_PrimitiveMode_09.gltf", backend::PrimitiveType::LINE_STRIP, 5 },
        { "PrimitiveModes/Mesh_PrimitiveMode_12.gltf", backend::PrimitiveType::TRIANGLES, 6 },
        { "PrimitiveModes/Mesh_PrimitiveMode_13.gltf", backend::PrimitiveType::TRIANGLES, 6 },
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.file);
        Loaded l;
        // A failed load ends the whole test, so the modes after it are not tried; the trace above
        // names the file that stopped it.
        ASSERT_TRUE(load(l, c.file));
        const RenderableManager& rm = l.h.engine->getRenderableManager();
        const ::headless::Primitive p = ::headless::getPrimitive(rm, l.ri, 0);
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.count, c.count);
        ASSERT_NE(p.indices, nullptr);
        // Indices are expected as 32 bits in each case, points included: 6 of them take 24 bytes,
        // and 1024 take 4096.
        EXPECT_EQ(::headless::getBytes(*p.indices).size(), c.count * sizeof(uint32_t));
    }
}

TEST(GltfGeometry, DecodedBuffersAndBoundMaterial) {
    if (!haveModels()) GTEST_SKIP() << "no models folder";
    // The same box in four packings: external files, one binary file, Draco compression and no
    // texture. Each must decode to 36 indices (6 faces of 2 triangles) over 24 vertices, 4 per
    // face, as corners are not shared between faces with different normals.
    for (const char* file : { "BoxTextured/BoxTextured.gltf", "BoxTextured/BoxTextured.glb",
                 "BoxDraco/Box_Draco.glb", "Box/Box.gltf" }) {
        SCOPED_TRACE(file);
        Loaded l;
        ASSERT_TRUE(load(l, file));
        const RenderableManager& rm = l.h.engine->getRenderableManager();
        const ::headless::Primitive p = ::headless::getPrimitive(rm, l.ri, 0);
        EXPECT_EQ(p.type, backend::PrimitiveType::TRIANGLES);
        EXPECT_EQ(p.count, 36u);
        ASSERT_NE(p.vertices, nullptr);
        const ::headless::Attribute position = ::headless::getAttribute(*p.vertices, VertexAttribute::POSITION);
        ASSERT_TRUE(position.enabled);
        EXPECT_EQ(position.type, backend::ElementType::FLOAT3);
        const std::vector<uint8_t> bytes = ::headless::getBytes(*p.vertices, position.buffer);
        // 24 vertices of three 4-byte floats, 288 bytes, with no gaps. The loop below steps
        // through them as one run of floats and depends on this.
        ASSERT_EQ(bytes.size(), 24u * 12u);
        // The unit box: every coordinate is +-0.5.
        for (size_t i = 0; i < 24 * 3; ++i) {
            // Copied out because the data is a byte array, and reading it through a float pointer
            // would break the aliasing rules.
            float v;
            std::memcpy(&v, bytes.data() + i * 4, 4);
            // Looser than the 1e-5 used elsewhere in this file, as Draco can store positions
            // quantized.
            EXPECT_NEAR(std::abs(v), 0.5f, 1e-3f) << "component " << i;
        }
        // Indices are all in range of the 24 vertices.
        const std::vector<uint8_t> indices = ::headless::getBytes(*p.indices);
        for (size_t i = 0; i < indices.size() / 4; ++i) {
            uint32_t index;
            std::memcpy(&index, indices.data() + i * 4, 4);
            EXPECT_LT(index, 24u);
        }
        ASSERT_NE(p.materialInstance, nullptr);
        // Told from the path, so a new textured model must have "Textured" in its name. The two
        // checks below work both ways: an untextured box must have neither a base color map nor
        // enabled UV0.
        const bool textured = std::strstr(file, "Textured") != nullptr;
        EXPECT_EQ(filament::headless::getTexture(p.materialInstance, "baseColorMap") != nullptr, textured);
        EXPECT_EQ(::headless::getAttribute(*p.vertices, VertexAttribute::UV0).enabled, textured);
    }
}

TEST(GltfGeometry, MaterialFactorsAreBound) {
    if (!haveModels()) GTEST_SKIP() << "no models folder";
    Loaded l;
    ASSERT_TRUE(load(l, "Box/Box.glb"));
    const MaterialInstance* mi = ::headless::getPrimitive(l.h.engine->getRenderableManager(), l.ri, 0)
            .materialInstance;
    ASSERT_NE(mi, nullptr);
    // Box.glb: baseColorFactor (0.8, 0, 0, 1), metallicFactor 0.
    math::float4 color;
    ASSERT_TRUE(filament::headless::getParameter(mi, "baseColorFactor", &color));
    EXPECT_NEAR(color.r, 0.8f, 1e-5f);
    EXPECT_NEAR(color.g, 0.0f, 1e-5f);
    EXPECT_NEAR(color.a, 1.0f, 1e-5f);
    // Starts at a value the model does not hold, so a parameter left unwritten cannot pass for the
    // expected 0.
    float metallic = -1.0f;
    ASSERT_TRUE(filament::headless::getParameter(mi, "metallicFactor", &metallic));
    EXPECT_FLOAT_EQ(metallic, 0.0f);
}

TEST(GltfGeometry, SkinnedPrimitivesCarryJointsAndNormalisedWeights) {
    if (!haveModels()) GTEST_SKIP() << "no models folder";
    Loaded l;
    ASSERT_TRUE(load(l, "CesiumMan/CesiumMan.glb"));
    const ::headless::Primitive p = ::headless::getPrimitive(l.h.engine->getRenderableManager(), l.ri, 0);
    ASSERT_NE(p.vertices, nullptr);
    const ::headless::Attribute joints = ::headless::getAttribute(*p.vertices, VertexAttribute::BONE_INDICES);
    const ::headless::Attribute weights = ::headless::getAttribute(*p.vertices, VertexAttribute::BONE_WEIGHTS);
    ASSERT_TRUE(joints.enabled);
    ASSERT_TRUE(weights.enabled);
    EXPECT_EQ(joints.type, backend::ElementType::USHORT4);
    const std::vector<uint8_t> w = ::headless::getBytes(*p.vertices, weights.buffer);
    const std::vector<uint8_t> j = ::headless::getBytes(*p.vertices, joints.buffer);
    // Weights are read as four floats, 16 bytes a vertex, and joints as four 16-bit integers, 8
    // bytes. Both must describe the same number of vertices, or the loop would read past the end
    // of the joints.
    ASSERT_EQ(w.size() % 16, 0u);
    ASSERT_EQ(j.size() / 8, w.size() / 16);
    for (size_t v = 0; v < w.size() / 16; ++v) {
        float f[4];
        uint16_t b[4];
        std::memcpy(f, w.data() + v * 16, 16);
        std::memcpy(b, j.data() + v * 8, 8);
        EXPECT_NEAR(f[0] + f[1] + f[2] + f[3], 1.0f, 1e-5f) << "vertex " << v;
        // All four slots are checked, even those with a weight of 0, as their indices are stored
        // too.
        for (uint16_t bone : b) EXPECT_LT(bone, 19u);
    }
}

// Vertex and index data taken as the file stores it stays with the buffers: releasing the
// asset's source, and reusing the memory it frees, changes none of their bytes.
TEST(GltfGeometry, BuffersKeepTheirDataAfterTheSourceIsReleased) {
    if (!haveModels()) GTEST_SKIP() << "no models folder";
    for (const char* file : { "BoxTextured/BoxTextured.glb", "CesiumMan/CesiumMan.glb",
                 "Fox/Fox.glb", "BoxTextured/BoxTextured.gltf" }) {
        SCOPED_TRACE(file);
        Loaded l;
        ASSERT_TRUE(load(l, file));
        const RenderableManager& rm = l.h.engine->getRenderableManager();
        // One flat list in visiting order: for each primitive its vertex buffers, then its
        // indices. The second pass must walk in the same order. With 3 vertex buffers, the first
        // primitive fills entries 0 to 3 and the next starts at 4.
        std::vector<std::vector<uint8_t>> before;
        // The buffers are remembered by pointer, so that the second pass reads the same objects
        // without going back to the asset.
        std::vector<const VertexBuffer*> vertices;
        std::vector<const IndexBuffer*> indices;
        for (size_t e = 0; e < l.asset->getRenderableEntityCount(); ++e) {
            const auto ri = rm.getInstance(l.asset->getRenderableEntities()[e]);
            for (size_t p = 0; p < rm.getPrimitiveCount(ri); ++p) {
                const ::headless::Primitive primitive = ::headless::getPrimitive(rm, ri, p);
                ASSERT_NE(primitive.vertices, nullptr);
                vertices.push_back(primitive.vertices);
                indices.push_back(primitive.indices);
                for (size_t b = 0; b < ::headless::getBufferCount(*primitive.vertices); ++b) {
                    before.push_back(::headless::getBytes(*primitive.vertices, b));
                }
                before.push_back(::headless::getBytes(*primitive.indices));
            }
        }
        ASSERT_FALSE(before.empty());
        l.asset->releaseSourceData();
        // Allocations of the file's size take what the released copy of it leaves.
        std::vector<uint8_t> bytes;
        // Just the size of the file is used from here on.
        ASSERT_TRUE(velkari::test::readFile(model(file), bytes));
        std::vector<std::vector<uint8_t>> scribbles;
        // The blocks stay alive until the comparison is done, so that memory they took over still
        // holds 0xCD then. A buffer that pointed into the released source would be likely to show
        // those bytes.
        for (int i = 0; i < 8; ++i) scribbles.emplace_back(bytes.size(), uint8_t(0xCD));
        size_t k = 0;
        for (size_t v = 0; v < vertices.size(); ++v) {
            for (size_t b = 0; b < ::headless::getBufferCount(*vertices[v]); ++b) {
                EXPECT_EQ(::headless::getBytes(*vertices[v], b), before[k++]) << "buffer " << b;
            }
            EXPECT_EQ(::headless::getBytes(*indices[v]), before[k++]) << "indices";
        }
    }
}
