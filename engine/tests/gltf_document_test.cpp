// The document reader on the public corpus (facts computed by independent tools) and on small
// hand-made documents for each validation rule.
#include "support/GltfModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace filament::gltfio;
using gltftest::LoadedModel;

namespace {

// Reads an integer fact. simdjson's get() returns an error code that is true on failure, so a
// missing key, a null or a value of another type comes back as -1. Callers rely on that:
// scene_roots of -1 skips the root count, and a missing count cannot match a vector size, which is
// at least 0.
int64_t factInt(simdjson::dom::element e, const char* key) {
    int64_t value = -1;
    return e[key].get(value) ? -1 : value;
}

// Copies the string out of the parsed document, so the result does not depend on the parser's
// memory. A missing key and an empty string both give "", so an unnamed mesh, light or animation
// compares equal to a fact without a name.
std::string factString(simdjson::dom::element e, const char* key) {
    std::string_view value;
    return e[key].get(value) ? std::string() : std::string(value);
}

// The parameter is a path relative to the models folder. It serves both to look up the facts and
// to open the file.
class ValidModel : public ::testing::TestWithParam<std::string> {};

TEST_P(ValidModel, ParsesWithTheCountsOfItsFacts) {
    const std::string file = GetParam();
    const simdjson::dom::element facts = gltftest::factsOf(file);
    const std::string expect = factString(facts, "expect");
    LoadedModel model;
    const bool loaded = gltftest::loadModel(gltftest::modelsDir() + "/" + file, model);
    // For these files either outcome is right. A refusal must still say why, and an accepted one
    // is not compared with the facts.
    if (expect == "accept-or-reject") {
        if (!loaded) {
            EXPECT_FALSE(model.error.empty());
        }
        return;
    }
    // ASSERT rather than EXPECT, because the rest of the test indexes into the document and would
    // read one that was not fully filled.
    ASSERT_TRUE(loaded) << model.error;
    const doc::Document& d = model.document;

    // Unlike factInt, this conversion throws when "counts" is missing, so a malformed facts file
    // shows up as an exception and not as a row of -1 mismatches.
    simdjson::dom::element counts = facts["counts"];
    // The document keeps primitives inside their mesh, so the total has to be summed: meshes with
    // 2, 1 and 3 primitives make 6.
    size_t primitives = 0;
    for (const doc::Mesh& mesh : d.meshes) primitives += mesh.primitives.size();
    EXPECT_EQ(factInt(counts, "nodes"), int64_t(d.nodes.size()));
    EXPECT_EQ(factInt(counts, "meshes"), int64_t(d.meshes.size()));
    EXPECT_EQ(factInt(counts, "primitives"), int64_t(primitives));
    EXPECT_EQ(factInt(counts, "materials"), int64_t(d.materials.size()));
    EXPECT_EQ(factInt(counts, "textures"), int64_t(d.textures.size()));
    EXPECT_EQ(factInt(counts, "images"), int64_t(d.images.size()));
    EXPECT_EQ(factInt(counts, "samplers"), int64_t(d.samplers.size()));
    EXPECT_EQ(factInt(counts, "accessors"), int64_t(d.accessors.size()));
    EXPECT_EQ(factInt(counts, "buffers"), int64_t(d.buffers.size()));
    EXPECT_EQ(factInt(counts, "skins"), int64_t(d.skins.size()));
    EXPECT_EQ(factInt(counts, "animations"), int64_t(d.animations.size()));
    EXPECT_EQ(factInt(counts, "cameras"), int64_t(d.cameras.size()));
    EXPECT_EQ(factInt(counts, "scenes"), int64_t(d.scenes.size()));
    EXPECT_EQ(factInt(facts, "default_scene"), int64_t(d.scene));

    // With a default scene the roots are those of that scene; without one the facts describe scene
    // 0 instead. The index in the check below makes the same choice, and the two must stay in
    // step.
    const int64_t roots = d.scene != doc::kNone ? factInt(facts, "scene_roots")
                                                : factInt(facts, "scene0_roots");
    if (roots >= 0 && !d.scenes.empty()) {
        EXPECT_EQ(roots, int64_t(d.scenes[d.scene != doc::kNone ? d.scene : 0].nodes.size()));
    }

    // The vectors are compared whole, so the order of the names and any repeats must match the
    // file too, not just the set of names.
    std::vector<std::string> used;
    for (std::string_view s : facts["extensions_used"].get_array()) used.emplace_back(s);
    EXPECT_EQ(used, d.extensionsUsed);
    std::vector<std::string> required;
    for (std::string_view s : facts["extensions_required"].get_array()) required.emplace_back(s);
    EXPECT_EQ(required, d.extensionsRequired);

    for (simdjson::dom::element morph : facts["morph"].get_array()) {
        const int64_t mesh = factInt(morph, "mesh");
        // Guards the indexing of d.meshes below, since a fact may name a mesh that the document
        // did not read.
        ASSERT_LT(mesh, int64_t(d.meshes.size()));
        EXPECT_EQ(factString(morph, "name"), d.meshes[mesh].name);
        // The first primitive stands for the mesh, so the count is taken from its targets without
        // adding up the other primitives.
        EXPECT_EQ(factInt(morph, "targets"),
                int64_t(d.meshes[mesh].primitives[0].targets.size()));
        std::vector<std::string> names;
        simdjson::dom::array targetNames;
        // get() is false on success. When the facts hold no target names the list stays empty, and
        // the mesh must then have none either.
        if (!morph["target_names"].get(targetNames)) {
            for (std::string_view s : targetNames) names.emplace_back(s);
        }
        EXPECT_EQ(names, d.meshes[mesh].targetNames) << "mesh " << mesh;
    }

    // Facts and document are matched by position. Each loop below resets k, and checks it against
    // the size before indexing, so that a short list ends the test instead of reading past the
    // end.
    size_t k = 0;
    for (simdjson::dom::element skin : facts["skins"].get_array()) {
        ASSERT_LT(k, d.skins.size());
        EXPECT_EQ(factInt(skin, "joints"), int64_t(d.skins[k].joints.size()));
        EXPECT_EQ(factInt(skin, "skeleton"), int64_t(d.skins[k].skeleton));
        k++;
    }

    // The reader works on this document and on the buffers resolved for it, so both come from the
    // same LoadedModel, which outlives it here.
    data::AccessorReader reader(d, model.buffers);
    k = 0;
    for (simdjson::dom::element animation : facts["animations"].get_array()) {
        ASSERT_LT(k, d.animations.size());
        const doc::Animation& a = d.animations[k++];
        EXPECT_EQ(factString(animation, "name"), a.name);
        EXPECT_EQ(factInt(animation, "channels"), int64_t(a.channels.size()));
        EXPECT_EQ(factInt(animation, "samplers"), int64_t(a.samplers.size()));
        // The duration is the largest key time over all the samplers of the animation. Samplers
        // ending at 1.25 and 2.0 give 2.0, and an animation whose times are all 0 gives 0.
        float duration = 0.0f;
        for (const doc::AnimationSampler& s : a.samplers) {
            std::vector<float> times;
            std::string error;
            ASSERT_TRUE(reader.readFloats(s.input, times, error)) << error;
            for (float t : times) duration = std::max(duration, t);
        }
        double expected = 0.0;
        // get() returns an error code, so ASSERT_FALSE here means that the duration was read.
        ASSERT_FALSE(animation["duration"].get(expected));
        EXPECT_NEAR(expected, duration, 1e-5) << a.name;
    }

    k = 0;
    for (simdjson::dom::element camera : facts["cameras"].get_array()) {
        ASSERT_LT(k, d.cameras.size());
        const doc::Camera& c = d.cameras[k++];
        // The choice has two ways: a type other than Perspective counts as "orthographic" here.
        EXPECT_EQ(factString(camera, "type"),
                c.type == doc::Camera::Type::Perspective ? "perspective" : "orthographic");
    }

    k = 0;
    for (simdjson::dom::element light : facts["lights"].get_array()) {
        ASSERT_LT(k, d.lights.size());
        const doc::Light& l = d.lights[k++];
        // Indexed by the numeric value of doc::Light::Type, so the names must stand in the order
        // of the enumerators. Reordering the enum, or adding a fourth value, means changing this
        // table as well.
        static const char* const types[] = {"directional", "point", "spot"};
        EXPECT_EQ(factString(light, "name"), l.name);
        EXPECT_EQ(factString(light, "type"), types[int(l.type)]);
    }
    // The counts block above does not cover lights. The loop stops with k at the number of facts,
    // so this equality is what catches a document with more lights than the facts list.
    EXPECT_EQ(k, d.lights.size());
    // Counts the nodes that refer to a light, not the lights: one light placed by two nodes adds
    // 2.
    const int64_t lightNodes = std::count_if(d.nodes.begin(), d.nodes.end(),
            [](const doc::Node& n) { return n.light != doc::kNone; });
    EXPECT_EQ(factInt(facts, "light_nodes"), lightNodes);

    k = 0;
    for (simdjson::dom::element image : facts["images"].get_array()) {
        ASSERT_LT(k, d.images.size());
        EXPECT_EQ(factString(image, "mime_type"), d.images[k].mimeType) << "image " << k;
        data::ByteSpan bytes;
        std::string error;
        // model.resources is passed along with the buffers, as an image's bytes may come from a
        // buffer view, a data URI or a separate file.
        EXPECT_TRUE(data::BufferSet::imageBytes(d, model.buffers, uint32_t(k), model.resources,
                bytes, error)) << error;
        // The byte size is optional in the facts. Without it, finding the image's bytes is enough.
        int64_t size = -1;
        if (!image["bytes"].get(size)) {
            EXPECT_EQ(size, int64_t(bytes.size)) << "image " << k;
        }
        k++;
    }
}

// GoogleTest needs names that are unique and made of letters, digits and underscores, which a path
// with slashes and dots is not; testName turns the path into such a name.
INSTANTIATE_TEST_SUITE_P(Corpus, ValidModel,
        ::testing::ValuesIn(gltftest::factFiles("valid", {"accept", "accept-or-reject"})),
        [](const auto& info) { return gltftest::testName(info.param); });
// GoogleTest adds a failing test for a parameterized suite that ends up with no cases. This line
// permits that, so a checkout without the models still passes.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ValidModel);

// Parse, resolve, then read every accessor and image: the whole path a loader takes.
bool loadAll(const std::string& file, std::string& error) {
    LoadedModel model;
    if (!gltftest::loadModel(gltftest::modelsDir() + "/" + file, model)) {
        error = model.error;
        return false;
    }
    // Built after loadModel has succeeded, since it reads through the resolved buffers.
    data::AccessorReader reader(model.document, model.buffers);
    // Integer accessors go through readFloats too: the values are dropped, and what matters is
    // that each element gets read. A file that parses well can still be refused here.
    for (uint32_t i = 0; i < model.document.accessors.size(); i++) {
        std::vector<float> values;
        if (!reader.readFloats(i, values, error)) return false;
    }
    // Runs after the accessors, so when both an accessor and an image are bad, the error reported
    // is the accessor's.
    for (uint32_t i = 0; i < model.document.images.size(); i++) {
        data::ByteSpan bytes;
        if (!data::BufferSet::imageBytes(model.document, model.buffers, i, model.resources,
                bytes, error)) {
            return false;
        }
    }
    return true;
}

// Takes files from the "invalid" group. Some of them may be accepted all the same, depending on
// their "expect" fact.
class InvalidModel : public ::testing::TestWithParam<std::string> {};

// Only "reject" demands a refusal. For the other expectations it is enough that loadAll returns,
// as a crash would end the test process, and that a refusal comes with a message.
TEST_P(InvalidModel, IsRefusedWithAMessageOrSurvived) {
    const std::string file = GetParam();
    const std::string expect = factString(gltftest::factsOf(file), "expect");
    std::string error;
    // True only when parsing, resolving and reading all succeed, so a "reject" file may be refused
    // at any of these stages.
    const bool loaded = loadAll(file, error);
    if (expect == "reject") {
        EXPECT_FALSE(loaded) << "accepted a file that must be refused";
        EXPECT_FALSE(error.empty());
    } else if (!loaded) {
        EXPECT_FALSE(error.empty());
    }
}

// Wider than the valid list: all four expectations are taken, so that a file in this group still
// runs when its fact says "accept".
INSTANTIATE_TEST_SUITE_P(Corpus, InvalidModel,
        ::testing::ValuesIn(gltftest::factFiles("invalid",
                {"reject", "no-crash", "accept-or-reject", "accept"})),
        [](const auto& info) { return gltftest::testName(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(InvalidModel);

// The corpus suites (ValidModel, InvalidModel, ModelBounds) take their cases from facts.json:
// without the models they have none, and with them a reader that fails would leave them empty.
TEST(CorpusFacts, ListTheSampleModels) {
    // Skipped, not passed, so the test report shows that the corpus was not exercised.
    if (!gltftest::hasModels()) {
        GTEST_SKIP() << "no models folder at " << gltftest::modelsDir()
                     << ": the corpus suites have no cases";
    }
    // The same filter as the one that feeds ValidModel. The two should change together, or this
    // check no longer speaks for that suite.
    EXPECT_FALSE(gltftest::factFiles("valid", {"accept", "accept-or-reject"}).empty());
    EXPECT_FALSE(gltftest::factFiles("invalid", {"reject", "no-crash"}).empty());
}

// ---- hand-made documents, one rule each ----

const char* const kBufferAndView = R"(
  "buffers": [{"byteLength": 48, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}],
  "bufferViews": [{"buffer": 0, "byteLength": 48}])";

// Wraps top-level members in a document with the required asset, so that a case fails on its own
// rule and not on a missing version. The body "scene": 0 becomes {"asset": {"version": "2.0"},
// "scene": 0}. The body needs at least one member and no leading comma, because the comma after
// the asset is written regardless.
std::string gltf(const std::string& body) {
    return R"({"asset": {"version": "2.0"}, )" + body + "}";
}

// Hands the text to the same entry point as binary files. The length goes along explicitly, so the
// reader is not told to look for a terminating zero.
bool parse(const std::string& text, doc::Document& d, std::string& error) {
    return doc::parseDocument(reinterpret_cast<const uint8_t*>(text.data()), text.size(), d,
            error);
}

// One document and the outcome it must have. The name becomes the test's name, so it has to be
// unique in the list and free of spaces and punctuation.
struct RuleCase {
    const char* name;
    // Owned by the case, since most of the documents are put together at run time from gltf() and
    // the shared fragments.
    std::string json;
    const char* message;    // part of the expected error; null: must be accepted
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RuleCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class ValidationRule : public ::testing::TestWithParam<RuleCase> {};

// Checks the reason as well as the refusal: a document turned down by some other rule gives
// another message and fails the test. Matching part of the text leaves the rest of the wording
// free.
TEST_P(ValidationRule, IsEnforced) {
    const RuleCase& c = GetParam();
    doc::Document d;
    std::string error;
    const bool ok = parse(c.json, d, error);
    if (c.message == nullptr) {
        EXPECT_TRUE(ok) << error;
    } else {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.message), std::string::npos) << "error was: " << error;
    }
}

const std::string kChain = R"("nodes": [{"children": [1]}, {"children": [2]}, {}], "scenes": [{"nodes": [0]}], "scene": 0)";

// Many cases sit right at a limit. A float VEC3 takes 12 bytes, so 4 of them fill the 48-byte view
// and a fifth needs 60. In ViewPastBuffer, 4 + 8 = 12 exceeds 8. In ViewLengthHuge the offset is
// the largest 64-bit value, and adding 8 would wrap to 7, which looks as if it fits in 8 bytes.
// Index 2147483648 is one more than a signed 32-bit integer holds. The huge counts would likewise
// overflow a 32-bit byte size.
INSTANTIATE_TEST_SUITE_P(Documents, ValidationRule, ::testing::Values(
    RuleCase{"Chain", gltf(kChain), nullptr},
    RuleCase{"Cycle", gltf(R"("nodes": [{"children": [1]}, {"children": [2]}, {"children": [0]}])"),
            "cycle"},
    RuleCase{"CycleWithoutRoot", gltf(R"("nodes": [{"children": [1]}, {"children": [0]}])"),
            "cycle"},
    RuleCase{"SelfChild", gltf(R"("nodes": [{"children": [0]}])"), "its own child"},
    RuleCase{"TwoParents", gltf(R"("nodes": [{"children": [2]}, {"children": [2]}, {}])"),
            "two parents"},
    RuleCase{"ChildOutOfRange", gltf(R"("nodes": [{"children": [5]}])"), "node 5 does not exist"},
    RuleCase{"ChildIndexTooLarge", gltf(R"("nodes": [{"children": [2147483648]}])"), "out of range"},
    RuleCase{"NegativeMesh", gltf(R"("nodes": [{"mesh": -1}])"), "non-negative integer"},
    RuleCase{"SceneRootIsAChild", gltf(R"("nodes": [{"children": [1]}, {}], "scenes": [{"nodes": [1]}])"),
            "is not a root"},
    RuleCase{"DefaultSceneMissing", gltf(R"("scene": 0)"), "scene 0 does not exist"},
    RuleCase{"NoAsset", R"({"nodes": []})", "'asset' is required"},
    RuleCase{"Version1", R"({"asset": {"version": "1.0"}})", "not supported"},
    RuleCase{"Version21", R"({"asset": {"version": "2.1"}})", nullptr},
    RuleCase{"MinVersion21", R"({"asset": {"version": "2.1", "minVersion": "2.1"}})", "not supported"},
    RuleCase{"UnknownRequiredExtension", gltf(R"("extensionsUsed": ["EXT_x"], "extensionsRequired": ["EXT_x"])"),
            "\"EXT_x\" is not supported"},
    RuleCase{"RequiredNotUsed", gltf(R"("extensionsRequired": ["KHR_materials_unlit"])"),
            "not in extensionsUsed"},
    RuleCase{"ParameterMaterialExtension", gltf(R"("extensionsUsed": ["KHR_materials_ior"], "extensionsRequired": ["KHR_materials_ior"])"),
            nullptr},
    RuleCase{"ViewPastBuffer", gltf(R"("buffers": [{"byteLength": 8, "uri": "a.bin"}], "bufferViews": [{"buffer": 0, "byteOffset": 4, "byteLength": 8}])"),
            "run past the end of buffer 0"},
    RuleCase{"ViewLengthHuge", gltf(R"("buffers": [{"byteLength": 8, "uri": "a.bin"}], "bufferViews": [{"buffer": 0, "byteOffset": 18446744073709551615, "byteLength": 8}])"),
            "run past the end"},
    RuleCase{"AccessorOnePastView", gltf(std::string(kBufferAndView) + R"(, "accessors": [{"bufferView": 0, "componentType": 5126, "count": 5, "type": "VEC3"}])"),
            "do not fit bufferView 0"},
    RuleCase{"AccessorFitsView", gltf(std::string(kBufferAndView) + R"(, "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"}])"),
            nullptr},
    RuleCase{"AccessorCountHuge", gltf(std::string(kBufferAndView) + R"(, "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4294967295, "type": "VEC3"}])"),
            "do not fit"},
    RuleCase{"StrideSmallerThanElement", gltf(R"("buffers": [{"byteLength": 64, "uri": "a.bin"}], "bufferViews": [{"buffer": 0, "byteLength": 64, "byteStride": 4}], "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "VEC4"}])"),
            "smaller than the element size"},
    RuleCase{"SparseCountAboveCount", gltf(std::string(kBufferAndView) + R"(, "accessors": [{"componentType": 5126, "count": 1, "type": "SCALAR", "sparse": {"count": 2, "indices": {"bufferView": 0, "componentType": 5123}, "values": {"bufferView": 0}}}])"),
            "between 1 and the accessor count"},
    RuleCase{"ZeroAccessorTooLarge", gltf(R"("accessors": [{"componentType": 5126, "count": 4294967295, "type": "MAT4"}])"),
            "count 4294967295 is too large for the load budget"},
    RuleCase{"BadComponentType", gltf(R"("accessors": [{"componentType": 5124, "count": 1, "type": "SCALAR"}])"),
            "invalid component type"},
    RuleCase{"BufferWithoutUriInGltf", gltf(R"("buffers": [{"byteLength": 8}])"), "has no uri"},
    RuleCase{"DataUriTooShort", gltf(R"("buffers": [{"byteLength": 8, "uri": "data:application/octet-stream;base64,AAAA"}])"),
            "holds 3 bytes"},
    RuleCase{"DataUriBadBase64", gltf(R"("buffers": [{"byteLength": 3, "uri": "data:application/octet-stream;base64,!!**"}])"),
            "invalid character"},
    RuleCase{"DataUriNotABuffer", gltf(R"("buffers": [{"byteLength": 3, "uri": "data:image/png;base64,AAAA"}])"),
            "is not a buffer"},
    RuleCase{"IndicesNotScalar", gltf(std::string(kBufferAndView) + R"(, "accessors": [{"bufferView": 0, "componentType": 5123, "count": 2, "type": "VEC2"}], "meshes": [{"primitives": [{"attributes": {}, "indices": 0}]}])"),
            "SCALAR unsigned integer"},
    RuleCase{"AttributeCountsDiffer", gltf(std::string(kBufferAndView) + R"(, "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"}, {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}], "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}}]}])"),
            "differs from the primitive's other attributes"},
    RuleCase{"MeshWithoutPrimitives", gltf(R"("meshes": [{}])"), "'primitives' is required"},
    RuleCase{"MorphWeightsMismatch", gltf(std::string(kBufferAndView) + R"(, "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"}], "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "targets": [{"POSITION": 0}]}], "weights": [0, 0]}])"),
            "2 values for 1 morph targets"},
    RuleCase{"SkinJointOutOfRange", gltf(R"("nodes": [{}], "skins": [{"joints": [0, 99]}])"), "node 99 does not exist"},
    RuleCase{"ChannelTargetOutOfRange", gltf(std::string(kBufferAndView) + R"(, "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "SCALAR"}], "animations": [{"channels": [{"sampler": 0, "target": {"node": 5, "path": "scale"}}], "samplers": [{"input": 0, "output": 0}]}])"),
            "node 5 does not exist"},
    RuleCase{"ChannelOutputTooShort", gltf(std::string(kBufferAndView) + R"(, "nodes": [{}], "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "SCALAR"}, {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}], "animations": [{"channels": [{"sampler": 0, "target": {"node": 0, "path": "scale"}}], "samplers": [{"input": 0, "output": 1}]}])"),
            "4 expected for 4 keyframes"},
    RuleCase{"CameraWithoutProjection", gltf(R"("cameras": [{"type": "perspective"}])"), "'perspective' is required"},
    RuleCase{"NanLiteral", gltf(R"("nodes": [{"translation": [NaN, 0, 0]}])"), "invalid JSON"},
    RuleCase{"TopLevelArray", "[]", "not an object"},
    RuleCase{"CollectionNotArray", gltf(R"("nodes": {})"), "nodes: must be an array"}
), [](const auto& info) { return std::string(info.param.name); });

