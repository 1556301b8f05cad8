#import "PlatformObjects.h"

const CFStringRef kCVPixelBufferPixelFormatTypeKey = (CFStringRef) @"PixelFormatType";
const CFStringRef kCVPixelBufferIOSurfacePropertiesKey = (CFStringRef) @"IOSurfaceProperties";

// IOSurface's own limit on either side.
static const size_t maximumSide = 16384;

@implementation CorvanePlatformPixelBuffer
- (void)dealloc {
  [storage release];
  [super dealloc];
}
@end

@implementation CorvanePlatformTextureCache
- (void)dealloc {
  [device release];
  [super dealloc];
}
@end

@implementation CorvanePlatformCVTexture
- (void)dealloc {
  [texture release];
  [image release];
  [super dealloc];
}
@end

static CorvanePlatformPixelBuffer *pixelBufferOf(CVPixelBufferRef reference) {
  return CorvanePlatformCast(reference, [CorvanePlatformPixelBuffer class]);
}

CVReturn CVPixelBufferCreate(CFAllocatorRef allocator, size_t width, size_t height,
                             OSType pixelFormat, CFDictionaryRef attributes,
                             CVPixelBufferRef *out) {
  CVReturn failure;
  CorvanePlatformCallRecord arguments = {.allocator = allocator,
                                         .width = width,
                                         .height = height,
                                         .pixelFormat = pixelFormat,
                                         .attributes = attributes};
  if (CorvanePlatformBeginCall(CorvanePlatformCallCreatePixelBuffer, arguments, &failure)) {
    return failure;
  }
  if (out == NULL) {
    return kCVReturnInvalidArgument;
  }
  if (pixelFormat != kCVPixelFormatType_32BGRA && pixelFormat != kCVPixelFormatType_32ABGR) {
    return kCVReturnInvalidPixelFormat;
  }
  if (width == 0 || height == 0 || width > maximumSide || height > maximumSide) {
    return kCVReturnInvalidSize;
  }
  CorvanePlatformSurface *storage = [CorvanePlatformSurface newWithWidth:width
                                                                  height:height
                                                           bytesPerPixel:4];
  if (storage == nil) {
    return kCVReturnAllocationFailed;
  }
  CorvanePlatformPixelBuffer *buffer = [[CorvanePlatformPixelBuffer alloc] init];
  buffer->storage = storage;
  buffer->pixelFormat = pixelFormat;
  buffer->ioSurfaceBacked =
      CFDictionaryGetValue(attributes, kCVPixelBufferIOSurfacePropertiesKey) != NULL;
  *out = (CVPixelBufferRef)buffer;
  return kCVReturnSuccess;
}

CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer) {
  return (CVPixelBufferRef)CFRetain(buffer);
}

void CVPixelBufferRelease(CVPixelBufferRef buffer) {
  CFRelease(buffer);
}

size_t CVPixelBufferGetWidth(CVPixelBufferRef reference) {
  CorvanePlatformPixelBuffer *buffer = pixelBufferOf(reference);
  return buffer != nil ? buffer->storage->width : 0;
}

size_t CVPixelBufferGetHeight(CVPixelBufferRef reference) {
  CorvanePlatformPixelBuffer *buffer = pixelBufferOf(reference);
  return buffer != nil ? buffer->storage->height : 0;
}

size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef reference) {
  CorvanePlatformPixelBuffer *buffer = pixelBufferOf(reference);
  return buffer != nil ? buffer->storage->bytesPerRow : 0;
}

OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef reference) {
  CorvanePlatformPixelBuffer *buffer = pixelBufferOf(reference);
  return buffer != nil ? buffer->pixelFormat : 0;
}

CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef reference, uint64_t lockFlags) {
  return pixelBufferOf(reference) != nil ? kCVReturnSuccess : kCVReturnInvalidArgument;
}

CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef reference, uint64_t lockFlags) {
  return pixelBufferOf(reference) != nil ? kCVReturnSuccess : kCVReturnInvalidArgument;
}

