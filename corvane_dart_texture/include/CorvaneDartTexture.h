#ifndef CORVANE_DART_TEXTURE_H
#define CORVANE_DART_TEXTURE_H

// A Metal texture over an IOSurface-backed pixel buffer, for a host that draws into the buffer
// and hands the texture's address to whoever samples it.
//
// The object runtime knows the class by its mangled name; code in the same process writes
// CorvaneDartTexture. Messages sent to the class link against the library.

#import <Foundation/Foundation.h>

#include <CoreVideo/CoreVideo.h>
#include <Metal/Metal.h>
#include <stdint.h>

@interface _TtC20corvane_dart_texture18CorvaneDartTexture : NSObject

// All references are strong; every getter returns its value autoreleased.
- (CVMetalTextureCacheRef)cvMetalTextureCache;
- (void)setCvMetalTextureCache:(CVMetalTextureCacheRef)cvMetalTextureCache;
- (CVMetalTextureRef)cvMetalTexture;
- (void)setCvMetalTexture:(CVMetalTextureRef)cvMetalTexture;
@property(nonatomic, retain) id<MTLTexture> metalTexture;
@property(nonatomic, retain) id<MTLDevice> metalDevice;
// The texture's address, or -1 when the set-up failed. It holds no reference.
@property(nonatomic, assign) int64_t metalTextureAddress;

// No texture: every reference absent, the address -1.
- (id)init;
// Takes the default device and makes the buffer, the cache and the texture. Always returns the
// object; a failed step prints its line and leaves the address at -1.
- (id)initWithWidth:(int64_t)width height:(int64_t)height;
// Drops this object's reference to the Metal texture, nothing else.
- (void)destroyTexture;

@end

@compatibility_alias CorvaneDartTexture _TtC20corvane_dart_texture18CorvaneDartTexture;

#ifdef __cplusplus
extern "C" {
#endif

// The pixel buffer has no selector: in-process code reaches it through these two. The getter
// gives no reference; the setter retains the new buffer and releases the old one.
CVPixelBufferRef CorvaneDartTextureGetPixelBuffer(CorvaneDartTexture *texture);
void CorvaneDartTextureSetPixelBuffer(CorvaneDartTexture *texture, CVPixelBufferRef pixelBuffer);

#ifdef __cplusplus
}
#endif

#endif
