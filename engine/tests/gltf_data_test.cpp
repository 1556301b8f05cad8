// Buffers, the accessor reader and the decompressors: static bounds of the corpus models
// against independently computed facts, and small documents for each reading rule.
#include "support/GltfModels.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

using namespace filament::gltfio;
using filament::math::float3;
using filament::math::float4;
using filament::math::mat4f;
using gltftest::LoadedModel;

namespace {

// ---- corpus: static bounds ----

struct Bounds {
    // The box starts inverted, so the first vertex replaces both corners on each axis. If no
    // vertex is added it stays infinite, and the comparison with finite facts then fails instead
    // of passing on an empty model.
    float3 min{std::numeric_limits<float>::infinity()};
    float3 max{-std::numeric_limits<float>::infinity()};
};

// Every vertex a primitive references (through its indices, if any), under its node's world
// matrix, for the nodes of one scene.
bool staticBounds(const LoadedModel& model, uint32_t scene, Bounds& bounds, std::string& error) {
    // Returns false only when an accessor cannot be read, with the reason in `error`. Nodes
    // without a mesh and primitives without positions are skipped and add nothing to the box.
    const doc::Document& d = model.document;
    data::AccessorReader reader(d, model.buffers);
    std::vector<mat4f> world(d.nodes.size());
    // The order matters: a child multiplies by `world[node.parent]`, so that entry must already be
    // filled in. Nodes outside this scene are not visited, and their entries in `world` are not
    // used.
    for (uint32_t n : doc::parentsFirst(d, d.scenes[scene].nodes)) {
        const doc::Node& node = d.nodes[n];
        world[n] = node.parent == doc::kNone ? doc::localTransform(node)
                                             : world[node.parent] * doc::localTransform(node);
        if (node.mesh == doc::kNone) continue;
        for (const doc::Primitive& p : d.meshes[node.mesh].primitives) {
            const int32_t position = p.find(doc::Semantic::Position);
            if (position == doc::kNone) continue;
            // Both vectors are new for each primitive. The branch without indices appends to
            // `indices`, so a vector kept from the previous primitive would carry its old entries
            // along.
            std::vector<float> xyz;
            std::vector<uint32_t> indices;
            if (!reader.readFloats(uint32_t(position), xyz, error)) return false;
            // `xyz` is flat, three floats to a vertex: 24 floats mean 8 vertices, and vertex i
            // starts at 3 * i.
            const size_t count = xyz.size() / 3;
            if (p.indices != doc::kNone) {
                if (!reader.readIndices(uint32_t(p.indices), indices, error)) return false;
            } else {
                // A primitive without indices gets the sequence 0 to count - 1, so that one loop
                // below serves both kinds.
                for (uint32_t i = 0; i < count; i++) indices.push_back(i);
            }
            for (uint32_t i : indices) {
                // An index past the positions is ignored, which keeps the three reads below inside
                // `xyz`.
                if (i >= count) continue;
                // The fourth component is 1 so that the translation of the matrix applies. Each
                // vertex is transformed before it is measured; transforming the corners of a local
                // box instead would give a larger box under rotation.
                const float4 v = world[n] * float4(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], 1.0f);
                for (int k = 0; k < 3; k++) {
                    bounds.min[k] = std::min(bounds.min[k], v[k]);
                    bounds.max[k] = std::max(bounds.max[k], v[k]);
                }
            }
        }
    }
    return true;
}

// Reads a three-number array from the facts. The simdjson `get` calls return an error code, so a
// true result means failure. After a false return `out` may be partly written and must not be
// used.
bool factVector(simdjson::dom::element box, const char* key, float3& out) {
    simdjson::dom::array values;
    if (box[key].get(values) || values.size() != 3) return false;
    size_t i = 0;
    for (simdjson::dom::element v : values) {
        double value;
        if (v.get(value)) return false;   // null: the file's data is not finite
        out[i++] = float(value);
    }
    return true;
}

class ModelBounds : public ::testing::TestWithParam<std::string> {};