void *CVPixelBufferGetBaseAddress(CVPixelBufferRef reference) {
  CorvanePlatformPixelBuffer *buffer = pixelBufferOf(reference);
  return buffer != nil ? buffer->storage->bytes : NULL;
}

IOSurfaceRef CVPixelBufferGetIOSurface(CVPixelBufferRef reference) {
  CorvanePlatformPixelBuffer *buffer = pixelBufferOf(reference);
  return buffer != nil && buffer->ioSurfaceBacked ? (IOSurfaceRef)buffer->storage : NULL;
}

CVReturn CVMetalTextureCacheCreate(CFAllocatorRef allocator, CFDictionaryRef cacheAttributes,
                                   id<MTLDevice> device, CFDictionaryRef textureAttributes,
                                   CVMetalTextureCacheRef *out) {
  CVReturn failure;
  CorvanePlatformCallRecord arguments = {.allocator = allocator,
                                         .attributes = cacheAttributes,
                                         .textureAttributes = textureAttributes,
                                         .device = (CFTypeRef)device};
  if (CorvanePlatformBeginCall(CorvanePlatformCallCreateTextureCache, arguments, &failure)) {
    return failure;
  }
  if (out == NULL || device == nil) {
    return kCVReturnInvalidArgument;
  }
  CorvanePlatformTextureCache *cache = [[CorvanePlatformTextureCache alloc] init];
  cache->device = [device retain];
  *out = (CVMetalTextureCacheRef)cache;
  return kCVReturnSuccess;
}

CVReturn CVMetalTextureCacheCreateTextureFromImage(CFAllocatorRef allocator,
                                                   CVMetalTextureCacheRef cacheReference,
                                                   CVImageBufferRef imageReference,
                                                   CFDictionaryRef textureAttributes,
                                                   MTLPixelFormat pixelFormat, size_t width,
                                                   size_t height, size_t planeIndex,
                                                   CVMetalTextureRef *out) {
  CVReturn failure;
  CorvanePlatformCallRecord arguments = {.allocator = allocator,
                                         .width = width,
                                         .height = height,
                                         .pixelFormat = pixelFormat,
                                         .planeIndex = planeIndex,
                                         .textureAttributes = textureAttributes,
                                         .cache = (CFTypeRef)cacheReference,
                                         .image = (CFTypeRef)imageReference};
  if (CorvanePlatformBeginCall(CorvanePlatformCallCreateTextureFromImage, arguments, &failure)) {
    return failure;
  }
  CorvanePlatformTextureCache *cache =
      CorvanePlatformCast(cacheReference, [CorvanePlatformTextureCache class]);
  CorvanePlatformPixelBuffer *image = pixelBufferOf(imageReference);
  if (out == NULL || cache == nil || image == nil || planeIndex != 0) {
    return kCVReturnInvalidArgument;
  }
  if (pixelFormat != MTLPixelFormatBGRA8Unorm) {
    return kCVReturnInvalidPixelFormat;
  }
  if (!image->ioSurfaceBacked) {
    return kCVReturnPixelBufferNotMetalCompatible;
  }
  if (width != image->storage->width || height != image->storage->height) {
    return kCVReturnInvalidSize;
  }
  CorvanePlatformTexture *texture = [[CorvanePlatformTexture alloc] init];
  texture->surface = [image->storage retain];
  texture->pixelFormat = pixelFormat;
  CorvanePlatformCVTexture *cvTexture = [[CorvanePlatformCVTexture alloc] init];
  cvTexture->image = [image retain];
  cvTexture->texture = texture;
  *out = (CVMetalTextureRef)cvTexture;
  return kCVReturnSuccess;
}

id<MTLTexture> CVMetalTextureGetTexture(CVMetalTextureRef reference) {
  CVReturn ignored;
  CorvanePlatformCallRecord arguments = {.image = (CFTypeRef)reference};
  if (CorvanePlatformBeginCall(CorvanePlatformCallGetTexture, arguments, &ignored)) {
    return nil;
  }
  CorvanePlatformCVTexture *texture =
      CorvanePlatformCast(reference, [CorvanePlatformCVTexture class]);
  return texture != nil ? texture->texture : nil;
}
