// The texture bridge as a host sees it: loaded with dlopen, found by its runtime name, driven
// through messages only. The platform layer's test switches make each creation call fail.

#include <CorvanePlatform/Testing.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ObjcHost.h"

using corvane_test::AutoreleasePool;
using corvane_test::CapturedStdout;
using corvane_test::send;
using corvane_test::sendClass;

namespace {

// Swift's runtime name for a class: _TtC, then module and class name, each preceded by its length,
// here 20 for corvane_dart_texture and 18 for CorvaneDartTexture.
constexpr const char* kRuntimeName = "_TtC20corvane_dart_texture18CorvaneDartTexture";

// The instance variables read directly, as only the library itself would; no reference is taken.
struct Storage {
  CVPixelBufferRef pixelBuffer;
  CFDictionaryRef pixelBufferAttrs;
  CVMetalTextureCacheRef cvMetalTextureCache;
  CVMetalTextureRef cvMetalTexture;
  id metalTexture;
  id metalDevice;
  int64_t metalTextureAddress;
};

// Adds the offset the runtime reports to the object's own address and reads a T there. The name
// must be a variable of the object's class and T must match its type, since the cast checks
// neither.
template <typename T>
T ivar(id object, const char* name) {
  Ivar variable = class_getInstanceVariable(object_getClass(object), name);
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + ivar_getOffset(variable));
}

// A snapshot: later changes to the object do not show in it, and its pointers stay valid only
// while something else holds what they point to. The initialisers must keep the order of the
// fields in Storage.
Storage storageOf(id object) {
  return {ivar<CVPixelBufferRef>(object, "pixelBuffer"),
          ivar<CFDictionaryRef>(object, "pixelBufferAttrs"),
          ivar<CVMetalTextureCacheRef>(object, "cvMetalTextureCache"),
          ivar<CVMetalTextureRef>(object, "cvMetalTexture"),
          ivar<id>(object, "metalTexture"),
          ivar<id>(object, "metalDevice"),
          ivar<int64_t>(object, "metalTextureAddress")};
}

// Release observer: context is the vector to fill, and objects are appended in the order of their
// releases, so the order itself can be compared.
void recordRelease(CFTypeRef object, void* context) {
  static_cast<std::vector<CFTypeRef>*>(context)->push_back(object);
}

// Base of the suites in this file. The derived ones run SetUpTestSuite again, for which dlopen
// hands back the library already loaded. As in the other fixture, the live count before and after
// a test must agree.
class TextureBridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW makes an unresolved symbol fail here instead of at the first call. RTLD_LOCAL keeps
    // the library's symbols out of the global scope, so the tests reach the class through the
    // runtime.
    library_ = dlopen(CORVANE_TEXTURE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    class_ = objc_getClass(kRuntimeName);
  }

  void SetUp() override {
    // Checked here because a fatal failure in SetUp keeps the test body from running with a null
    // library or class.
    ASSERT_NE(library_, nullptr) << dlerror();
    ASSERT_NE(class_, Nil);
    // The exact call counts expected by the tests count from this reset.
    CorvanePlatformTestReset();
    liveBefore_ = CorvanePlatformTestLiveObjectCount();
  }

  void TearDown() override {
    CorvanePlatformTestReset();
    EXPECT_EQ(CorvanePlatformTestLiveObjectCount(), liveBefore_) << "platform objects left alive";
  }

  // A new object made with initWithWidth:height:, and what the set-up printed.
  id create(int64_t width, int64_t height, std::string* printed) {
    // Standard output is restored on return, after the text has been copied to the caller's
    // string.
    CapturedStdout captured;
    // The caller owns the returned object and must pass it to release, or TearDown finds platform
    // objects left alive.
    id object = send<id>(sendClass(class_, "alloc"), "initWithWidth:height:", width, height);
    *printed = captured.text();
    return object;
  }

  static void release(id object) { send<void>(object, "release"); }

  static void* library_;
  static Class class_;
  long liveBefore_ = 0;
};