// Compares the computed box with the recorded one for a single corpus file. The facts are the
// reference, so a mismatch points at the parsing, the buffers, the accessor reader or the node
// transforms.
TEST_P(ModelBounds, MatchTheFacts) {
    const std::string file = GetParam();
    const simdjson::dom::element facts = gltftest::factsOf(file);
    LoadedModel model;
    ASSERT_TRUE(gltftest::loadModel(gltftest::modelsDir() + "/" + file, model)) << model.error;
    const doc::Document& d = model.document;
    simdjson::dom::element box;
    uint32_t scene = 0;
    // The facts keep the box under one of two keys: "aabb" when the document names a default
    // scene, "scene0_aabb" when it doesn't and scene 0 is measured instead. The key and the scene
    // index have to be chosen together.
    if (d.scene != doc::kNone) {
        scene = uint32_t(d.scene);
        ASSERT_FALSE(facts["aabb"].get(box));
    } else {
        ASSERT_FALSE(facts["scene0_aabb"].get(box));
    }
    float3 min, max;
    // A null box, or one with a null component, leaves nothing to compare with, so the test is
    // skipped rather than failed. The model has been loaded by then, so a load failure is still
    // reported.
    if (box.is_null() || !factVector(box, "min", min) || !factVector(box, "max", max)) {
        GTEST_SKIP() << "no finite bounds in the facts";
    }
    Bounds bounds;
    std::string error;
    ASSERT_TRUE(staticBounds(model, scene, bounds, error)) << error;
    for (int k = 0; k < 3; k++) {
        // The tolerance follows the size of the box on each axis but never drops below 1e-4. An
        // extent of 50 allows 0.005, while an extent of 0.01 still allows 0.0001, so flat axes
        // aren't held to a zero tolerance.
        const float tolerance = 1e-4f * std::max(1.0f, std::abs(max[k] - min[k]));
        EXPECT_NEAR(min[k], bounds.min[k], tolerance) << "min axis " << k;
        EXPECT_NEAR(max[k], bounds.max[k], tolerance) << "max axis " << k;
    }
}

// Picks the parameters for ModelBounds. A file whose scene count is missing or zero is left out,
// because the test indexes `d.scenes` and falls back to entry 0.
std::vector<std::string> modelsWithScenes() {
    std::vector<std::string> out;
    for (const std::string& file : gltftest::factFiles("valid", {"accept"})) {
        int64_t scenes = 0;
        if (!gltftest::factsOf(file)["counts"]["scenes"].get(scenes) && scenes > 0) {
            out.push_back(file);
        }
    }
    return out;
}

// The lambda turns a file path into a test name, since googletest accepts only letters, digits and
// underscores there and requires the names to be unique.
INSTANTIATE_TEST_SUITE_P(Corpus, ModelBounds, ::testing::ValuesIn(modelsWithScenes()),
        [](const auto& info) { return gltftest::testName(info.param); });
// When the list of models is empty, googletest would otherwise add a failing test for a suite
// without instances. This line lets such a run pass.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ModelBounds);

// Damages a compressed primitive inside a GLB that has already been parsed, and expects `resolve`
// itself to fail, before any accessor is read. The error has to name the extension.
TEST(DracoData, CorruptedBytesFailToResolve) {
    if (!gltftest::hasModels()) GTEST_SKIP() << "no models folder";
    LoadedModel model;
    ASSERT_TRUE(gltftest::loadModel(gltftest::modelsDir() + "/valid/BoxDraco/Box_Draco.glb",
            model)) << model.error;
    const doc::Primitive& p = model.document.meshes[0].primitives[0];
    ASSERT_TRUE(p.hasDraco);
    const doc::BufferView& view = model.document.bufferViews[p.draco.bufferView];
    // Cut the Draco stream after its header.
    std::vector<uint8_t> bytes = model.bytes;
    // The view's offset counts from the start of the binary chunk, so the chunk's own offset is
    // added to get a position in the whole file.
    const size_t start = model.document.binChunkOffset + view.byteOffset;
    // The first 12 bytes of the view stay as they were and the rest are overwritten. The length
    // does not change, so the document parsed earlier still describes these bytes and only the
    // compressed content is wrong.
    for (size_t i = start + 12; i < start + view.byteLength; i++) bytes[i] = 0xA5;
    data::BufferSet buffers;
    std::string error;
    EXPECT_FALSE(buffers.resolve(model.document, bytes.data(), bytes.size(), {}, error));
    EXPECT_NE(error.find("KHR_draco_mesh_compression"), std::string::npos) << error;
}

