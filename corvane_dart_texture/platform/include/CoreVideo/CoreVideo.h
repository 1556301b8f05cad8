#ifndef CORVANE_PLATFORM_COREVIDEO_H
#define CORVANE_PLATFORM_COREVIDEO_H

// Pixel buffers and the Metal texture cache. A pixel buffer asked for with IOSurface properties
// keeps its pixels in a surface, and textures the cache makes from it share that surface.

#include <CoreFoundation/CoreFoundation.h>
#include <IOSurface/IOSurface.h>
#include <Metal/Metal.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t CVReturn;
enum {
  kCVReturnSuccess = 0,
  kCVReturnError = -6660,
  kCVReturnInvalidArgument = -6661,
  kCVReturnAllocationFailed = -6662,
  kCVReturnInvalidPixelFormat = -6680,
  kCVReturnInvalidSize = -6681,
  kCVReturnPixelBufferNotMetalCompatible = -6684,
};

typedef uint32_t OSType;
enum {
  kCVPixelFormatType_32BGRA = 0x42475241, // 'BGRA'
  kCVPixelFormatType_32ABGR = 0x41424752, // 'ABGR'
};

typedef struct __CVBuffer *CVBufferRef;
typedef CVBufferRef CVImageBufferRef;
typedef CVImageBufferRef CVPixelBufferRef;
typedef CVImageBufferRef CVMetalTextureRef;
typedef struct __CVMetalTextureCache *CVMetalTextureCacheRef;

// Attribute keys of CVPixelBufferCreate. The IOSurface key's value is a dictionary of surface
// properties; its presence alone asks for surface backing.
extern const CFStringRef kCVPixelBufferPixelFormatTypeKey;
extern const CFStringRef kCVPixelBufferIOSurfacePropertiesKey;

// Widths and heights are sizes: anything wider or taller than 16384 pixels, and zero, is
// kCVReturnInvalidSize. Only the 32-bit BGRA and ABGR formats are known. On failure `out` is
// left as it was.
CVReturn CVPixelBufferCreate(CFAllocatorRef allocator, size_t width, size_t height,
                             OSType pixelFormat, CFDictionaryRef attributes,
                             CVPixelBufferRef *out);
CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer);
void CVPixelBufferRelease(CVPixelBufferRef buffer);
size_t CVPixelBufferGetWidth(CVPixelBufferRef buffer);
size_t CVPixelBufferGetHeight(CVPixelBufferRef buffer);
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer);
OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef buffer);
CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer, uint64_t lockFlags);
CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer, uint64_t lockFlags);
void *CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer);
// Null when the buffer was not asked for with IOSurface properties.
IOSurfaceRef CVPixelBufferGetIOSurface(CVPixelBufferRef buffer);

#ifdef __OBJC__
#define CORVANE_METAL_DEVICE id<MTLDevice>
#define CORVANE_METAL_TEXTURE id<MTLTexture>
#else
#define CORVANE_METAL_DEVICE id
#define CORVANE_METAL_TEXTURE id
#endif

// The cache keeps its device. Without a device the status is kCVReturnInvalidArgument.
CVReturn CVMetalTextureCacheCreate(CFAllocatorRef allocator, CFDictionaryRef cacheAttributes,
                                   CORVANE_METAL_DEVICE device, CFDictionaryRef textureAttributes,
                                   CVMetalTextureCacheRef *out);

// Makes a texture over plane `planeIndex` of `image`, sharing its surface. The image must be an
// IOSurface-backed pixel buffer (else kCVReturnPixelBufferNotMetalCompatible) of a 32-bit format
// when the texture is BGRA8Unorm, with the same size as the texture (else kCVReturnInvalidSize);
// only plane 0 exists. The texture keeps the image.
CVReturn CVMetalTextureCacheCreateTextureFromImage(CFAllocatorRef allocator,
                                                   CVMetalTextureCacheRef cache,
                                                   CVImageBufferRef image,
                                                   CFDictionaryRef textureAttributes,
                                                   MTLPixelFormat pixelFormat, size_t width,
                                                   size_t height, size_t planeIndex,
                                                   CVMetalTextureRef *out);

// The Metal texture owned by `texture`: the caller gets no reference. Nil for anything else.
CORVANE_METAL_TEXTURE CVMetalTextureGetTexture(CVMetalTextureRef texture);

#ifdef __cplusplus
}
#endif

#endif