// A walk that recursed once per level would need 100000 stack frames here, so this fails by
// crashing if a pass over the hierarchy becomes recursive.
TEST(DocumentReader, SurvivesA100000DeepHierarchy) {
    std::string nodes = "\"nodes\": [";
    const int depth = 100000;
    for (int i = 0; i < depth; i++) {
        // Node i has node i + 1 as its child, and the last one is an empty object. The comma
        // belongs to the first branch, so none follows the last node.
        nodes += i + 1 < depth ? "{\"children\": [" + std::to_string(i + 1) + "]}," : "{}";
    }
    nodes += "], \"scenes\": [{\"nodes\": [0]}]";
    doc::Document d;
    std::string error;
    ASSERT_TRUE(parse(gltf(nodes), d, error)) << error;
    // The chain's last node, 99999, must have 99998 as its parent, which shows that the links were
    // followed right to the end.
    EXPECT_EQ(depth - 2, d.nodes[depth - 1].parent);
}

// GLB container rules on a small valid GLB: {JSON chunk}{BIN chunk of 4 bytes}.
std::vector<uint8_t> makeGlb(const std::string& json, const std::vector<uint8_t>& bin) {
    // Chunk lengths must be multiples of 4, and JSON may be padded with spaces without changing
    // its meaning: 61 characters become 64. The BIN data is not padded here, so callers pass a
    // multiple of 4 bytes or none.
    std::string paddedJson = json;
    while (paddedJson.size() % 4) paddedJson += ' ';
    std::vector<uint8_t> out;
    // Writes the low byte first whatever the host's byte order, as GLB is little-endian.
    const auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
    };
    // 12 bytes of file header, then 8 bytes of length and type before each of the two chunks. With
    // 64 bytes of JSON and 4 of data that makes 96.
    const uint32_t total = 12 + 8 + uint32_t(paddedJson.size()) + 8 + uint32_t(bin.size());
    // This order fixes the offsets that the damage cases write to: magic at 0, version at 4, total
    // length at 8, JSON length at 12, JSON type at 16, and the JSON text from 20.
    u32(0x46546C67); u32(2); u32(total);
    u32(uint32_t(paddedJson.size())); u32(0x4E4F534A);
    out.insert(out.end(), paddedJson.begin(), paddedJson.end());
    // With 4 bytes of data this length field starts 12 bytes before the end of the file, which is
    // how the damage cases find it.
    u32(uint32_t(bin.size())); u32(0x004E4942);
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

