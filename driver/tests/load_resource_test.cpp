// The driver's file callbacks on their own, against files in a scratch directory.
#include <SceneManager.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Runs loadResource and freeResource directly, without an engine, and checks the returned buffer,
// the printed lines and the shared counter. The fixture moves the whole process into a fresh
// temporary directory, because loadResource joins each uri to the working directory, and it sets
// the counter back to 0 so that expected ids don't depend on test order. Tests write their input
// files there, then call the loader through a helper that captures standard output and keeps the
// returned arrays for deletion. Working directory and counter are process-wide, so these tests
// can't run side by side in one process.
extern int32_t i;
ResourceBuffer loadResource(const char* uri);
void freeResource(ResourceBuffer buffer);

namespace fs = std::filesystem;

namespace {

// A final newline adds no empty element, so back() on the result is the last message printed.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class LoadResource : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/driver-load-XXXXXX";
        // mkdtemp overwrites the X characters in place, which is why the pattern is a writable
        // array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        previous = fs::current_path();
        fs::current_path(dir);
        i = 0;
    }
    void TearDown() override {
        // Leave the scratch directory before deleting it; the saved path is absolute, so this
        // works from any depth below it.
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // The driver never releases its arrays; the test does, so the leak checker stays quiet.
    ResourceBuffer load(const char* uri, std::vector<std::string>* printed = nullptr) {
        testing::internal::CaptureStdout();
        ResourceBuffer buffer = loadResource(uri);
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed) *printed = lines(out);
        if (buffer.data) {
            const auto* bytes = static_cast<const char*>(buffer.data);
            // loadResource allocates with new char[], so the array form of unique_ptr gives the
            // matching delete[]. Buffers stay readable until the fixture is destroyed.
            owned.emplace_back(bytes);
        }
        return buffer;
    }
    std::vector<std::unique_ptr<const char[]>> owned;
    fs::path dir;
    fs::path previous;
};

TEST_F(LoadResource, ReadsTheWholeFileAndPrintsItsProgress) {
    // The explicit length keeps the bytes after the embedded zero.
    write("model.bin", std::string("ab\0c\n", 5));
    std::vector<std::string> printed;
    ResourceBuffer buffer = load("model.bin", &printed);
    ASSERT_NE(buffer.data, nullptr);
    EXPECT_EQ(buffer.size, 5);
    EXPECT_EQ(buffer.id, 0);
    EXPECT_EQ(std::memcmp(buffer.data, "ab\0c\n", 5), 0);
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(printed, (std::vector<std::string>{
            "LOADING RESOURCE", "Current working dir: " + cwd, "Loading resource at " + cwd + "/model.bin"}));
}

TEST_F(LoadResource, EmptyFileGivesAnArrayOfLengthZero) {
    write("empty.bin", "");
    ResourceBuffer buffer = load("empty.bin");
    EXPECT_NE(buffer.data, nullptr);
    EXPECT_EQ(buffer.size, 0);
}

TEST_F(LoadResource, ADeviceIsReadByTheLengthItReports) {
    // Not a regular file, yet its stream reports a length of 0.
    fs::create_symlink("/dev/null", dir / "null");
    write("before.bin", "b");
    // Uses up counter value 0, so the id of 1 below can't be mistaken for the fixed 0 of a failed
    // read.
    EXPECT_EQ(load("before.bin").id, 0);
    std::vector<std::string> printed;
    ResourceBuffer buffer = load("null", &printed);
    EXPECT_NE(buffer.data, nullptr);
    EXPECT_EQ(buffer.size, 0);
    EXPECT_EQ(buffer.id, 1);
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(printed, (std::vector<std::string>{
            "LOADING RESOURCE", "Current working dir: " + cwd, "Loading resource at " + cwd + "/null"}));
}

struct FailedRead {
    const char* name;
    const char* uri;
    const char* line;  // printed after the path
};

TEST_F(LoadResource, FailedReadsGiveTheNullBuffer) {
    fs::create_directory(dir / "folder");
    const FailedRead cases[] = {
            {"missing file", "missing.bin", "Failed to find resource at file path "},
            // A directory opens as a stream but cannot report a length.
            {"directory", "folder", "Failed to read resource at file path "},
    };
    const std::string cwd = fs::current_path().string();
    for (const FailedRead& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> printed;
        ResourceBuffer buffer = load(c.uri, &printed);
        EXPECT_EQ(buffer.data, nullptr);
        EXPECT_EQ(buffer.size, -1);
        // The second case runs with the counter at 1, so 0 here is the fixed failure id.
        EXPECT_EQ(buffer.id, 0);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back(), c.line + cwd + "/" + c.uri);
    }
}

TEST_F(LoadResource, AFailedCallUsesUpItsCounterValue) {
    write("a.bin", "a");
    write("c.bin", "c");
    EXPECT_EQ(load("a.bin").id, 0);
    EXPECT_EQ(load("b.bin").id, 0);
    // The failed b.bin took value 1 although its buffer reports 0.
    EXPECT_EQ(load("c.bin").id, 2);
    EXPECT_EQ(i, 3);
}

TEST_F(LoadResource, LeadingSlashIsStillJoinedBelowTheWorkingDirectory) {
    write("x.bin", "xyz");
    std::vector<std::string> printed;
    ResourceBuffer buffer = load("/x.bin", &printed);
    EXPECT_EQ(buffer.size, 3);
    // The doubled slash comes from the added separator plus the uri's own; POSIX reads it as one.
    EXPECT_EQ(printed.back(), "Loading resource at " + fs::current_path().string() + "//x.bin");
}

TEST_F(LoadResource, UnreadableWorkingDirectoryFallsBackToTheRelativePath) {
    // A working directory longer than the 1024-byte buffer makes getcwd fail.
    const std::string part(200, 'd');
    // Six levels of 201 bytes each, slash included, add 1206 bytes to the path.
    for (int k = 0; k < 6; ++k) {
        fs::create_directory(part);
        fs::current_path(part);
    }
    std::ofstream("deep.bin", std::ios::binary) << "deep";
    std::vector<std::string> printed;
    ResourceBuffer buffer = load("deep.bin", &printed);
    EXPECT_EQ(buffer.size, 4);
    EXPECT_EQ(printed, (std::vector<std::string>{"LOADING RESOURCE", "Loading resource at ./deep.bin"}));
}

TEST(FreeResource, LeavesTheBufferAlone) {
    const char bytes[] = "keep";
    // The array is on the stack, so an attempt to delete it would be an error.
    freeResource(ResourceBuffer{bytes, 4, 7});
    freeResource(ResourceBuffer{nullptr, -1, 0});
    EXPECT_STREQ(bytes, "keep");
}

} // namespace