void* TextureBridge::library_ = nullptr;
Class TextureBridge::class_ = Nil;

TEST_F(TextureBridge, RuntimeSeesTheClassUnderItsMangledName) {
  EXPECT_EQ(objc_lookUpClass(kRuntimeName), class_);
  // The plain class name is not registered, so a host has to look the class up by the mangled one.
  EXPECT_EQ(objc_lookUpClass("CorvaneDartTexture"), Nil);
  EXPECT_STREQ(class_getName(class_), kRuntimeName);
  EXPECT_EQ(class_getSuperclass(class_), objc_getClass("NSObject"));

  unsigned count = 0;
  Protocol** protocols = class_copyProtocolList(class_, &count);
  EXPECT_EQ(count, 0u);
  free(protocols);
  // Class methods are stored on the metaclass, which is what object_getClass gives for a class
  // object. The copied lists belong to the caller, hence the calls to free.
  Method* classMethods = class_copyMethodList(object_getClass(reinterpret_cast<id>(class_)), &count);
  EXPECT_EQ(count, 0u) << "the metaclass adds no class methods";
  free(classMethods);
}

TEST_F(TextureBridge, RuntimeListsTheInstanceVariablesInOrder) {
  // In the encodings ^ is a pointer, {...=} a struct whose fields are not given, @ an object and q
  // a 64-bit integer. The pixel buffer and the CoreVideo texture share an encoding because both
  // are __CVBuffer pointers.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"pixelBuffer", "^{__CVBuffer=}"},
      {"pixelBufferAttrs", "^{__CFDictionary=}"},
      {"cvMetalTextureCache", "^{__CVMetalTextureCache=}"},
      {"cvMetalTexture", "^{__CVBuffer=}"},
      {"metalTexture", "@"},
      {"metalDevice", "@"},
      {"metalTextureAddress", "q"},
  };
  unsigned count = 0;
  Ivar* ivars = class_copyIvarList(class_, &count);
  ASSERT_EQ(count, expected.size());
  for (unsigned i = 0; i < count; i++) {
    EXPECT_EQ(ivar_getName(ivars[i]), expected[i].first) << i;
    EXPECT_EQ(ivar_getTypeEncoding(ivars[i]), expected[i].second) << i;
    // The class pointer fills the first 8 bytes, so pixelBuffer sits at 8 and metalTextureAddress,
    // the seventh variable, at 8 * 7 = 56. It ends at 64, the instance size checked below.
    EXPECT_EQ(ivar_getOffset(ivars[i]), static_cast<ptrdiff_t>(8 * (i + 1))) << "64 bits each";
  }
  free(ivars);
  EXPECT_EQ(class_getInstanceSize(class_), 64u);
}

TEST_F(TextureBridge, RuntimeListsTheMethodsInOrderWithTheirEncodings) {
  // An encoding gives the return type, the size of the arguments, then each argument with its
  // offset. In v24@0:8q16 the method returns nothing and takes 24 bytes: self at 0, the selector
  // at 8 and a 64-bit integer at 16. The second integer of initWithWidth:height: follows at 24,
  // which makes 32.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"cvMetalTextureCache", "^{__CVMetalTextureCache=}16@0:8"},
      {"setCvMetalTextureCache:", "v24@0:8^{__CVMetalTextureCache=}16"},
      {"cvMetalTexture", "^{__CVBuffer=}16@0:8"},
      {"setCvMetalTexture:", "v24@0:8^{__CVBuffer=}16"},
      {"metalTexture", "@16@0:8"},
      {"setMetalTexture:", "v24@0:8@16"},
      {"metalDevice", "@16@0:8"},
      {"setMetalDevice:", "v24@0:8@16"},
      {"metalTextureAddress", "q16@0:8"},
      {"setMetalTextureAddress:", "v24@0:8q16"},
      {"init", "@16@0:8"},
      {"initWithWidth:height:", "@32@0:8q16q24"},
      {"destroyTexture", "v16@0:8"},
      {".cxx_destruct", "v16@0:8"},
  };
  unsigned count = 0;
  Method* methods = class_copyMethodList(class_, &count);
  ASSERT_EQ(count, expected.size());
  for (unsigned i = 0; i < count; i++) {
    EXPECT_EQ(sel_getName(method_getName(methods[i])), expected[i].first) << i;
    EXPECT_EQ(method_getTypeEncoding(methods[i]), expected[i].second) << i;
  }
  free(methods);
  // These two variables cannot be reached by message, which is why storageOf reads them from the
  // object's memory.
  for (const char* hidden : {"pixelBuffer", "setPixelBuffer:", "pixelBufferAttrs", "setPixelBufferAttrs:"}) {
    EXPECT_EQ(class_getInstanceMethod(class_, sel_registerName(hidden)), nullptr) << hidden;
  }
}