// Overwrites four bytes in place, low byte first like makeGlb. It does not grow the vector, so
// offset + 3 must lie inside it.
void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; i++) bytes[offset + i] = uint8_t(v >> (8 * i));
}

// A buffer without a uri takes its bytes from the BIN chunk. Its length of 4 matches the data that
// the GlbContainer test passes to makeGlb.
const std::string kGlbJson = gltf(R"("buffers": [{"byteLength": 4}])");

// One way to change a good GLB, and part of the error expected from it. A null message means that
// the file must still be accepted.
struct GlbCase {
    const char* name;
    // A plain function pointer, so the lambdas in the list cannot capture anything and must work
    // from the bytes alone.
    void (*damage)(std::vector<uint8_t>&);
    const char* message;
};

void PrintTo(const GlbCase& c, std::ostream* os) { *os << c.name; }

class GlbContainer : public ::testing::TestWithParam<GlbCase> {};

// Each case builds a fresh file and changes it before parsing, so no case sees another's damage.
TEST_P(GlbContainer, ChecksEveryLength) {
    std::vector<uint8_t> glb = makeGlb(kGlbJson, {1, 2, 3, 4});
    GetParam().damage(glb);
    doc::Document d;
    std::string error;
    const bool ok = doc::parseDocument(glb.data(), glb.size(), d, error);
    if (GetParam().message == nullptr) {
        ASSERT_TRUE(ok) << error;
        EXPECT_TRUE(d.hasBinChunk);
        EXPECT_EQ(4u, d.binChunkSize);
        // The offset counts from the start of the whole file, not of the chunk: here it is 92,
        // where the first data byte, 1, is stored.
        EXPECT_EQ(1, glb[d.binChunkOffset]);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(GetParam().message), std::string::npos) << "error was: " << error;
    }
}

