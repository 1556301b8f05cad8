#pragma once

// In-process code written against the class's own interface (CorvaneDartTexture.h), wrapped
// for the C++ tests.

#include <CoreVideo/CoreVideo.h>

#ifdef __cplusplus
extern "C" {
#endif

// [[CorvaneDartTexture alloc] initWithWidth:height:], or init when `setUp` is 0.
id ClientProbeCreate(int setUp, int64_t width, int64_t height);
// The dot-syntax reads of the own interface.
int64_t ClientProbeAddress(id texture);
id ClientProbeMetalTexture(id texture);
void ClientProbeDestroyTexture(id texture);
CVPixelBufferRef ClientProbePixelBuffer(id texture);
void ClientProbeSetPixelBuffer(id texture, CVPixelBufferRef pixelBuffer);
void ClientProbeRelease(id texture);

#ifdef __cplusplus
}
#endif
