// The class through its own interface, as in-process Objective-C code linked against the
// library uses it: the short class name, dot syntax and the pixel buffer's accessors.

#include <CorvanePlatform/Testing.h>
#include <gtest/gtest.h>

#include <string>

#include "ClientProbe.h"
#include "ObjcHost.h"

using corvane_test::AutoreleasePool;
using corvane_test::CapturedStdout;

namespace {

// Leak check around each test: the live count taken after the reset in SetUp must be reached again
// in TearDown, so a test has to give back the platform objects it makes.
class OwnInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    CorvanePlatformTestReset();
    liveBefore_ = CorvanePlatformTestLiveObjectCount();
  }
  // Locals of the test body are destroyed before this runs, so a pool declared there has already
  // drained.
  void TearDown() override {
    CorvanePlatformTestReset();
    EXPECT_EQ(CorvanePlatformTestLiveObjectCount(), liveBefore_) << "platform objects left alive";
  }
  long liveBefore_ = 0;
};

TEST_F(OwnInterface, ShortNameMakesTheRuntimeClass) {
  AutoreleasePool pool;
  std::string printed;
  id texture;
  {
    // The capture ends with this block, so failure messages from the checks below go to the real
    // standard output.
    CapturedStdout captured;
    texture = ClientProbeCreate(1, 8, 8);
    printed = captured.text();
  }
  ASSERT_NE(texture, nil);
  EXPECT_STREQ(object_getClassName(texture), "_TtC20corvane_dart_texture18CorvaneDartTexture");
  id metalTexture = ClientProbeMetalTexture(texture);
  ASSERT_NE(metalTexture, nil);
  EXPECT_EQ(ClientProbeAddress(texture), static_cast<int64_t>(reinterpret_cast<intptr_t>(metalTexture)));
  EXPECT_EQ(printed, "Created metal texture @ " + std::to_string(ClientProbeAddress(texture)) + "\n");
  ClientProbeDestroyTexture(texture);
  EXPECT_EQ(ClientProbeMetalTexture(texture), nil);
  ClientProbeRelease(texture);
}

TEST_F(OwnInterface, PixelBufferIsReadableAndWritable) {
  std::string printed;
  id texture;
  {
    CapturedStdout captured;
    texture = ClientProbeCreate(1, 4, 2);
  }
  CVPixelBufferRef made = ClientProbePixelBuffer(texture);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(CVPixelBufferGetWidth(made), 4u);
  EXPECT_EQ(CVPixelBufferGetHeight(made), 2u);
  EXPECT_EQ(CVPixelBufferGetPixelFormatType(made), static_cast<OSType>(kCVPixelFormatType_32BGRA));
  // This extra reference keeps the old buffer alive after the setter lets go of it, so its count
  // can still be read below.
  CFRetain(made);
  CFIndex madeReferences = CFGetRetainCount(made);

  CVPixelBufferRef replacement = nullptr;
  ASSERT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 2, 2, kCVPixelFormatType_32BGRA, nullptr, &replacement),
            kCVReturnSuccess);
  ClientProbeSetPixelBuffer(texture, replacement);
  EXPECT_EQ(ClientProbePixelBuffer(texture), replacement);
  // One reference from CVPixelBufferCreate and one from the setter. The read on the line before
  // adds none, or this would be 3.
  EXPECT_EQ(CFGetRetainCount(replacement), 2) << "the setter retains";
  EXPECT_EQ(CFGetRetainCount(made), madeReferences - 1) << "and releases the old buffer";

  // Setting null gives up the object's reference, which leaves the replacement with the one held
  // here.
  ClientProbeSetPixelBuffer(texture, nullptr);
  EXPECT_EQ(ClientProbePixelBuffer(texture), nullptr);
  EXPECT_EQ(CFGetRetainCount(replacement), 1);
  CFRelease(replacement);
  CFRelease(made);
  ClientProbeRelease(texture);
}

TEST_F(OwnInterface, InitLeavesThePixelBufferAbsent) {
  CapturedStdout captured;
  id texture = ClientProbeCreate(0, 0, 0);
  EXPECT_EQ(ClientProbePixelBuffer(texture), nullptr);
  // -1 is the address value of an object that never had a Metal texture.
  EXPECT_EQ(ClientProbeAddress(texture), -1);
  EXPECT_EQ(captured.text(), "");
  ClientProbeRelease(texture);
}

}  // namespace