TEST_F(TextureBridge, InitAloneMakesNothingAndPrintsNothing) {
  AutoreleasePool pool;
  CapturedStdout captured;
  id object = send<id>(sendClass(class_, "alloc"), "init");
  EXPECT_EQ(captured.text(), "");
  ASSERT_NE(object, nil);
  EXPECT_EQ(object_getClass(object), class_);

  // The second round repeats the checks after destroyTexture, which must change nothing on an
  // object that has no texture.
  for (int round = 0; round < 2; round++) {
    EXPECT_EQ(send<int64_t>(object, "metalTextureAddress"), -1);
    EXPECT_EQ(send<id>(object, "metalTexture"), nil);
    EXPECT_EQ(send<id>(object, "metalDevice"), nil);
    EXPECT_EQ(send<CVMetalTextureCacheRef>(object, "cvMetalTextureCache"), nullptr);
    EXPECT_EQ(send<CVMetalTextureRef>(object, "cvMetalTexture"), nullptr);
    EXPECT_EQ(storageOf(object).pixelBuffer, nullptr);
    // The attribute dictionary is the one reference that plain init fills in. It is built without
    // a call into the platform's creation functions, as the counts below show.
    EXPECT_NE(storageOf(object).pixelBufferAttrs, nullptr);
    send<void>(object, "destroyTexture");
  }
  EXPECT_EQ(captured.text(), "");
  // Goes through the platform's call numbers from 0 up, so a creation call made by init or
  // destroyTexture would show as a count above 0.
  for (int call = 0; call < CorvanePlatformCallCount; call++) {
    EXPECT_EQ(CorvanePlatformTestLastCall(static_cast<CorvanePlatformCall>(call)).count, 0) << call;
  }
  release(object);
}

TEST_F(TextureBridge, SetUpPrintsTheAddressOfTheMetalTexture) {
  std::string printed;
  id object = create(64, 32, &printed);
  ASSERT_NE(object, nil);
  {
    // Getters return autoreleased references. The pool drains at the end of this block, so release
    // below drops the last reference to the object's parts.
    AutoreleasePool pool;
    id texture = send<id>(object, "metalTexture");
    ASSERT_NE(texture, nil);
    int64_t address = send<int64_t>(object, "metalTextureAddress");
    // The address is the pointer value of the Metal texture as a signed 64-bit integer, and the
    // printed line carries the same number in decimal.
    EXPECT_EQ(address, static_cast<int64_t>(reinterpret_cast<intptr_t>(texture)));
    EXPECT_EQ(printed, "Created metal texture @ " + std::to_string(address) + "\n");

    Storage storage = storageOf(object);
    EXPECT_EQ(send<id>(object, "metalDevice"), storage.metalDevice);
    EXPECT_NE(storage.metalDevice, nil);
    EXPECT_NE(storage.pixelBuffer, nullptr);
    EXPECT_EQ(send<CVMetalTextureCacheRef>(object, "cvMetalTextureCache"), storage.cvMetalTextureCache);
    EXPECT_NE(storage.cvMetalTextureCache, nullptr);
    EXPECT_EQ(send<CVMetalTextureRef>(object, "cvMetalTexture"), storage.cvMetalTexture);
    // The object's Metal texture is the very one inside its CoreVideo texture, not a second one.
    EXPECT_EQ(CVMetalTextureGetTexture(storage.cvMetalTexture), texture);
    // send casts the implementation to the types named here, so the result type must be the
    // method's real one: unsigned long for these two properties.
    EXPECT_EQ(send<unsigned long>(texture, "width"), 64u);
    EXPECT_EQ(send<unsigned long>(texture, "height"), 32u);
    EXPECT_EQ(send<MTLPixelFormat>(texture, "pixelFormat"), MTLPixelFormatBGRA8Unorm);
  }
  release(object);
}

