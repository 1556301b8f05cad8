#ifndef CORVANE_PLATFORM_METAL_H
#define CORVANE_PLATFORM_METAL_H

// A software Metal device: textures are plain memory, shared with the surface they were made over.

#include <IOSurface/IOSurface.h>
#include <objc/objc.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned long MTLPixelFormat;
enum {
  MTLPixelFormatInvalid = 0,
  MTLPixelFormatBGRA8Unorm = 80,
};

typedef struct MTLOrigin {
  unsigned long x, y, z;
} MTLOrigin;
typedef struct MTLSize {
  unsigned long width, height, depth;
} MTLSize;
typedef struct MTLRegion {
  MTLOrigin origin;
  MTLSize size;
} MTLRegion;

static inline MTLRegion MTLRegionMake2D(unsigned long x, unsigned long y, unsigned long width,
                                        unsigned long height) {
  MTLRegion region = {{x, y, 0}, {width, height, 1}};
  return region;
}

#ifdef __OBJC__
#import <Foundation/NSObject.h>
@class NSString;

@protocol MTLDevice <NSObject>
- (NSString *)name;
@end

@protocol MTLTexture <NSObject>
- (unsigned long)width;
- (unsigned long)height;
- (MTLPixelFormat)pixelFormat;
// The surface whose memory the texture uses; owned by the texture.
- (IOSurfaceRef)iosurface;
// Regions outside the texture and levels other than 0 are ignored.
- (void)getBytes:(void *)bytes
     bytesPerRow:(unsigned long)bytesPerRow
      fromRegion:(MTLRegion)region
     mipmapLevel:(unsigned long)level;
- (void)replaceRegion:(MTLRegion)region
          mipmapLevel:(unsigned long)level
            withBytes:(const void *)bytes
          bytesPerRow:(unsigned long)bytesPerRow;
@end

// The caller owns the device it gets; nil when the system has none.
id<MTLDevice> MTLCreateSystemDefaultDevice(void);
#else
id MTLCreateSystemDefaultDevice(void);
#endif

#ifdef __cplusplus
}
#endif

#endif
