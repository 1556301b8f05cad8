#import "CorvaneDartTexture.h"

#include "ClientProbe.h"

id ClientProbeCreate(int setUp, int64_t width, int64_t height) {
  return setUp ? [[CorvaneDartTexture alloc] initWithWidth:width height:height]
               : [[CorvaneDartTexture alloc] init];
}

int64_t ClientProbeAddress(id object) {
  CorvaneDartTexture *texture = object;
  return texture.metalTextureAddress;
}

id ClientProbeMetalTexture(id object) {
  CorvaneDartTexture *texture = object;
  return texture.metalTexture;
}

void ClientProbeDestroyTexture(id object) {
  [(CorvaneDartTexture *)object destroyTexture];
}

CVPixelBufferRef ClientProbePixelBuffer(id object) {
  return CorvaneDartTextureGetPixelBuffer(object);
}

void ClientProbeSetPixelBuffer(id object, CVPixelBufferRef pixelBuffer) {
  CorvaneDartTextureSetPixelBuffer(object, pixelBuffer);
}

void ClientProbeRelease(id object) {
  [object release];
}