TEST_F(TextureBridge, SetUpPassesTheDocumentedArguments) {
  std::string printed;
  // Unequal sides, so that a swapped width and height would show in the records.
  id object = create(7, 5, &printed);
  Storage storage = storageOf(object);

  CorvanePlatformCallRecord buffer = CorvanePlatformTestLastCall(CorvanePlatformCallCreatePixelBuffer);
  EXPECT_EQ(buffer.count, 1);
  EXPECT_EQ(buffer.allocator, kCFAllocatorDefault);
  EXPECT_EQ(buffer.width, 7u);
  EXPECT_EQ(buffer.height, 5u);
  // The four letters as bytes, 0x42 0x47 0x52 0x41, read as one big-endian number.
  EXPECT_EQ(buffer.pixelFormat, 1111970369u) << "BGRA";
  // The records are compared by pointer with the object's variables: its own dictionary goes into
  // the buffer, its device into the cache, and that cache and buffer into the texture.
  EXPECT_EQ(buffer.attributes, storage.pixelBufferAttrs);

  CorvanePlatformCallRecord cache = CorvanePlatformTestLastCall(CorvanePlatformCallCreateTextureCache);
  EXPECT_EQ(cache.count, 1);
  EXPECT_EQ(cache.attributes, nullptr);
  EXPECT_EQ(cache.textureAttributes, nullptr);
  EXPECT_EQ(cache.device, storage.metalDevice);

  CorvanePlatformCallRecord texture = CorvanePlatformTestLastCall(CorvanePlatformCallCreateTextureFromImage);
  EXPECT_EQ(texture.count, 1);
  EXPECT_EQ(texture.cache, storage.cvMetalTextureCache);
  EXPECT_EQ(texture.image, storage.pixelBuffer);
  EXPECT_EQ(texture.textureAttributes, nullptr);
  // The raw value of MTLPixelFormatBGRA8Unorm, the format the finished texture reports in the test
  // above.
  EXPECT_EQ(texture.pixelFormat, 80u);
  EXPECT_EQ(texture.width, 7u);
  EXPECT_EQ(texture.height, 5u);
  EXPECT_EQ(texture.planeIndex, 0u);
  release(object);
}

TEST_F(TextureBridge, AttributeDictionaryAsksForABGRAndAnIOSurface) {
  AutoreleasePool pool;
  id object = send<id>(sendClass(class_, "alloc"), "init");
  CFDictionaryRef attributes = storageOf(object).pixelBufferAttrs;
  ASSERT_NE(attributes, nullptr);
  EXPECT_EQ(CFDictionaryGetCount(attributes), 2);
  id format = (id)CFDictionaryGetValue(attributes, kCVPixelBufferPixelFormatTypeKey);
  ASSERT_NE(format, nil);
  // The letters as bytes are 0x41 0x42 0x47 0x52. This entry is separate from the format argument
  // of the creation call, which is BGRA and is what the made buffer reports.
  EXPECT_EQ(send<unsigned>(format, "unsignedIntValue"), 1094862674u) << "ABGR";
  auto surface = static_cast<CFDictionaryRef>(CFDictionaryGetValue(attributes, kCVPixelBufferIOSurfacePropertiesKey));
  ASSERT_NE(surface, nullptr);
  // An empty dictionary under this key is enough to ask for an IOSurface with default properties.
  // Without the key the buffer has no surface, and no Metal texture can be made from it.
  EXPECT_EQ(CFDictionaryGetCount(surface), 0);

  id other = send<id>(sendClass(class_, "alloc"), "init");
  // Both objects are alive at this point, so equal pointers could not come from reused memory.
  EXPECT_NE(storageOf(other).pixelBufferAttrs, attributes) << "built anew for each object";
  release(other);
  release(object);
}