// The intact file has 96 bytes, 64 of them JSON. JsonLengthUnaligned makes 64 into 65; as 64 fits
// in one byte, reading g[12] alone is enough. JsonLengthHuge and BinLengthPastEnd use multiples of
// 4, so that the range check answers and not the alignment check. Truncated leaves 94 bytes under
// a stated 96. BinShorterThanBuffer sets the BIN length to 0 and both sizes to 92, so the
// container agrees with itself and just the buffer's 4 bytes are lacking.
INSTANTIATE_TEST_SUITE_P(Damage, GlbContainer, ::testing::Values(
    GlbCase{"Intact", [](std::vector<uint8_t>&) {}, nullptr},
    GlbCase{"TrailingBytesIgnored", [](std::vector<uint8_t>& g) { g.push_back(0); }, nullptr},
    GlbCase{"TruncatedHeader", [](std::vector<uint8_t>& g) { g.resize(10); }, "shorter than its header"},
    GlbCase{"Version1", [](std::vector<uint8_t>& g) { putU32(g, 4, 1); }, "version 1"},
    GlbCase{"TotalLengthHuge", [](std::vector<uint8_t>& g) { putU32(g, 8, 0xFFFFFFFF); }, "exceeds the file"},
    GlbCase{"TotalLengthTooSmall", [](std::vector<uint8_t>& g) { putU32(g, 8, 12); }, "too small"},
    GlbCase{"JsonLengthHuge", [](std::vector<uint8_t>& g) { putU32(g, 12, 0x7FFFFFF0); }, "runs past the end"},
    GlbCase{"JsonLengthUnaligned", [](std::vector<uint8_t>& g) { putU32(g, 12, 1 + g[12]); }, "multiple of 4"},
    GlbCase{"BinLengthPastEnd", [](std::vector<uint8_t>& g) { putU32(g, g.size() - 12, 1028); }, "runs past the end"},
    GlbCase{"Truncated", [](std::vector<uint8_t>& g) { g.resize(g.size() - 2); }, "exceeds the file"},
    GlbCase{"FirstChunkNotJson", [](std::vector<uint8_t>& g) { putU32(g, 16, 0x004E4942); }, "first chunk is not JSON"},
    GlbCase{"BinShorterThanBuffer", [](std::vector<uint8_t>& g) {
        putU32(g, g.size() - 12, 0); putU32(g, 8, uint32_t(g.size() - 4)); g.resize(g.size() - 4); },
        "exceeds the BIN chunk"}
), [](const auto& info) { return std::string(info.param.name); });