// ---- hand-made documents ----

std::string base64(const std::vector<uint8_t>& bytes) {
    static const char* const alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each round takes up to three bytes and emits four characters of six bits each. Missing bytes
    // count as zero in `v` and show up as '=' at the end. The single byte 1 gives v = 0x010000,
    // whose top two groups are 0 and 16, hence "AQ==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

// Appends the values as they lie in memory. glTF data is little-endian, so the byte layouts in
// these tests expect a little-endian host.
template<typename T>
void append(std::vector<uint8_t>& out, std::initializer_list<T> values) {
    for (T v : values) {
        // The offset is taken before the resize, which may move the storage. `memcpy` is used
        // because the write position need not be aligned for T.
        const size_t at = out.size();
        out.resize(at + sizeof(T));
        std::memcpy(out.data() + at, &v, sizeof(T));
    }
}

// A document over one data: URI buffer holding `bytes`; `rest` adds bufferViews/accessors.
struct Fixture {
    std::string json;
    doc::Document document;
    data::BufferSet buffers;
    std::string error;

    // `rest` is placed after the buffers array and a comma, so it must hold at least one JSON
    // member and must not begin with a comma itself.
    Fixture(const std::vector<uint8_t>& bytes, const std::string& rest) {
        json = R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": )" +
                std::to_string(bytes.size()) + R"(, "uri": "data:application/octet-stream;base64,)" +
                base64(bytes) + "\"}], " + rest + "}";
    }
    // Resolves only after a successful parse, so `error` belongs to the first step that failed.
    // The null pointer and zero size are passed because the document is plain JSON with no GLB
    // container around it.
    bool load(const data::ResourceMap& resources = {}) {
        return doc::parseDocument(reinterpret_cast<const uint8_t*>(json.data()), json.size(),
                       document, error) &&
                buffers.resolve(document, nullptr, 0, resources, error);
    }
    // A failed read is recorded but does not stop the test, and whatever was read is still
    // returned. Callers therefore check the size before they index the result.
    std::vector<float> floats(uint32_t accessor) {
        std::vector<float> out;
        data::AccessorReader reader(document, buffers);
        EXPECT_TRUE(reader.readFloats(accessor, out, error)) << error;
        return out;
    }
};

// One layout with the values it must read as. `rest` describes accessor 0 over `bytes`, and
// `expected` lists all components of all elements in one flat sequence.
struct FloatCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string rest;
    std::vector<float> expected;
    bool packed = false;   // stored as tightly packed elements of its own type, nothing applied
};

// googletest finds this function through the type's namespace and prints the case name on a
// failure; without it the struct would be dumped as raw bytes.
void PrintTo(const FloatCase& c, std::ostream* os) { *os << c.name; }

// A plain list of floats selects this overload, because a non-template function wins over an
// equally good template. Other element types are named explicitly, as in bytesOf<uint8_t>({1, 2}),
// which selects the template below.
std::vector<uint8_t> bytesOf(std::initializer_list<float> f) {
    std::vector<uint8_t> out;
    append<float>(out, f);
    return out;
}

template<typename T>
std::vector<uint8_t> bytesOf(std::initializer_list<T> v) {
    std::vector<uint8_t> out;
    append<T>(out, v);
    return out;
}

class ReadFloats : public ::testing::TestWithParam<FloatCase> {};

TEST_P(ReadFloats, GivesTheValues) {
    Fixture f(GetParam().bytes, GetParam().rest);
    ASSERT_TRUE(f.load()) << f.error;
    const std::vector<float> values = f.floats(0);
    // This check has to stop the test on a mismatch, as the loop below indexes both vectors by the
    // size of one of them.
    ASSERT_EQ(GetParam().expected.size(), values.size());
    for (size_t i = 0; i < values.size(); i++) {
        EXPECT_NEAR(GetParam().expected[i], values[i], 1e-6f) << "component " << i;
    }
}