TEST_F(TextureBridge, TextureSharesThePixelBufferStorage) {
  std::string printed;
  const size_t width = 3, height = 2;
  id object = create(width, height, &printed);
  Storage storage = storageOf(object);
  ASSERT_NE(storage.metalTexture, nil);

  IOSurfaceRef surface = CVPixelBufferGetIOSurface(storage.pixelBuffer);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(send<IOSurfaceRef>(storage.metalTexture, "iosurface"), surface);
  // 3 * 2 pixels of 4 bytes make 24 bytes, and a row is 12, so rows follow each other without
  // padding. The byte offsets below rely on that.
  EXPECT_EQ(IOSurfaceGetAllocSize(surface), width * height * 4);
  EXPECT_EQ(CVPixelBufferGetBytesPerRow(storage.pixelBuffer), width * 4);

  ASSERT_EQ(CVPixelBufferLockBaseAddress(storage.pixelBuffer, 0), kCVReturnSuccess);
  auto* pixels = static_cast<unsigned char*>(CVPixelBufferGetBaseAddress(storage.pixelBuffer));
  for (size_t i = 0; i < width * height * 4; i++) {
    // The values run from 1 to 23 * 7 + 1 = 162 without wrapping, so no two bytes are equal and a
    // shifted or reordered read would show.
    pixels[i] = static_cast<unsigned char>(i * 7 + 1);
  }
  CVPixelBufferUnlockBaseAddress(storage.pixelBuffer, 0);
  std::vector<unsigned char> read(width * height * 4);
  // send takes the argument types from what it is given, so the casts are needed to pass each
  // value in the width the method expects.
  send<void>(storage.metalTexture, "getBytes:bytesPerRow:fromRegion:mipmapLevel:",
             static_cast<void*>(read.data()), static_cast<unsigned long>(width * 4),
             MTLRegionMake2D(0, 0, width, height), 0ul);
  EXPECT_EQ(read, std::vector<unsigned char>(pixels, pixels + read.size()));

  const unsigned char pixel[4] = {9, 8, 7, 6};
  send<void>(storage.metalTexture, "replaceRegion:mipmapLevel:withBytes:bytesPerRow:",
             MTLRegionMake2D(2, 1, 1, 1), 0ul, static_cast<const void*>(pixel), 4ul);
  // The region starts at column 2 of row 1, which is byte 1 * 12 + 2 * 4 = 20, and its single
  // pixel ends before byte 24. The write through the texture must appear there in the buffer's
  // memory.
  EXPECT_EQ(std::vector<unsigned char>(pixels + 20, pixels + 24), std::vector<unsigned char>(pixel, pixel + 4));
  release(object);
}

TEST_F(TextureBridge, DestroyTextureDropsOnlyTheMetalTexture) {
  std::string printed;
  id object = create(16, 16, &printed);
  Storage before = storageOf(object);
  ASSERT_NE(before.metalTexture, nil);
  // Taken while the object and its CoreVideo texture both hold the Metal texture, as the base for
  // the comparison in the loop.
  CFIndex texturesReferences = CFGetRetainCount(before.metalTexture);

  // The second round shows that a repeated call is harmless: the count stays one below the start
  // and does not fall again.
  for (int round = 1; round <= 2; round++) {
    CapturedStdout captured;
    send<void>(object, "destroyTexture");
    EXPECT_EQ(captured.text(), "") << round;
    AutoreleasePool pool;
    EXPECT_EQ(send<id>(object, "metalTexture"), nil) << round;
    // The address outlives the texture, so a value other than -1 does not tell that the object
    // still holds one.
    EXPECT_EQ(send<int64_t>(object, "metalTextureAddress"), before.metalTextureAddress) << round;
    Storage after = storageOf(object);
    EXPECT_EQ(after.cvMetalTexture, before.cvMetalTexture);
    EXPECT_EQ(after.pixelBuffer, before.pixelBuffer);
    EXPECT_EQ(after.cvMetalTextureCache, before.cvMetalTextureCache);
    EXPECT_EQ(after.metalDevice, before.metalDevice);
    // The CoreVideo texture still holds the Metal texture; only our reference went.
    EXPECT_EQ(CVMetalTextureGetTexture(after.cvMetalTexture), before.metalTexture);
    EXPECT_EQ(CFGetRetainCount(before.metalTexture), texturesReferences - 1) << round;
  }
  release(object);
}

