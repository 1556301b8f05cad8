#ifndef CORVANE_PLATFORM_OBJECTS_H
#define CORVANE_PLATFORM_OBJECTS_H

// The classes behind the platform's opaque references, shared between its source files.

#import <Foundation/Foundation.h>

#include <CorvanePlatform/Testing.h>
#include <CoreVideo/CoreVideo.h>
#include <stdbool.h>

// Counts itself while alive and reports each release to the test observer.
@interface CorvanePlatformObject : NSObject
@end

@interface CorvanePlatformDictionary : CorvanePlatformObject {
@public
  NSDictionary *entries;
}
@end

// Zeroed pixel memory of height rows of bytesPerRow bytes.
@interface CorvanePlatformSurface : CorvanePlatformObject {
@public
  void *bytes;
  size_t width, height, bytesPerRow, allocSize;
}
// Nil when the memory cannot be had.
+ (id)newWithWidth:(size_t)width height:(size_t)height bytesPerPixel:(size_t)bytesPerPixel;
@end

@interface CorvanePlatformDevice : CorvanePlatformObject <MTLDevice>
@end

@interface CorvanePlatformTexture : CorvanePlatformObject <MTLTexture> {
@public
  CorvanePlatformSurface *surface;
  MTLPixelFormat pixelFormat;
}
@end

@interface CorvanePlatformPixelBuffer : CorvanePlatformObject {
@public
  CorvanePlatformSurface *storage;
  bool ioSurfaceBacked;
  OSType pixelFormat;
}
@end

@interface CorvanePlatformTextureCache : CorvanePlatformObject {
@public
  id<MTLDevice> device;
}
@end

@interface CorvanePlatformCVTexture : CorvanePlatformObject {
@public
  CorvanePlatformPixelBuffer *image;
  CorvanePlatformTexture *texture;
}
@end

// Test switches, read by the creation calls: records the call and tells whether it must fail,
// and with which status.
bool CorvanePlatformBeginCall(CorvanePlatformCall call, CorvanePlatformCallRecord arguments,
                              CVReturn *failure);
void CorvanePlatformObserveRelease(id object);

// The object behind a reference when it is of `cls`, else nil.
static inline id CorvanePlatformCast(const void *reference, Class cls) {
  id object = (id)reference;
  return object != nil && [object isKindOfClass:cls] ? object : nil;
}

#endif