// A plain TEST may share the fixture's name, because the parameterized cases run under
// Damage/GlbContainer.
TEST(GlbContainer, BinChunkMayBeAbsentWhenNoBufferNeedsIt) {
    // Padded here as well as in makeGlb, so that json.size() is the real chunk length and the cut
    // below falls exactly at the end of the JSON.
    std::string json = gltf(R"("nodes": [{}])");
    while (json.size() % 4) json += ' ';
    std::vector<uint8_t> glb = makeGlb(json, {});
    glb.resize(12 + 8 + json.size());   // drop the BIN chunk header too
    // The stated total still includes the 8 bytes just removed. Left as it was, the file would be
    // refused for its length before the missing chunk mattered.
    putU32(glb, 8, uint32_t(glb.size()));
    doc::Document d;
    std::string error;
    ASSERT_TRUE(doc::parseDocument(glb.data(), glb.size(), d, error)) << error;
    EXPECT_FALSE(d.hasBinChunk);

    // A buffer that needs it, though, is refused.
    json = kGlbJson;
    while (json.size() % 4) json += ' ';
    // The same cut as above, this time with a document whose one buffer has no uri and so has
    // nowhere else to get its bytes.
    glb = makeGlb(json, {});
    glb.resize(12 + 8 + json.size());
    putU32(glb, 8, uint32_t(glb.size()));
    EXPECT_FALSE(doc::parseDocument(glb.data(), glb.size(), d, error));
    EXPECT_NE(error.find("has none"), std::string::npos) << error;
}

} // namespace

