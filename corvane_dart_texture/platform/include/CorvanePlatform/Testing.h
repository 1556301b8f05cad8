#ifndef CORVANE_PLATFORM_TESTING_H
#define CORVANE_PLATFORM_TESTING_H

// Test-only controls of the platform layer: make creation calls fail, see what they were given,
// and watch releases. Nothing here is used by the texture bridge itself.

#include <CoreVideo/CoreVideo.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum CorvanePlatformCall {
  CorvanePlatformCallCreateDevice,
  CorvanePlatformCallCreatePixelBuffer,
  CorvanePlatformCallCreateTextureCache,
  CorvanePlatformCallCreateTextureFromImage,
  CorvanePlatformCallGetTexture,
  CorvanePlatformCallCount
} CorvanePlatformCall;

// Until the next reset, every `call` makes nothing and reports `status` (0 reports success with
// the out-parameter untouched). MTLCreateSystemDefaultDevice and CVMetalTextureGetTexture, which
// report no status, give nil whatever `status` is.
void CorvanePlatformTestFailCall(CorvanePlatformCall call, CVReturn status);

// The arguments of the latest `call`; fields the call does not take stay zero.
typedef struct CorvanePlatformCallRecord {
  int count; // calls since the last reset
  CFAllocatorRef allocator;
  size_t width;
  size_t height;
  uint64_t pixelFormat; // OSType for pixel buffers, MTLPixelFormat for textures
  size_t planeIndex;
  CFDictionaryRef attributes;        // pixel-buffer attributes, or the cache's attributes
  CFDictionaryRef textureAttributes; // the cache's or the texture's texture attributes
  CFTypeRef device;
  CFTypeRef cache;
  CFTypeRef image;
} CorvanePlatformCallRecord;
CorvanePlatformCallRecord CorvanePlatformTestLastCall(CorvanePlatformCall call);

// Platform objects alive now (devices, textures, buffers, caches, surfaces, dictionaries).
long CorvanePlatformTestLiveObjectCount(void);

// Called on every release of a platform object, before the release takes effect.
typedef void (*CorvanePlatformReleaseObserver)(CFTypeRef object, void *context);
void CorvanePlatformTestObserveReleases(CorvanePlatformReleaseObserver observer, void *context);

// Clears failures, records and the observer.
void CorvanePlatformTestReset(void);

#ifdef __cplusplus
}
#endif

#endif
