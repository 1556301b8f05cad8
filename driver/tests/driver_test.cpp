// Runs the built driver program the way a developer does: from a folder one level below the one
// that holds example/.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The status is the raw word from waitpid, to be read through the WIF macros, and stays -1 if no
// wait fills it in. The standard output is split into lines for ordered matching, while the error
// text stays whole for searching and for failure messages.
struct Outcome {
    int status = -1;
    std::vector<std::string> out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Forks, redirects the child's output to files in the given folder and replaces the child with the
// driver. Files rather than pipes mean the child cannot block on a full pipe while the parent
// waits.
Outcome runDriver(const fs::path& cwd) {
    const fs::path out = cwd / "stdout.txt";
    const fs::path err = cwd / "stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        // A child that cannot start must leave through _exit, which skips the exit handlers and
        // stdio buffers copied from the test process. Code 127 is a normal exit, so both tests
        // fail on it.
        if (chdir(cwd.c_str()) != 0) _exit(127);
        // The program keeps its engine and file arrays until the process ends, by design.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
        execl(DRIVER_BINARY, "test", static_cast<char*>(nullptr));
        _exit(127);
    }
    Outcome run;
    // Waiting comes before reading, so both files are complete.
    waitpid(pid, &run.status, 0);
    std::istringstream lines(slurp(out));
    for (std::string line; std::getline(lines, line);) run.out.push_back(line);
    run.err = slurp(err);
    return run;
}

class Driver : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/driver-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The driver opens ../example relative to its working directory, so from build the path
        // leads to root/example.
        fs::create_directory(root / "build");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(Driver, RunsItsSequenceAgainstTheSampleModel) {
    if (!fs::exists(SAMPLE_MODEL)) GTEST_SKIP() << "no sample model";
    fs::create_directories(root / "example/assets/shapes");
    fs::create_symlink(SAMPLE_MODEL, root / "example/assets/shapes/shapes.glb");

    const Outcome run = runDriver(root / "build");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;

    // The driver prints what getcwd reports, which has symbolic links resolved, so the expected
    // path is made canonical too.
    const std::string cwd = fs::canonical(root / "build").string();
    const std::vector<std::string> progress = {
            "LOADING RESOURCE",
            "Current working dir: " + cwd,
            "Loading resource at " + cwd + "/../example/assets/shapes/shapes.glb",
    };
    // Both loads print the same three lines, in order, among the scene manager's own lines.
    size_t at = 0;
    for (int load = 0; load < 2; ++load) {
        for (const std::string& expected : progress) {
            while (at < run.out.size() && run.out[at] != expected) ++at;
            ASSERT_LT(at, run.out.size()) << "missing \"" << expected << "\" of load " << load;
            ++at;
        }
    }
}

// The folder example/ is not created here, so the load fails and the driver's assert on the
// instance count ends it with SIGABRT. This needs a driver built without NDEBUG.
TEST_F(Driver, AbortsWhenTheModelIsMissing) {
    const Outcome run = runDriver(root / "build");
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGABRT);
    EXPECT_NE(run.err.find("instanceCount == 2"), std::string::npos) << run.err;
}

} // namespace