namespace {

// Every property the loaders take from the document lands in its field.
TEST(DocumentReader, MapsEveryProperty) {
    // The values are chosen to differ from one another where they could be mixed up, such as 0.1
    // to 0.4 in the base color, so that a swapped field or component shows.
    const std::string json = R"({
      "asset": {"version": "2.0", "generator": "hand"},
      "extensionsUsed": ["KHR_lights_punctual", "KHR_materials_unlit", "KHR_texture_transform",
                         "KHR_texture_basisu", "KHR_materials_emissive_strength"],
      "extensions": {"KHR_lights_punctual": {"lights": [
          {"type": "spot", "name": "S", "color": [1, 0.5, 0.25], "intensity": 3, "range": 9,
           "spot": {"innerConeAngle": 0.1, "outerConeAngle": 0.2}}]}},
      "images": [{"uri": "a.PNG"}, {"uri": "b.ktx2"}, {"uri": "data:image/jpeg;base64,/9j/"}],
      "samplers": [{"magFilter": 9728, "minFilter": 9987, "wrapS": 33071, "wrapT": 33648}],
      "textures": [{"sampler": 0, "source": 0, "extensions": {"KHR_texture_basisu": {"source": 1}}}],
      "materials": [{"name": "M",
          "pbrMetallicRoughness": {"baseColorFactor": [0.1, 0.2, 0.3, 0.4], "metallicFactor": 0.5,
              "roughnessFactor": 0.6, "baseColorTexture": {"index": 0, "texCoord": 1,
                  "extensions": {"KHR_texture_transform": {"offset": [0.5, 0.25], "rotation": 1.5,
                      "scale": [2, 3], "texCoord": 0}}}},
          "normalTexture": {"index": 0, "scale": 0.7}, "occlusionTexture": {"index": 0, "strength": 0.8},
          "emissiveFactor": [1, 1, 0], "alphaMode": "MASK", "alphaCutoff": 0.3, "doubleSided": true,
          "extensions": {"KHR_materials_unlit": {}, "KHR_materials_emissive_strength": {"emissiveStrength": 4}}}],
      "cameras": [{"type": "perspective", "perspective": {"yfov": 0.9, "znear": 0.1, "aspectRatio": 1.5}},
                  {"type": "orthographic", "orthographic": {"xmag": 2, "ymag": 3, "znear": 1, "zfar": 10}}],
      "nodes": [{"name": "N", "translation": [1, 2, 3], "rotation": [0, 0, 0.7071068, 0.7071068],
                 "scale": [2, 2, 2], "camera": 1, "extensions": {"KHR_lights_punctual": {"light": 0}},
                 "extras": {"tag": 1}, "children": [1]},
                {"matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1]}],
      "scenes": [{"name": "Sc", "nodes": [0]}], "scene": 0
    })";
    doc::Document d;
    std::string error;
    ASSERT_TRUE(parse(json, d, error)) << error;

    const doc::Light& light = d.lights.at(0);
    EXPECT_EQ(doc::Light::Type::Spot, light.type);
    EXPECT_FLOAT_EQ(0.5f, light.color.y);
    EXPECT_FLOAT_EQ(3.0f, light.intensity);
    EXPECT_FLOAT_EQ(9.0f, light.range);
    EXPECT_FLOAT_EQ(0.1f, light.innerConeAngle);
    EXPECT_FLOAT_EQ(0.2f, light.outerConeAngle);

    // None of the images states a mimeType. It comes from the file extension, whatever its case
    // ("a.PNG"), or from the data URI itself.
    EXPECT_EQ("image/png", d.images[0].mimeType);
    EXPECT_EQ("image/ktx2", d.images[1].mimeType);
    EXPECT_EQ("image/jpeg", d.images[2].mimeType);
    EXPECT_TRUE(d.images[2].isDataUri);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xD8, 0xFF}), d.images[2].data);
    EXPECT_EQ(9987u, d.samplers[0].minFilter);
    EXPECT_EQ(33648u, d.samplers[0].wrapT);
    // The extension's source is kept beside the plain one, which is 0 here, and does not replace
    // it. Choosing between them is left to the user of the document.
    EXPECT_EQ(1, d.textures[0].basisuSource);

    const doc::Material& m = d.materials.at(0);
    EXPECT_FLOAT_EQ(0.4f, m.baseColorFactor.w);
    EXPECT_FLOAT_EQ(0.5f, m.metallicFactor);
    EXPECT_FLOAT_EQ(0.6f, m.roughnessFactor);
    EXPECT_EQ(0, m.baseColorTexture.texture);
    // The texture's own texCoord, 1, and the transform's, 0, are stored separately: the reader
    // does not apply the override.
    EXPECT_EQ(1u, m.baseColorTexture.texCoord);
    ASSERT_TRUE(m.baseColorTexture.hasTransform);
    EXPECT_FLOAT_EQ(0.25f, m.baseColorTexture.transform.offset.y);
    EXPECT_FLOAT_EQ(1.5f, m.baseColorTexture.transform.rotation);
    EXPECT_FLOAT_EQ(3.0f, m.baseColorTexture.transform.scale.y);
    EXPECT_EQ(0, m.baseColorTexture.transform.texCoord);
    EXPECT_FLOAT_EQ(0.7f, m.normalTexture.scale);
    // Occlusion has a "strength" in the file where the normal texture has a "scale"; both land in
    // the same field.
    EXPECT_FLOAT_EQ(0.8f, m.occlusionTexture.scale);
    // An emissive factor without an emissive texture must leave the index at kNone and not at 0,
    // which would name the first texture.
    EXPECT_EQ(doc::kNone, m.emissiveTexture.texture);
    EXPECT_FLOAT_EQ(1.0f, m.emissiveFactor.y);
    EXPECT_FLOAT_EQ(4.0f, m.emissiveStrength);
    EXPECT_EQ(doc::AlphaMode::Mask, m.alphaMode);
    EXPECT_FLOAT_EQ(0.3f, m.alphaCutoff);
    EXPECT_TRUE(m.doubleSided);
    EXPECT_TRUE(m.unlit);

    EXPECT_EQ(doc::Camera::Type::Perspective, d.cameras[0].type);
    EXPECT_FLOAT_EQ(0.9f, d.cameras[0].yfov);
    EXPECT_FLOAT_EQ(1.5f, d.cameras[0].aspectRatio);
    // The perspective camera gives no zfar, which glTF allows for an infinite projection. The
    // document stores that as 0.
    EXPECT_FLOAT_EQ(0.0f, d.cameras[0].zfar);
    EXPECT_EQ(doc::Camera::Type::Orthographic, d.cameras[1].type);
    EXPECT_FLOAT_EQ(3.0f, d.cameras[1].ymag);
    EXPECT_FLOAT_EQ(10.0f, d.cameras[1].zfar);

    const doc::Node& n = d.nodes[0];
    EXPECT_EQ("N", n.name);
    EXPECT_EQ(1, n.camera);
    EXPECT_EQ(0, n.light);
    // Extras are kept as compact JSON text: the space after the colon in the source is gone.
    EXPECT_EQ("{\"tag\":1}", n.extras);
    EXPECT_FALSE(n.hasMatrix);
    // T * R * S: (1, 0, 0) scaled by 2, turned 90 degrees about z, moved by (1, 2, 3).
    const filament::math::float4 p = doc::localTransform(n) * filament::math::float4(1, 0, 0, 1);
    // (1, 0, 0) scales to (2, 0, 0), turns to (0, 2, 0) and moves to (1, 4, 3). Moving before
    // turning would give (-2, 3, 3), so a wrong order of the factors is caught.
    EXPECT_NEAR(1.0f, p.x, 1e-5f);
    EXPECT_NEAR(4.0f, p.y, 1e-5f);
    EXPECT_NEAR(3.0f, p.z, 1e-5f);
    ASSERT_TRUE(d.nodes[1].hasMatrix);
    // glTF lists matrices column by column, so the 5, 6, 7 near the end form the translation
    // column. [3][1] is column 3, row 1, hence 6; a transposed read would find 0.
    EXPECT_FLOAT_EQ(6.0f, doc::localTransform(d.nodes[1])[3][1]);
    // The file stores just the children; the parent is worked out from node 0's list.
    EXPECT_EQ(0, d.nodes[1].parent);
    EXPECT_EQ(0, d.scene);
    EXPECT_EQ("Sc", d.scenes[0].name);
}

} // namespace