// A view of the stored elements is given exactly where they can be used as they are, and holds
// what readRaw gives.
TEST_P(ReadFloats, GivesAPackedViewOnlyOfElementsStoredAsTheyAre) {
    Fixture f(GetParam().bytes, GetParam().rest);
    ASSERT_TRUE(f.load()) << f.error;
    const doc::Accessor& a = f.document.accessors[0];
    const uint32_t components = doc::componentCount(a.type);
    data::AccessorReader reader(f.document, f.buffers);
    const uint8_t* packed = reader.packed(0, a.componentType, components);
    // Checked in both directions: a missing view for a packed case fails, and so does a view given
    // where values must be converted, moved together or patched.
    ASSERT_EQ(packed != nullptr, GetParam().packed);
    if (packed) {
        std::vector<uint8_t> raw;
        ASSERT_TRUE(reader.readRaw(0, raw, f.error)) << f.error;
        // The view is a bare pointer without a length, so the size of the `readRaw` result says
        // how many bytes to compare.
        EXPECT_EQ(std::vector<uint8_t>(packed, packed + raw.size()), raw);
    }
    // Selects a component type that is sure to differ from the stored one. Asking for another type
    // or another component count must give null, not converted data.
    const doc::ComponentType other = a.componentType == doc::ComponentType::Float
            ? doc::ComponentType::UnsignedInt : doc::ComponentType::Float;
    EXPECT_EQ(reader.packed(0, other, components), nullptr);
    EXPECT_EQ(reader.packed(0, a.componentType, components + 1), nullptr);
    EXPECT_EQ(reader.packed(1, a.componentType, components), nullptr);   // no such accessor
}