// One failing platform call and what must be left afterwards. The flags tell which variables are
// set, line is the one line printed, and cacheCalls is how often creation of the texture cache was
// tried. A call paired with kCVReturnSuccess reports success but yields nothing.
struct FailureCase {
  const char* name;
  CorvanePlatformCall call;
  CVReturn status;
  const char* line;
  bool device, pixelBuffer, cache, cvTexture;
  int cacheCalls;
};

// GoogleTest finds this overload by argument type and prints the name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SetUpFailure : public TextureBridge, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SetUpFailure, PrintsOneLineAndKeepsWhatWasMade) {
  const FailureCase& c = GetParam();
  // Must come before create, since the initialiser makes the platform calls itself.
  CorvanePlatformTestFailCall(c.call, c.status);
  std::string printed;
  id object = create(8, 8, &printed);
  ASSERT_NE(object, nil) << "the initialiser still returns the object";
  EXPECT_EQ(object_getClass(object), class_);
  EXPECT_EQ(printed, std::string(c.line) + "\n");
  {
    AutoreleasePool pool;
    // No failure leaves an address behind, not even the last one, where the CoreVideo texture
    // exists but gives no Metal texture.
    EXPECT_EQ(send<int64_t>(object, "metalTextureAddress"), -1);
    EXPECT_EQ(send<id>(object, "metalTexture"), nil);
    EXPECT_EQ(send<id>(object, "metalDevice") != nil, c.device);
    EXPECT_EQ(send<CVMetalTextureCacheRef>(object, "cvMetalTextureCache") != nullptr, c.cache);
    EXPECT_EQ(send<CVMetalTextureRef>(object, "cvMetalTexture") != nullptr, c.cvTexture);
    EXPECT_EQ(storageOf(object).pixelBuffer != nullptr, c.pixelBuffer);
  }
  // Tells a set-up that stopped before the cache from one that tried to make it and failed. Both
  // leave the variable null.
  EXPECT_EQ(CorvanePlatformTestLastCall(CorvanePlatformCallCreateTextureCache).count, c.cacheCalls);
  release(object);
}

