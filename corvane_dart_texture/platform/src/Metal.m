#import "PlatformObjects.h"

#include <string.h>

@implementation CorvanePlatformDevice
- (NSString *)name {
  return @"Corvane software device";
}
@end

id<MTLDevice> MTLCreateSystemDefaultDevice(void) {
  CVReturn ignored;
  CorvanePlatformCallRecord arguments = {0};
  if (CorvanePlatformBeginCall(CorvanePlatformCallCreateDevice, arguments, &ignored)) {
    return nil;
  }
  return [[CorvanePlatformDevice alloc] init];
}

@implementation CorvanePlatformTexture
- (void)dealloc {
  [surface release];
  [super dealloc];
}

- (unsigned long)width {
  return surface->width;
}

- (unsigned long)height {
  return surface->height;
}

- (MTLPixelFormat)pixelFormat {
  return pixelFormat;
}

- (IOSurfaceRef)iosurface {
  return (IOSurfaceRef)surface;
}

// Whether `region` lies inside level 0 of the texture.
- (bool)holdsRegion:(MTLRegion)region level:(unsigned long)level {
  return level == 0 && region.origin.z == 0 && region.size.depth == 1 &&
         region.origin.x <= surface->width && region.size.width <= surface->width - region.origin.x &&
         region.origin.y <= surface->height &&
         region.size.height <= surface->height - region.origin.y;
}

- (void)getBytes:(void *)bytes
     bytesPerRow:(unsigned long)bytesPerRow
      fromRegion:(MTLRegion)region
     mipmapLevel:(unsigned long)level {
  if (![self holdsRegion:region level:level]) {
    return;
  }
  size_t rowBytes = region.size.width * 4;
  for (unsigned long row = 0; row < region.size.height; row++) {
    const char *from = (const char *)surface->bytes +
                       (region.origin.y + row) * surface->bytesPerRow + region.origin.x * 4;
    memcpy((char *)bytes + row * bytesPerRow, from, rowBytes);
  }
}

- (void)replaceRegion:(MTLRegion)region
          mipmapLevel:(unsigned long)level
            withBytes:(const void *)bytes
          bytesPerRow:(unsigned long)bytesPerRow {
  if (![self holdsRegion:region level:level]) {
    return;
  }
  size_t rowBytes = region.size.width * 4;
  for (unsigned long row = 0; row < region.size.height; row++) {
    char *to = (char *)surface->bytes + (region.origin.y + row) * surface->bytesPerRow +
               region.origin.x * 4;
    memcpy(to, (const char *)bytes + row * bytesPerRow, rowBytes);
  }
}
@end