// Worked cases. With offset 4 and stride 16, elements start at bytes 4 and 20, which skips the 9s.
// The normalized short -32768 / 32767 falls just below -1 and is clamped. Byte MAT2 columns start
// on 4-byte boundaries, so two bytes follow each column. In SparseOverBase, indices 0 and 2
// replace 1 and 3 by 7 and 8, giving 7, 2, 8. Extra zero bytes after sparse indices put the floats
// at a multiple of 4. Normalized bytes are stored tightly yet are not `packed`, because their
// values still need scaling.
INSTANTIATE_TEST_SUITE_P(Layouts, ReadFloats, ::testing::Values(
    FloatCase{"TightVec2", bytesOf({1.f, 2.f, 3.f, 4.f}),
        R"("bufferViews": [{"buffer": 0, "byteLength": 16}], "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "VEC2"}])",
        {1, 2, 3, 4}, true},
    FloatCase{"StridedWithOffset", bytesOf({9.f, 1.f, 2.f, 9.f, 9.f, 3.f, 4.f, 9.f}),
        R"("bufferViews": [{"buffer": 0, "byteLength": 32, "byteStride": 16}], "accessors": [{"bufferView": 0, "byteOffset": 4, "componentType": 5126, "count": 2, "type": "VEC2"}])",
        {1, 2, 3, 4}},
    FloatCase{"NormalizedUnsignedByte", bytesOf<uint8_t>({0, 51, 255, 0}),
        R"("bufferViews": [{"buffer": 0, "byteLength": 4}], "accessors": [{"bufferView": 0, "componentType": 5121, "normalized": true, "count": 3, "type": "SCALAR"}])",
        {0.0f, 0.2f, 1.0f}},
    FloatCase{"NormalizedShortClampsMinimum", bytesOf<int16_t>({-32768, -32767, 32767, 0}),
        R"("bufferViews": [{"buffer": 0, "byteLength": 8}], "accessors": [{"bufferView": 0, "componentType": 5122, "normalized": true, "count": 3, "type": "SCALAR"}])",
        {-1.0f, -1.0f, 1.0f}},
    FloatCase{"QuantizedUnsignedShortKeepsValues", bytesOf<uint16_t>({7, 65535}),
        R"("bufferViews": [{"buffer": 0, "byteLength": 4}], "accessors": [{"bufferView": 0, "componentType": 5123, "count": 1, "type": "VEC2"}])",
        {7.0f, 65535.0f}, true},
    FloatCase{"Mat2OfBytesHasPaddedColumns", bytesOf<int8_t>({1, 2, 0, 0, 3, 4, 0, 0}),
        R"("bufferViews": [{"buffer": 0, "byteLength": 8}], "accessors": [{"bufferView": 0, "componentType": 5120, "count": 1, "type": "MAT2"}])",
        {1, 2, 3, 4}},
    FloatCase{"NoBufferViewIsZeros", bytesOf({0.f}),
        R"("accessors": [{"componentType": 5126, "count": 2, "type": "VEC2"}])",
        {0, 0, 0, 0}},
    FloatCase{"SparseOverZeros", [] { auto b = bytesOf<uint16_t>({2, 0}); append<float>(b, {5.f, 6.f}); return b; }(),
        R"("bufferViews": [{"buffer": 0, "byteLength": 4}, {"buffer": 0, "byteOffset": 4, "byteLength": 8}], "accessors": [{"componentType": 5126, "count": 3, "type": "VEC2", "sparse": {"count": 1, "indices": {"bufferView": 0, "componentType": 5123}, "values": {"bufferView": 1}}}])",
        {0, 0, 0, 0, 5, 6}},
    FloatCase{"SparseOverBase", [] { auto b = bytesOf({1.f, 2.f, 3.f}); append<uint8_t>(b, {0, 2, 0, 0}); append<float>(b, {7.f, 8.f}); return b; }(),
        R"("bufferViews": [{"buffer": 0, "byteLength": 12}, {"buffer": 0, "byteOffset": 12, "byteLength": 4}, {"buffer": 0, "byteOffset": 16, "byteLength": 8}], "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "SCALAR", "sparse": {"count": 2, "indices": {"bufferView": 1, "componentType": 5121}, "values": {"bufferView": 2}}}])",
        {7, 2, 8}}
), [](const auto& info) { return std::string(info.param.name); });

TEST(AccessorReader, RefusesASparseIndexPastTheCount) {
    // With a count of 3 the valid sparse indices are 0 to 2, so 3 is the first one out of range.
    // The second number is padding that puts the float at byte 4.
    auto bytes = bytesOf<uint16_t>({3, 0});
    append<float>(bytes, {5.f});
    Fixture f(bytes, R"("bufferViews": [{"buffer": 0, "byteLength": 4}, {"buffer": 0, "byteOffset": 4, "byteLength": 4}], "accessors": [{"componentType": 5126, "count": 3, "type": "SCALAR", "sparse": {"count": 1, "indices": {"bufferView": 0, "componentType": 5123}, "values": {"bufferView": 1}}}])");
    // Loading must succeed here: the bad index lies in the buffer data and is expected to be
    // reported only when the accessor is read.
    ASSERT_TRUE(f.load()) << f.error;
    std::vector<float> values;
    data::AccessorReader reader(f.document, f.buffers);
    EXPECT_FALSE(reader.readFloats(0, values, f.error));
    EXPECT_NE(f.error.find("sparse index 3"), std::string::npos) << f.error;
}

TEST(AccessorReader, ReadsIndicesAndRefusesFloatsAsIndices) {
    // Four one-byte indices followed by one float, each with its own view and accessor. The value
    // 200 checks that bytes are widened as unsigned; as a signed byte it would turn negative.
    auto bytes = bytesOf<uint8_t>({0, 1, 2, 200});
    append<float>(bytes, {1.f});
    Fixture f(bytes, R"("bufferViews": [{"buffer": 0, "byteLength": 4}, {"buffer": 0, "byteOffset": 4, "byteLength": 4}], "accessors": [{"bufferView": 0, "componentType": 5121, "count": 4, "type": "SCALAR"}, {"bufferView": 1, "componentType": 5126, "count": 1, "type": "SCALAR"}])");
    ASSERT_TRUE(f.load()) << f.error;
    data::AccessorReader reader(f.document, f.buffers);
    std::vector<uint32_t> indices;
    ASSERT_TRUE(reader.readIndices(0, indices, f.error)) << f.error;
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 200}), indices);
    // Accessor 1 exists but holds floats, while 7 is past the two accessors of the document. The
    // message is checked after the second refusal, so it must describe that one.
    EXPECT_FALSE(reader.readIndices(1, indices, f.error));
    EXPECT_FALSE(reader.readIndices(7, indices, f.error));
    EXPECT_NE(f.error.find("does not exist"), std::string::npos);
}

