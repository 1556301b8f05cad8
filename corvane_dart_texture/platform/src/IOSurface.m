#import "PlatformObjects.h"

#include <stdlib.h>

@implementation CorvanePlatformSurface
+ (id)newWithWidth:(size_t)width height:(size_t)height bytesPerPixel:(size_t)bytesPerPixel {
  if (width != 0 && bytesPerPixel > SIZE_MAX / width) {
    return nil;
  }
  size_t bytesPerRow = width * bytesPerPixel;
  if (height != 0 && bytesPerRow > SIZE_MAX / height) {
    return nil;
  }
  void *bytes = calloc(height, bytesPerRow);
  if (bytes == NULL) {
    return nil;
  }
  CorvanePlatformSurface *surface = [[CorvanePlatformSurface alloc] init];
  surface->bytes = bytes;
  surface->width = width;
  surface->height = height;
  surface->bytesPerRow = bytesPerRow;
  surface->allocSize = bytesPerRow * height;
  return surface;
}

- (void)dealloc {
  free(bytes);
  [super dealloc];
}
@end

static CorvanePlatformSurface *surfaceOf(IOSurfaceRef reference) {
  return CorvanePlatformCast(reference, [CorvanePlatformSurface class]);
}

void *IOSurfaceGetBaseAddress(IOSurfaceRef reference) {
  CorvanePlatformSurface *surface = surfaceOf(reference);
  return surface != nil ? surface->bytes : NULL;
}

size_t IOSurfaceGetAllocSize(IOSurfaceRef reference) {
  CorvanePlatformSurface *surface = surfaceOf(reference);
  return surface != nil ? surface->allocSize : 0;
}

size_t IOSurfaceGetWidth(IOSurfaceRef reference) {
  CorvanePlatformSurface *surface = surfaceOf(reference);
  return surface != nil ? surface->width : 0;
}

size_t IOSurfaceGetHeight(IOSurfaceRef reference) {
  CorvanePlatformSurface *surface = surfaceOf(reference);
  return surface != nil ? surface->height : 0;
}

size_t IOSurfaceGetBytesPerRow(IOSurfaceRef reference) {
  CorvanePlatformSurface *surface = surfaceOf(reference);
  return surface != nil ? surface->bytesPerRow : 0;
}