// The rows show the order of the set-up: device, pixel buffer, cache, then texture. An error
// status for the buffer ends it at once, with 0 cache calls. A null buffer reported as success
// does not: the cache is still made, and the texture step prints the error. A missing device is
// likewise noticed only at the cache, after the buffer exists.
INSTANTIATE_TEST_SUITE_P(
    EachCreationCall, SetUpFailure,
    ::testing::Values(
        FailureCase{"PixelBuffer", CorvanePlatformCallCreatePixelBuffer, kCVReturnAllocationFailed,
                    "Error allocating pixel buffer", true, false, false, false, 0},
        FailureCase{"TextureCache", CorvanePlatformCallCreateTextureCache, kCVReturnError,
                    "Error creating Metal texture cache", true, true, false, false, 1},
        FailureCase{"TextureFromImage", CorvanePlatformCallCreateTextureFromImage, kCVReturnInvalidSize,
                    "Error creating texture from image", true, true, true, false, 1},
        // No device: the cache cannot be made.
        FailureCase{"NoDevice", CorvanePlatformCallCreateDevice, 0,
                    "Error creating Metal texture cache", false, true, false, false, 1},
        // Calls that report success but give nothing stop the next step.
        FailureCase{"EmptyPixelBuffer", CorvanePlatformCallCreatePixelBuffer, kCVReturnSuccess,
                    "Error creating texture from image", true, false, true, false, 1},
        FailureCase{"EmptyTextureCache", CorvanePlatformCallCreateTextureCache, kCVReturnSuccess,
                    "Error creating texture from image", true, true, false, false, 1},
        FailureCase{"EmptyTextureFromImage", CorvanePlatformCallCreateTextureFromImage, kCVReturnSuccess,
                    "Error creating texture from image", true, true, true, false, 1},
        FailureCase{"NoMetalTexture", CorvanePlatformCallGetTexture, 0,
                    "Error creating texture from image", true, true, true, true, 1}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A null line means that the set-up must succeed. Otherwise it is the error line expected for this
// size.
struct SizeCase {
  int64_t width, height;
  const char* line;
};

// This suite has no name generator, so its tests are numbered and this text tells which size
// failed.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }

class SetUpSize : public TextureBridge, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SetUpSize, SizesReachCoreVideoUnchanged) {
  const SizeCase& c = GetParam();
  std::string printed;
  id object = create(c.width, c.height, &printed);
  ASSERT_NE(object, nil);
  CorvanePlatformCallRecord buffer = CorvanePlatformTestLastCall(CorvanePlatformCallCreatePixelBuffer);
  // The signed size turns into size_t unchecked: -1 arrives as 18446744073709551615 and -16384 as
  // 2^64 - 16384. Such sizes are refused by CoreVideo for being too large, not by the bridge for
  // being negative.
  EXPECT_EQ(buffer.width, static_cast<size_t>(c.width));
  EXPECT_EQ(buffer.height, static_cast<size_t>(c.height));
  if (c.line != nullptr) {
    EXPECT_EQ(printed, std::string(c.line) + "\n");
    AutoreleasePool pool;
    EXPECT_EQ(send<int64_t>(object, "metalTextureAddress"), -1);
  } else {
    CorvanePlatformCallRecord texture = CorvanePlatformTestLastCall(CorvanePlatformCallCreateTextureFromImage);
    EXPECT_EQ(texture.width, static_cast<size_t>(c.width));
    EXPECT_EQ(texture.height, static_cast<size_t>(c.height));
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix. The address after it differs from run to run.
    EXPECT_EQ(printed.rfind("Created metal texture @ ", 0), 0u) << printed;
  }
  release(object);
}

// Zero on either side, negative sizes and a side of 16385 end in the same line, because the pixel
// buffer is the first thing that depends on the size. 1 x 1 is the smallest size that works.
INSTANTIATE_TEST_SUITE_P(
    ZeroAndBelow, SetUpSize,
    ::testing::Values(SizeCase{0, 4, "Error allocating pixel buffer"},
                      SizeCase{4, 0, "Error allocating pixel buffer"},
                      SizeCase{0, 0, "Error allocating pixel buffer"},
                      SizeCase{-1, 4, "Error allocating pixel buffer"},
                      SizeCase{4, -16384, "Error allocating pixel buffer"},
                      SizeCase{INT64_MIN, INT64_MIN, "Error allocating pixel buffer"},
                      SizeCase{16385, 1, "Error allocating pixel buffer"},
                      SizeCase{1, 1, nullptr}));

struct ReleaseCase {
  const char* name;
  bool failCache;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class LastReference : public TextureBridge, public ::testing::WithParamInterface<ReleaseCase> {};

// Compares the releases made when the last reference goes with the variables in the order in which
// they are declared. Null variables are left out of the expected list, so the same check serves a
// partly finished set-up.
TEST_P(LastReference, ReleasesTheVariablesInDeclarationOrder) {
  if (GetParam().failCache) {
    CorvanePlatformTestFailCall(CorvanePlatformCallCreateTextureCache, kCVReturnError);
  }
  std::string printed;
  id object = create(4, 4, &printed);
  Storage storage = storageOf(object);
  std::vector<CFTypeRef> expected;
  for (CFTypeRef held : {(CFTypeRef)storage.pixelBuffer, (CFTypeRef)storage.pixelBufferAttrs,
                         (CFTypeRef)storage.cvMetalTextureCache, (CFTypeRef)storage.cvMetalTexture,
                         (CFTypeRef)storage.metalTexture, (CFTypeRef)storage.metalDevice}) {
    if (held != nullptr) {
      // Held here too, so no release made by the object sets off another.
      CFRetain(held);
      expected.push_back(held);
    }
  }
  // Six of the seven variables are references; the address is a plain number. With the cache
  // failed, the cache and both textures are null, which leaves the buffer, the dictionary and the
  // device.
  ASSERT_EQ(expected.size(), GetParam().failCache ? 3u : 6u);

  std::vector<CFTypeRef> released;
  // Observes just the one release below. It is switched off before the loop at the end, whose own
  // releases would otherwise be added to the list.
  CorvanePlatformTestObserveReleases(recordRelease, &released);
  release(object);
  CorvanePlatformTestObserveReleases(nullptr, nullptr);
  EXPECT_EQ(released, expected);
  for (CFTypeRef held : expected) {
    CFRelease(held);
  }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, LastReference,
                         ::testing::Values(ReleaseCase{"Complete", false}, ReleaseCase{"CacheFailed", true}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

// There is no pool here, so the count can return to its start only if creation and release leave
// nothing autoreleased behind.
TEST_F(TextureBridge, AddressKeepsNothingAliveOnceTheObjectIsGone) {
  long before = CorvanePlatformTestLiveObjectCount();
  std::string printed;
  id object = create(4, 4, &printed);
  EXPECT_GT(CorvanePlatformTestLiveObjectCount(), before);
  release(object);
  EXPECT_EQ(CorvanePlatformTestLiveObjectCount(), before);
}

TEST_F(TextureBridge, SettersRetainTheNewValueAndReleaseTheOld) {
  std::string printed;
  id object = create(4, 4, &printed);
  Storage storage = storageOf(object);
  CVMetalTextureCacheRef oldCache = storage.cvMetalTextureCache;
  // Keeps the old cache alive once the setter has released it. The count is read after this
  // retain, so the drop by one further down is the setter's release.
  CFRetain(oldCache);
  CFIndex oldReferences = CFGetRetainCount(oldCache);

  CVMetalTextureCacheRef newCache = nullptr;
  id device = MTLCreateSystemDefaultDevice();
  ASSERT_EQ(CVMetalTextureCacheCreate(kCFAllocatorDefault, nullptr, device, nullptr, &newCache), kCVReturnSuccess);
  send<void>(object, "setCvMetalTextureCache:", newCache);
  // One reference from the create call and one from the setter.
  EXPECT_EQ(CFGetRetainCount(newCache), 2);
  EXPECT_EQ(CFGetRetainCount(oldCache), oldReferences - 1);
  {
    AutoreleasePool pool;
    EXPECT_EQ(send<CVMetalTextureCacheRef>(object, "cvMetalTextureCache"), newCache);
    EXPECT_EQ(CFGetRetainCount(newCache), 3) << "the getter's autoreleased reference";
  }
  EXPECT_EQ(CFGetRetainCount(newCache), 2) << "the caller does not own what a getter returns";

  send<void>(object, "setMetalDevice:", device);
  EXPECT_EQ(storageOf(object).metalDevice, device);
  // The casts fix the types that send deduces. A bare 42 would be passed as an int, and nil has to
  // arrive as an object pointer.
  send<void>(object, "setMetalTextureAddress:", static_cast<int64_t>(42));
  send<void>(object, "setMetalTexture:", static_cast<id>(nil));
  {
    AutoreleasePool pool;
    EXPECT_EQ(send<int64_t>(object, "metalTextureAddress"), 42) << "never recomputed from the texture";
  }
  release(object);
  // Releasing the object gave up the setter's reference, so the one from the create call is left
  // for the test to release.
  EXPECT_EQ(CFGetRetainCount(newCache), 1);
  CFRelease(newCache);
  CFRelease(oldCache);
  send<void>(device, "release");
}

}  // namespace
