// The stand-in frameworks' own rules, which the bridge's outcomes rest on: only an
// IOSurface-backed buffer of the texture's size gives a Metal texture.

#include <CorvanePlatform/Testing.h>
#include <gtest/gtest.h>

#include <ostream>

namespace {

// One request for a texture from a 4 x 4 buffer. The first row of the table succeeds, and each
// later row changes a single field of it, so the expected status belongs to that one difference.
struct TextureCase {
  const char* name;
  bool surface;          // buffer asked for with IOSurface properties
  size_t width, height;  // of the texture; the buffer is 4 x 4
  MTLPixelFormat format;
  size_t plane;
  CVReturn expected;
};

void PrintTo(const TextureCase& c, std::ostream* os) { *os << c.name; }

class PlatformTexture : public ::testing::TestWithParam<TextureCase> {
 protected:
  void SetUp() override { CorvanePlatformTestReset(); }
};

// Builds the buffer, the cache and the texture by hand, without the bridge, then releases them and
// compares the live count with the one taken at the start.
TEST_P(PlatformTexture, FromImageFollowsTheBuffer) {
  const TextureCase& c = GetParam();
  long before = CorvanePlatformTestLiveObjectCount();
  {
    CFDictionaryRef surfaceProperties = CFDictionaryCreate(kCFAllocatorDefault, nullptr, nullptr, 0,
                                                           &kCFTypeDictionaryKeyCallBacks,
                                                           &kCFTypeDictionaryValueCallBacks);
    const void* keys[] = {kCVPixelBufferIOSurfacePropertiesKey};
    const void* values[] = {surfaceProperties};
    // With a count of 0 the two arrays are not read and the dictionary is empty, so the buffer
    // comes without an IOSurface.
    CFDictionaryRef attributes = CFDictionaryCreate(kCFAllocatorDefault, keys, values, c.surface ? 1 : 0,
                                                    &kCFTypeDictionaryKeyCallBacks,
                                                    &kCFTypeDictionaryValueCallBacks);
    CVPixelBufferRef buffer = nullptr;
    ASSERT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 4, 4, kCVPixelFormatType_32BGRA, attributes, &buffer),
              kCVReturnSuccess);
    EXPECT_EQ(CVPixelBufferGetIOSurface(buffer) != nullptr, c.surface);

    id device = MTLCreateSystemDefaultDevice();
    CVMetalTextureCacheRef cache = nullptr;
    ASSERT_EQ(CVMetalTextureCacheCreate(kCFAllocatorDefault, nullptr, device, nullptr, &cache), kCVReturnSuccess);
    CVMetalTextureRef texture = nullptr;
    EXPECT_EQ(CVMetalTextureCacheCreateTextureFromImage(kCFAllocatorDefault, cache, buffer, nullptr, c.format,
                                                        c.width, c.height, c.plane, &texture),
              c.expected);
    // A failed call must leave the null set above, so status and pointer have to agree.
    EXPECT_EQ(texture != nullptr, c.expected == kCVReturnSuccess);
    if (texture != nullptr) {
      EXPECT_NE(CVMetalTextureGetTexture(texture), nil);
      CFRelease(texture);
    }
    // Each object here came from a create call and is owned by the test, so every one needs its
    // own release before the count is compared.
    CFRelease(cache);
    CFRelease(device);
    CFRelease(buffer);
    CFRelease(attributes);
    CFRelease(surfaceProperties);
  }
  EXPECT_EQ(CorvanePlatformTestLiveObjectCount(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformTexture,
    ::testing::Values(
        TextureCase{"Shared", true, 4, 4, MTLPixelFormatBGRA8Unorm, 0, kCVReturnSuccess},
        TextureCase{"NoSurface", false, 4, 4, MTLPixelFormatBGRA8Unorm, 0, kCVReturnPixelBufferNotMetalCompatible},
        TextureCase{"OtherSize", true, 4, 2, MTLPixelFormatBGRA8Unorm, 0, kCVReturnInvalidSize},
        TextureCase{"OtherFormat", true, 4, 4, MTLPixelFormatInvalid, 0, kCVReturnInvalidPixelFormat},
        TextureCase{"SecondPlane", true, 4, 4, MTLPixelFormatBGRA8Unorm, 1, kCVReturnInvalidArgument}),
    [](const ::testing::TestParamInfo<TextureCase>& info) { return std::string(info.param.name); });

// The rule behind the bridge's case without a device: its set-up gets this error from the cache
// step and prints the line about the texture cache.
TEST(Platform, CacheNeedsADevice) {
  CVMetalTextureCacheRef cache = nullptr;
  EXPECT_EQ(CVMetalTextureCacheCreate(kCFAllocatorDefault, nullptr, nil, nullptr, &cache), kCVReturnInvalidArgument);
  EXPECT_EQ(cache, nullptr);
}

TEST(Platform, PixelBufferRejectsUnknownFormatsAndSizes) {
  CVPixelBufferRef buffer = nullptr;
  EXPECT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 4, 4, 0x52474241, nullptr, &buffer), kCVReturnInvalidPixelFormat);
  // A side is limited by itself: 16385 x 1 has few pixels and is still refused.
  EXPECT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 16385, 1, kCVPixelFormatType_32BGRA, nullptr, &buffer),
            kCVReturnInvalidSize);
  // SIZE_MAX is what a size of -1 becomes. The product of the two sides wraps around to 1 in
  // size_t, so a check of the product alone would let this pass.
  EXPECT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, SIZE_MAX, SIZE_MAX, kCVPixelFormatType_32BGRA, nullptr, &buffer),
            kCVReturnInvalidSize);
  // One variable went through all three failed calls, so a write by any of them would show here.
  EXPECT_EQ(buffer, nullptr) << "a failed call leaves the out-parameter alone";
}

}  // namespace
