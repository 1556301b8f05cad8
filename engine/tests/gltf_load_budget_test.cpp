// The load budget: a file is refused from its counts, before the loader allocates for them, when
// its decoded data would be too large; a refused file costs the process almost nothing.
#include "support/AssetHarness.h"
#include "support/GlbWriter.h"

#include "gltf/document/Document.h"

#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace filament;
using namespace filament::gltfio;

namespace {

// ---- the counts of a document against the budget ----

struct BudgetCase {
    const char* name;
    std::string json;
    std::string message;   // the whole parse error; empty: must be accepted
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

std::string gltf(const std::string& body) {
    return R"({"asset": {"version": "2.0"}, )" + body + "}";
}

std::string pastBudget(const std::string& where, const std::string& what, uint64_t total) {
    return where + ": " + what + " is too large for the load budget (" + std::to_string(total) +
            " bytes decoded, at most 268435456)";
}

// A mesh of one primitive, or of `uses` primitives with the same attributes.
std::string mesh(const std::string& primitive, int uses = 1) {
    std::string primitives;
    for (int i = 0; i < uses; i++) primitives += (i ? ", " : "") + primitive;
    return R"("meshes": [{"primitives": [)" + primitives + "]}]";
}

const char* const kDracoBuffer = R"(
  "extensionsUsed": ["KHR_draco_mesh_compression"],
  "buffers": [{"byteLength": 4, "uri": "data:application/octet-stream;base64,AAAAAA=="}],
  "bufferViews": [{"buffer": 0, "byteLength": 4}])";

std::string nodes(size_t count) {
    std::string list;
    list.reserve(count * 3);
    for (size_t i = 0; i < count; i++) list += i ? ",{}" : "{}";
    return R"("nodes": [)" + list + "]";
}

class LoadBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(LoadBudget, CountsWhatTheLoadDecodes) {
    const BudgetCase& c = GetParam();
    doc::Document d;
    std::string error;
    const bool ok = doc::parseDocument(reinterpret_cast<const uint8_t*>(c.json.data()),
            c.json.size(), d, error);
    if (c.message.empty()) {
        EXPECT_TRUE(ok) << error;
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, LoadBudget, ::testing::Values(
    // 2^26 floats are the budget exactly; one more is past it, used or not.
    BudgetCase{"AccessorAtTheBudget",
            gltf(R"("accessors": [{"componentType": 5126, "count": 67108864, "type": "SCALAR"}])"), ""},
    BudgetCase{"AccessorPastTheBudget",
            gltf(R"("accessors": [{"componentType": 5126, "count": 67108865, "type": "SCALAR"}])"),
            pastBudget("accessors[0]", "count 67108865", 268435460)},
    // 64 MB stored as bytes, four times that as floats.
    BudgetCase{"BytesCountAsFloats",
            gltf(R"("accessors": [{"componentType": 5121, "normalized": true, "count": 16777217, "type": "VEC4"}])"),
            pastBudget("accessors[0]", "count 16777217", 268435472)},
    // 72 MB of positions and 24 MB of made indices per primitive: two fit, three do not.
    BudgetCase{"TwoUsesOfAnAccessor",
            gltf(R"("accessors": [{"componentType": 5126, "count": 6000000, "type": "VEC3"}], )" +
                    mesh(R"({"attributes": {"POSITION": 0}})", 2)), ""},
    BudgetCase{"EachUseOfAnAccessorCounts",
            gltf(R"("accessors": [{"componentType": 5126, "count": 6000000, "type": "VEC3"}], )" +
                    mesh(R"({"attributes": {"POSITION": 0}})", 3)),
            pastBudget("meshes[0].primitives[2]", "vertex count 6000000", 288000000)},
    BudgetCase{"TangentFramesCount",
            gltf(R"("accessors": [{"componentType": 5126, "count": 6200000, "type": "VEC3"}], )" +
                    mesh(R"({"attributes": {"POSITION": 0, "NORMAL": 0}})")),
            pastBudget("meshes[0].primitives[0]", "vertex count 6200000", 272800000)},
    BudgetCase{"AFanCountsAsTheListItBecomes",
            gltf(R"("accessors": [{"componentType": 5126, "count": 13000000, "type": "VEC3"}], )" +
                    mesh(R"({"attributes": {"POSITION": 0}, "mode": 6})")),
            pastBudget("meshes[0].primitives[0]", "vertex count 13000000", 363999976)},
    // SCALAR positions are kept as three floats each.
    BudgetCase{"AttributesCountAsTheDecoderKeepsThem",
            gltf(R"("accessors": [{"componentType": 5126, "count": 20000000, "type": "SCALAR"}], )" +
                    mesh(R"({"attributes": {"POSITION": 0}})")),
            pastBudget("meshes[0].primitives[0]", "vertex count 20000000", 320000000)},
    BudgetCase{"MorphTargetsCount",
            gltf(R"("accessors": [{"componentType": 5126, "count": 5000000, "type": "VEC3"}], )" +
                    mesh(R"({"attributes": {"POSITION": 0}, "targets": [{"POSITION": 0}, {"POSITION": 0}, {"POSITION": 0}, {"POSITION": 0}]})")),
            pastBudget("meshes[0].primitives[0]", "vertex count 5000000", 320000000)},
    // 120 MB of Draco output, then 160 MB as the mesh decoder reads it.
    BudgetCase{"DracoOutputCounts",
            gltf(std::string(kDracoBuffer) +
                    R"(, "accessors": [{"componentType": 5126, "count": 10000000, "type": "VEC3"}], )" +
                    mesh(R"({"attributes": {"POSITION": 0}, "extensions": {"KHR_draco_mesh_compression": {"bufferView": 0, "attributes": {"POSITION": 0}}}})")),
            pastBudget("meshes[0].primitives[0]", "vertex count 10000000", 280000000)},
    BudgetCase{"MeshoptViewsCount",
            gltf(R"("extensionsUsed": ["EXT_meshopt_compression"],
                "buffers": [{"byteLength": 4, "uri": "data:application/octet-stream;base64,AAAAAA=="},
                    {"byteLength": 300000000, "extensions": {"EXT_meshopt_compression": {"fallback": true}}}],
                "bufferViews": [{"buffer": 1, "byteLength": 300000000, "extensions": {"EXT_meshopt_compression":
                    {"buffer": 0, "byteLength": 4, "byteStride": 4, "count": 75000000, "mode": "ATTRIBUTES"}}}])"),
            pastBudget("bufferViews[0].extensions.EXT_meshopt_compression", "byteLength 300000000",
                    300000000)},
    BudgetCase{"EachSkinsMatricesCount",
            gltf(R"("nodes": [{}], "accessors": [{"componentType": 5126, "count": 2100000, "type": "MAT4"}],
                "skins": [{"joints": [0], "inverseBindMatrices": 0}, {"joints": [0], "inverseBindMatrices": 0}])"),
            pastBudget("skins[1].inverseBindMatrices", "count 2100000", 268800000)},
    // 112 MB stored: 56 MB of times and 224 MB of rotations as floats.
    BudgetCase{"SamplerArraysCountAsFloats",
            gltf(R"("nodes": [{}], "accessors": [{"componentType": 5126, "count": 14000000, "type": "SCALAR"},
                    {"componentType": 5121, "normalized": true, "count": 14000000, "type": "VEC4"}],
                "animations": [{"channels": [{"sampler": 0, "target": {"node": 0, "path": "rotation"}}],
                    "samplers": [{"input": 0, "output": 1}]}])"),
            pastBudget("animations[0].samplers[0]", "count 14000000", 280000000)},
    // Beside the asset's root and one instance root, every node is an entity.
    BudgetCase{"NodesAtTheEntityLimit", gltf(nodes(utils::EntityManager::getMaxEntityCount() - 2)), ""},
    BudgetCase{"NodesPastTheEntityLimit", gltf(nodes(utils::EntityManager::getMaxEntityCount() - 1)),
            "nodes: count 131070 is too large for the entities an asset can have (at most 131069 nodes)"}
), [](const auto& info) { return std::string(info.param.name); });

// ---- what a load costs the process ----

long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct LoadOutcome {
    bool created = false;   // the asset loader gave an asset
    bool loaded = false;    // and its resources loaded
    long growthKb = -1;     // peak resident size past the size before the load
    std::vector<std::string> log;   // what the loaders wrote to standard error
};

// Loads `glb` in a child process of its own, so that its peak is not another test's, with a
// fresh engine and loaders as the scene manager sets them up.
LoadOutcome loadInChild(const std::vector<uint8_t>& glb, size_t instances) {
    int errPipe[2], resultPipe[2];
    if (pipe(errPipe) != 0 || pipe(resultPipe) != 0) return {};
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(errPipe[0]);
        close(resultPipe[0]);
        dup2(errPipe[1], STDERR_FILENO);
        auto* h = new velkari::test::AssetHarness();   // the child ends with _exit
        // The allocator as a fresh process has it: the heap the parent freed handed back (it
        // would hide the load's growth), large blocks mapped on their own (the parent's frees
        // raise that threshold, which would add freed blocks to the load's peak).
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        malloc_trim(0);
        const long before = residentKb();
        std::vector<FilamentInstance*> made(instances);
        FilamentAsset* asset = instances == 1
                ? h->loader->createAsset(glb.data(), uint32_t(glb.size()))
                : h->loader->createInstancedAsset(glb.data(), uint32_t(glb.size()), made.data(),
                        instances);
        long result[3] = { asset != nullptr, asset && h->resources->loadResources(asset), 0 };
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        result[2] = usage.ru_maxrss - before;
        std::fflush(stderr);
        if (write(resultPipe[1], result, sizeof result) != sizeof result) _exit(2);
        _exit(0);
    }
    close(errPipe[1]);
    close(resultPipe[1]);
    LoadOutcome outcome;
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(errPipe[0], chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
    long result[3] = {};
    const bool reported = read(resultPipe[0], result, sizeof result) == ssize_t(sizeof result);
    close(errPipe[0]);
    close(resultPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return outcome;
    outcome.created = result[0] != 0;
    outcome.loaded = result[1] != 0;
    outcome.growthKb = result[2];
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        outcome.log.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return outcome;
}

std::vector<uint8_t> fixture(const char* name) {
    std::vector<uint8_t> bytes;
    velkari::test::readFile(std::string(VELKARI_ENGINE_TEST_DATA) + "/" + name, bytes);
    return bytes;
}

std::vector<uint8_t> nodesGlb(size_t count) {
    return velkari::test::makeGlb(gltf(nodes(count)), {});
}

constexpr long kRefusedGrowthKb = 64 * 1024;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

struct HostileFile {
    const char* name;
    std::vector<uint8_t> (*bytes)();
    size_t instances;
    std::string (*line)();   // the one line the refusal writes
};

void PrintTo(const HostileFile& c, std::ostream* os) { *os << c.name; }

class HostileFileCost : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileFileCost, IsRefusedBeforeItsDataIsMade) {
    const HostileFile& c = GetParam();
    const std::vector<uint8_t> glb = c.bytes();
    ASSERT_FALSE(glb.empty()) << "missing fixture " << c.name;
    const LoadOutcome outcome = loadInChild(glb, c.instances);
    ASSERT_GE(outcome.growthKb, 0) << "the child did not report";
    RecordProperty("growthKb", std::to_string(outcome.growthKb));
    EXPECT_FALSE(outcome.created);
    EXPECT_EQ(outcome.log, std::vector<std::string>{c.line()});
    EXPECT_LE(outcome.growthKb, kRefusedGrowthKb) << glb.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileCost, ::testing::Values(
    HostileFile{"ZeroFilledMesh", [] { return fixture("zero_filled_mesh.glb"); }, 1,
            [] { return "Unable to parse glTF: " + pastBudget("meshes[0].primitives[0]",
                    "vertex count 16000000", 512000000); }},
    HostileFile{"SparseOverZeros", [] { return fixture("sparse_zero_mesh.glb"); }, 1,
            [] { return "Unable to parse glTF: " + pastBudget("meshes[0].primitives[0]",
                    "vertex count 16000000", 704000000); }},
    HostileFile{"WidenedSampler", [] { return fixture("widened_sampler.glb"); }, 1,
            [] { return "Unable to parse glTF: " + pastBudget("animations[0].samplers[0]",
                    "count 32000000", 640000000); }},
    HostileFile{"MeshoptFallbackView", [] { return fixture("meshopt_fallback_view.glb"); }, 1,
            [] { return "Unable to parse glTF: " +
                    pastBudget("bufferViews[0].extensions.EXT_meshopt_compression",
                    "byteLength 1000000000", 1000000000); }},
    HostileFile{"MillionNodes", [] { return nodesGlb(1000000); }, 1,
            [] { return std::string("Unable to parse glTF: nodes: count 1000000 is too large for "
                    "the entities an asset can have (at most 131069 nodes)"); }},
    HostileFile{"InstancesPastTheEntities", [] { return nodesGlb(131000); }, 2,
            [] {
                // Other tests may hold entities still.
                const size_t left = utils::EntityManager::getMaxEntityCount() -
                        utils::EntityManager::get().getEntityCount();
                return "Unable to instantiate glTF: no entity is left for 2 instances of 131000 "
                        "nodes (" + std::to_string(left) + " entities are left)";
            }}
), [](const auto& info) { return std::string(info.param.name); });

// A file within the budget still loads, at a peak of a few times what it decodes: 28 bytes per
// vertex (positions, made indices, morph deltas), beside the copy of the file the asset keeps.
TEST(LoadCost, AnAcceptedFilePeaksAtAFewTimesItsDecodedSize) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer keeps freed memory: peaks are not the loader's";
    }
    constexpr uint32_t kVertices = 1000000;
    const std::vector<uint8_t> glb = velkari::test::makePointCloudGlb(kVertices);
    const long decodedKb = long(kVertices) * 28 / 1024;
    const long fileKb = long(glb.size()) / 1024;
    const LoadOutcome outcome = loadInChild(glb, 1);
    ASSERT_GE(outcome.growthKb, 0) << "the child did not report";
    RecordProperty("growthKb", std::to_string(outcome.growthKb));
    EXPECT_TRUE(outcome.loaded);
    EXPECT_LE(outcome.growthKb, fileKb + 3 * decodedKb)
            << "file " << fileKb << " KB, decoded " << decodedKb << " KB";
}

} // namespace
