// Resource URIs of a glTF file that would leave its resource folder: refused before the host is
// asked for anything, with one line naming the URI, and nothing of the load left behind.
#include "AnimationComponentManager.h"
#include "ResourceUri.h"
#include "SceneManager.h"

#include "support/SceneFixture.h"
#include "support/SceneQueries.h"

#include <gltfio/ResourceLoader.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkari::testing {
namespace {

using Lines = std::vector<std::string>;

struct UriCase {
    const char* uri;
    bool inside;
};

TEST(ResourceUri, OnlyPathsThatStayInTheFolderPass) {
    const UriCase cases[] = {
            {"a.bin", true},
            {"textures/a.png", true},
            {"textures/../a.png", true},
            {"./a.png", true},
            {"textures/./../textures/a.png", true},
            {"a/b/../../c.bin", true},
            {"textures//a.png", true},
            {"Unicode%20\xe2\x9d\xa4 Texture.png", true},
            {"textures/a:b.png", true}, // a colon after the first segment is no scheme
            {"...", true},              // a name, not a parent
            {"data:application/octet-stream;base64,AAAA", true},
            {"..", false},
            {"../a.bin", false},
            {"a/../../a.bin", false},
            {"textures/../../a.png", false},
            {"../textures/a.png", false}, // climbs out, even to come back
            {"%2e%2e/a.bin", false},
            {"%2E%2e%2Fa.bin", false},
            {"textures/%2e%2e/%2e%2e/a.png", false},
            {"textures\\..\\..\\a.bin", false},
            {"/etc/passwd", false},
            {"\\a.bin", false},
            {"%2Fetc/passwd", false},
            {"//server/share/a.bin", false},
            {"C:/a.bin", false},
            {"c:a.bin", false},
            {"C:\\a.bin", false},
            {"file:///etc/passwd", false},
            {"http://example.com/a.bin", false},
            {"HTTPS://example.com/a.bin", false},
            {"DATA:application/octet-stream;base64,AAAA", false}, // the engine reads only "data:"
            {"x-custom+scheme.1:a.bin", false},
            {"%66ile:///etc/passwd", false},
            // A host that decodes escapes stops its path at a zero byte: "textures/.." climbs none.
            {"textures/..%00/../a.bin", true},
            {"..%00/a.bin", false},
            {"", false},
    };
    for (const UriCase& c : cases) {
        EXPECT_EQ(staysInResourceFolder(c.uri), c.inside) << '"' << c.uri << '"';
    }
    EXPECT_FALSE(staysInResourceFolder(nullptr));
}

std::string dataDir() { return VELKARI_SCENE_TEST_DATA_DIR; }

class ResourceFolder : public SceneFixture {
protected:
    EntityId load(const std::string& name, Lines& lines) {
        const std::string path = dataDir() + "/" + name;
        StdoutCapture capture;
        const EntityId id = manager->loadGltf(path.c_str(), dataDir().c_str());
        lines = capture.stop();
        return id;
    }
};

TEST_F(ResourceFolder, AUriThatStaysInsideStillLoads) {
    Lines lines;
    const EntityId id = load("uri_inside.gltf", lines);
    ASSERT_NE(id, 0) << ::testing::PrintToString(lines);
    const std::string dir = dataDir();
    EXPECT_EQ(files.loadedPaths(), (Lines{dir + "/uri_inside.gltf", dir + "/textures/../triangle.bin",
                                           dir + "/textures/a.png"}));
    EXPECT_EQ(lines, (Lines{"Loading resource URI from relative path textures/../triangle.bin",
                             "Loading resource URI from relative path textures/a.png",
                             "Finished loading glTF from " + dir + "/uri_inside.gltf"}));
    EXPECT_TRUE(files.everyBufferHandedBackOnce());
}

struct EscapingFile {
    const char* name;
    const char* uri; // as the file names it
};

TEST_F(ResourceFolder, AUriThatLeavesIsRefusedBeforeTheHostReadsAnything) {
    const EscapingFile cases[] = {
            {"uri_climbs_out.gltf", "../../../../../../etc/passwd"},
            {"uri_climbs_out_escaped.gltf", "textures/%2e%2E/%2e%2e/a.png"},
            {"uri_climbs_out_backslash.gltf", "textures\\..\\..\\triangle.bin"},
            {"uri_absolute_path.gltf", "/etc/passwd"},
            {"uri_network_path.gltf", "//server/share/a.png"},
            {"uri_drive_letter.gltf", "C:/triangle.bin"},
            {"uri_file_scheme.gltf", "file:///etc/passwd"},
            {"uri_http_scheme.gltf", "http://example.com/a.png"},
    };
    const size_t entitiesBefore = utils::EntityManager::get().getEntityCount();
    for (const EscapingFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dataDir() + "/" + c.name;
        files.loads.clear();
        files.frees.clear();
        Lines lines;
        EXPECT_EQ(load(c.name, lines), 0);
        EXPECT_EQ(lines, (Lines{std::string("Refusing resource URI outside the resource folder: ") + c.uri}));
        // Only the glTF file itself was read, and it went back.
        EXPECT_EQ(files.loadedPaths(), Lines{path});
        EXPECT_TRUE(files.everyBufferHandedBackOnce());
        EXPECT_TRUE(access().assetsById().empty());
        EXPECT_EQ(access().animationManager().getComponentCount(), 0u);
        EXPECT_EQ(sceneEntityCount(scene), 0u);
        EXPECT_EQ(utils::EntityManager::get().getEntityCount(), entitiesBefore);
    }
    // The sound twin still loads after them all.
    Lines lines;
    EXPECT_NE(load("uri_inside.gltf", lines), 0);
}

} // namespace
} // namespace velkari::testing