TEST(AccessorReader, ReadRawDropsStrideAndColumnPadding) {
    // A MAT3 of bytes has three columns of three bytes, starting at bytes 0, 4 and 8. Twelve
    // stored bytes therefore become nine, without the zero after each column.
    Fixture f(bytesOf<uint8_t>({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}),
            R"("bufferViews": [{"buffer": 0, "byteLength": 12}], "accessors": [{"bufferView": 0, "componentType": 5121, "count": 1, "type": "MAT3"}])");
    ASSERT_TRUE(f.load()) << f.error;
    data::AccessorReader reader(f.document, f.buffers);
    std::vector<uint8_t> raw;
    ASSERT_TRUE(reader.readRaw(0, raw, f.error)) << f.error;
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}), raw);
}

TEST(BufferSet, TakesExternalResourcesByUriOnly) {
    const std::string json = R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 8, "uri": "my%20data.bin"}], "bufferViews": [{"buffer": 0, "byteLength": 8}], "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR"}]})";
    doc::Document d;
    std::string error;
    ASSERT_TRUE(doc::parseDocument(reinterpret_cast<const uint8_t*>(json.data()), json.size(), d,
            error)) << error;
    data::BufferSet buffers;
    // Without any resources the lookup fails, and the message quotes the URI as written in the
    // document. The calls below supply the same file under its percent-decoded name, "my
    // data.bin".
    EXPECT_FALSE(buffers.resolve(d, nullptr, 0, {}, error));
    EXPECT_NE(error.find("\"my%20data.bin\" was not supplied"), std::string::npos) << error;

    const std::vector<uint8_t> shortBytes = bytesOf({1.f});
    // The name now matches, but 4 bytes are offered for a buffer declared with 8, so the size has
    // to be refused before an accessor can read past the end.
    EXPECT_FALSE(buffers.resolve(d, nullptr, 0, {{"my data.bin", {shortBytes.data(), 4}}}, error));
    EXPECT_NE(error.find("byteLength says 8"), std::string::npos) << error;

    const std::vector<uint8_t> bytes = bytesOf({1.f, 2.f});
    // The same BufferSet is used again after two failures, so a failed `resolve` must not spoil a
    // later one.
    ASSERT_TRUE(buffers.resolve(d, nullptr, 0, {{"my data.bin", {bytes.data(), 8}}}, error))
            << error;
    // Equal pointers mean that nothing was copied, so the caller has to keep the supplied bytes
    // alive for as long as the BufferSet is read.
    EXPECT_EQ(bytes.data(), buffers.buffer(0).data) << "external bytes are used in place";
    std::vector<float> values;
    ASSERT_TRUE(data::AccessorReader(d, buffers).readFloats(0, values, error)) << error;
    EXPECT_EQ((std::vector<float>{1.f, 2.f}), values);
}

// ---- EXT_meshopt_compression ----

