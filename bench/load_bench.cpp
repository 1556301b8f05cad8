// Loading the same GLB files through the scene manager and through tinygltf (LoadBinaryFromMemory,
// images decoded), side by side in one process; after the runs a table gives each file's ratio
// (ours / tinygltf, CPU time; medians when run with --benchmark_repetitions).
// Each iteration times the load only: the unload that follows is not counted, for either.
#include "LoadFiles.h"
#include "LoadPeers.h"

#include <benchmark/benchmark.h>

#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>

namespace {

using namespace loadbench;

void loadVelkari(benchmark::State& state, const std::vector<uint8_t>* bytes) {
    VelkariHost host;
    for (auto _ : state) {
        const velkari::EntityId id = host.load(*bytes);
        if (id == 0) {
            state.SkipWithError("the scene manager did not load the file");
            break;
        }
        state.PauseTiming();
        host.unload(id);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes->size()));
}

void loadTinygltf(benchmark::State& state, const std::vector<uint8_t>* bytes) {
    for (auto _ : state) {
        auto model = std::make_unique<tinygltf::Model>();
        if (!tinygltfLoad(*bytes, *model)) {
            state.SkipWithError("tinygltf did not load the file");
            break;
        }
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes->size()));
}

// The console output, plus the ratio of each file's two loaders once every run is in.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && (single || median)) {
                mCpuMs[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nfile        velkari ms  tinygltf ms  ratio (CPU time)\n";
        for (const std::string& file : mFiles) {
            const auto ours = mCpuMs.find("load/" + file + "/velkari");
            const auto peer = mCpuMs.find("load/" + file + "/tinygltf");
            if (ours == mCpuMs.end() || peer == mCpuMs.end()) continue;
            char line[128];
            std::snprintf(line, sizeof(line), "%-10s %11.3f %12.3f %6.2fx\n", file.c_str(),
                    ours->second, peer->second, ours->second / peer->second);
            out << line;
        }
        out.flush();
    }

    std::vector<std::string> mFiles;

private:
    std::map<std::string, double> mCpuMs;
};

} // namespace

int main(int argc, char** argv) {
    // The scene manager logs each load on standard output: send that to /dev/null and give the
    // benchmark's own report (std::cout) the original standard output.
    std::fflush(stdout);
    const int report = dup(STDOUT_FILENO);
    if (report < 0 || !std::freopen("/dev/null", "w", stdout)) return 1;
    __gnu_cxx::stdio_filebuf<char> reportBuffer(report, std::ios::out);
    std::cout.rdbuf(&reportBuffer);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    static std::vector<std::vector<uint8_t>> contents;
    RatioReporter reporter;
    const std::vector<LoadFile> files = loadFiles();
    contents.reserve(files.size());
    for (const LoadFile& file : files) {
        contents.push_back(readFile(file.path));
        if (contents.back().empty()) {
            std::fprintf(stderr, "Cannot read %s\n", file.path.c_str());
            continue;
        }
        reporter.mFiles.push_back(file.name);
        const std::vector<uint8_t>* bytes = &contents.back();
        benchmark::RegisterBenchmark(("load/" + file.name + "/velkari").c_str(), loadVelkari, bytes)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("load/" + file.name + "/tinygltf").c_str(), loadTinygltf,
                bytes)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::cout.flush();
    std::cout.rdbuf(nullptr);
    return 0;
}
