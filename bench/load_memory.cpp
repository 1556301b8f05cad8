// Peak memory a load adds above the host's own copy of the file, for each loader in a process of
// its own: the peak resident size (VmHWM) is reset once the file is read, and read again after
// the load. "kept" is what stays resident while the loaded model is alive.
// Usage: load_memory [FILE.glb]   (default: the generated heavy.glb)
#include "LoadFiles.h"
#include "LoadPeers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace loadbench;

// VmRSS or VmHWM of this process, in bytes.
long long statusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ':') {
            return std::stoll(line.substr(length + 1)) * 1024;
        }
    }
    return -1;
}

bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear);
}

template<typename Load>
int measure(const char* loader, const std::vector<uint8_t>& bytes, Load&& load) {
    const long long base = statusBytes("VmRSS");
    if (!resetPeak()) {
        std::fprintf(stderr, "Cannot reset the peak resident size\n");
        return 1;
    }
    if (!load()) {
        std::fprintf(stderr, "%s did not load the file\n", loader);
        return 1;
    }
    const double mb = 1e6, file = double(bytes.size());
    const long long peak = statusBytes("VmHWM") - base;
    const long long kept = statusBytes("VmRSS") - base;
    std::fprintf(stderr, "%-9s peak +%.1f MB (%.2fx the file), kept +%.1f MB\n", loader,
            double(peak) / mb, double(peak) / file, double(kept) / mb);
    return 0;
}

int runChild(const char* loader, const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    if (bytes.empty()) {
        std::fprintf(stderr, "Cannot read %s\n", path.c_str());
        return 1;
    }
    if (std::strcmp(loader, "velkari") == 0) {
        std::fflush(stdout);
        if (!std::freopen("/dev/null", "w", stdout)) return 1;   // the scene manager's log
        VelkariHost host;   // engine and materials set up before the measurement
        return measure(loader, bytes, [&] { return host.load(bytes) != 0; });
    }
    tinygltf::Model model;
    return measure(loader, bytes, [&] { return tinygltfLoad(bytes, model); });
}

} // namespace

int main(int argc, char** argv) {
    std::string path;
    if (argc > 1) {
        path = argv[1];
    } else {
        for (const LoadFile& file : loadFiles()) {
            if (file.name == "heavy") path = file.path;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "No file to load\n");
        return 1;
    }
    std::fprintf(stderr, "%s\n", path.c_str());
    int status = 0;
    for (const char* loader : { "velkari", "tinygltf" }) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) _exit(runChild(loader, path));
        int childStatus = 1;
        if (child < 0 || waitpid(child, &childStatus, 0) != child || childStatus != 0) status = 1;
    }
    return status;
}