std::string meshoptDocument(size_t compressedSize, size_t viewLength, const std::string& stream) {
    // Buffer 0 holds the compressed stream. Buffer 1 is a fallback with no URI and no data, which
    // only gives the view its decoded size. The view's extension entry leads to buffer 0. Stride 8
    // and count 4 are fixed here, so `viewLength` has to be 32, and `stream` adds the mode and
    // filter members.
    return R"({"asset": {"version": "2.0"}, "extensionsUsed": ["EXT_meshopt_compression"],
        "buffers": [{"byteLength": )" + std::to_string(compressedSize) + R"(, "uri": "c.bin"},
                    {"byteLength": )" + std::to_string(viewLength) + R"(, "extensions": {"EXT_meshopt_compression": {"fallback": true}}}],
        "bufferViews": [{"buffer": 1, "byteLength": )" + std::to_string(viewLength) + R"(, "byteStride": 8,
            "extensions": {"EXT_meshopt_compression": {"buffer": 0, "byteLength": )" +
            std::to_string(compressedSize) + R"(, "byteStride": 8, "count": 4, )" + stream + R"(}}}],
        "accessors": [{"bufferView": 0, "componentType": 5122, "normalized": true, "count": 4, "type": "VEC4"}]})";
}

TEST(MeshoptData, DecodesVertexDataWithItsFilter) {
    // Four unit vectors, octahedral-encoded (16-bit), then vertex-codec compressed.
    const float normals[4][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}, {0.6f, 0.8f, 0, 0}};
    int16_t encoded[16];
    // Four vertices of 8 bytes each, that is four 16-bit components, which fills the 16 entries of
    // `encoded`. The input is read as four floats per vertex.
    meshopt_encodeFilterOct(encoded, 4, 8, 16, &normals[0][0]);
    // The bound is only the worst-case size. The vector is cut to the length actually written,
    // because that length also goes into the JSON as the byteLength of the stream.
    std::vector<uint8_t> compressed(meshopt_encodeVertexBufferBound(4, 8));
    compressed.resize(meshopt_encodeVertexBuffer(compressed.data(), compressed.size(), encoded, 4, 8));

    const std::string json = meshoptDocument(compressed.size(), 32,
            R"("mode": "ATTRIBUTES", "filter": "OCTAHEDRAL")");
    doc::Document d;
    std::string error;
    ASSERT_TRUE(doc::parseDocument(reinterpret_cast<const uint8_t*>(json.data()), json.size(), d,
            error)) << error;
    data::BufferSet buffers;
    // `resolve` decodes the stream and undoes the filter, so the accessor below reads ordinary
    // normalized shorts and knows nothing of the compression.
    ASSERT_TRUE(buffers.resolve(d, nullptr, 0, {{"c.bin", {compressed.data(), compressed.size()}}},
            error)) << error;
    std::vector<float> values;
    ASSERT_TRUE(data::AccessorReader(d, buffers).readFloats(0, values, error)) << error;
    ASSERT_EQ(16u, values.size());
    for (int v = 0; v < 4; v++) {
        // Only the three direction components are compared. The tolerance is wider than in the
        // plain reads because the octahedral encoding rounds the vectors.
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(normals[v][k], values[4 * v + k], 1e-3f) << "vertex " << v;
        }
    }

    // The same stream, damaged, does not decode.
    std::vector<uint8_t> damaged(compressed.size(), 0xFF);
    // The damaged stream has the same length as the good one, so it gets past the size check and
    // the failure must come from the decoder.
    EXPECT_FALSE(buffers.resolve(d, nullptr, 0, {{"c.bin", {damaged.data(), damaged.size()}}},
            error));
    EXPECT_NE(error.find("EXT_meshopt_compression"), std::string::npos) << error;
}

TEST(MeshoptData, DecodesTriangleIndices) {
    // Three triangles over five vertices that share edges. The bound below takes the index count,
    // 9, and the vertex count, 5.
    const uint32_t triangles[] = {0, 1, 2, 2, 1, 3, 3, 1, 4};
    std::vector<uint8_t> compressed(meshopt_encodeIndexBufferBound(9, 5));
    compressed.resize(meshopt_encodeIndexBuffer(compressed.data(), compressed.size(), triangles, 9));
    const std::string json = R"({"asset": {"version": "2.0"}, "extensionsUsed": ["EXT_meshopt_compression"],
        "buffers": [{"byteLength": )" + std::to_string(compressed.size()) + R"(, "uri": "c.bin"}, {"byteLength": 36, "extensions": {"EXT_meshopt_compression": {"fallback": true}}}],
        "bufferViews": [{"buffer": 1, "byteLength": 36, "extensions": {"EXT_meshopt_compression": {"buffer": 0, "byteLength": )" +
            std::to_string(compressed.size()) + R"(, "byteStride": 4, "count": 9, "mode": "TRIANGLES"}}}],
        "accessors": [{"bufferView": 0, "componentType": 5125, "count": 9, "type": "SCALAR"}]})";
    doc::Document d;
    std::string error;
    ASSERT_TRUE(doc::parseDocument(reinterpret_cast<const uint8_t*>(json.data()), json.size(), d,
            error)) << error;
    data::BufferSet buffers;
    ASSERT_TRUE(buffers.resolve(d, nullptr, 0, {{"c.bin", {compressed.data(), compressed.size()}}},
            error)) << error;
    std::vector<uint32_t> indices;
    ASSERT_TRUE(data::AccessorReader(d, buffers).readIndices(0, indices, error)) << error;
    // The comparison is exact, so the order of the triangles and of the corners within each one
    // must survive the round trip. The nine 4-byte indices make up the 36 bytes declared in the
    // JSON.
    EXPECT_EQ(std::vector<uint32_t>(std::begin(triangles), std::end(triangles)), indices);
}

// ---- size ----

TEST(DocumentReader, ReadsATenMegabyteGlbWellUnderASecond) {
    const uint32_t vertices = 800000;   // 9.6 MB of positions
    // Twelve bytes for each position keep the binary chunk a multiple of 4, so it needs no
    // padding, unlike the JSON text, which is filled up with spaces before its length is written.
    std::vector<uint8_t> bin(size_t(vertices) * 12);
    for (uint32_t i = 0; i < vertices * 3; i++) {
        const float v = float(i % 1000) * 0.001f;
        std::memcpy(bin.data() + 4 * size_t(i), &v, 4);
    }
    std::string json = R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": )" +
            std::to_string(bin.size()) + R"(}], "bufferViews": [{"buffer": 0, "byteLength": )" +
            std::to_string(bin.size()) + R"(}], "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" +
            std::to_string(vertices) + R"(, "type": "VEC3"}], "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}], "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0})";
    while (json.size() % 4) json += ' ';
    std::vector<uint8_t> glb;
    // Writes the lowest byte first by shifting, so the GLB header comes out little-endian on any
    // host.
    const auto u32 = [&glb](uint32_t v) {
        for (int i = 0; i < 4; i++) glb.push_back(uint8_t(v >> (8 * i)));
    };
    // The total of 28 extra bytes is the 12-byte file header plus two chunk headers of 8 bytes. In
    // each chunk the length comes first, then the type, then the content.
    u32(0x46546C67); u32(2); u32(uint32_t(28 + json.size() + bin.size()));
    u32(uint32_t(json.size())); u32(0x4E4F534A);
    glb.insert(glb.end(), json.begin(), json.end());
    u32(uint32_t(bin.size())); u32(0x004E4942);
    glb.insert(glb.end(), bin.begin(), bin.end());

    // The clock starts once the file is assembled, so only parsing, resolving and reading the
    // positions are measured.
    const auto start = std::chrono::steady_clock::now();
    doc::Document d;
    data::BufferSet buffers;
    std::string error;
    ASSERT_TRUE(doc::parseDocument(glb.data(), glb.size(), d, error)) << error;
    ASSERT_TRUE(buffers.resolve(d, glb.data(), glb.size(), {}, error)) << error;
    std::vector<float> positions;
    ASSERT_TRUE(data::AccessorReader(d, buffers).readFloats(0, positions, error)) << error;
    const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(size_t(vertices) * 3, positions.size());
    // The buffer must point into `glb` at the start of the binary chunk, so `glb` has to outlive
    // `buffers`.
    EXPECT_EQ(glb.data() + d.binChunkOffset, buffers.buffer(0).data) << "the BIN chunk is not copied";
    // This is wall-clock time, so a heavily loaded machine or a slow unoptimized build counts
    // against the limit too.
    EXPECT_LT(seconds, 1.0);
}

} // namespace
