#ifndef CORVANE_PLATFORM_IOSURFACE_H
#define CORVANE_PLATFORM_IOSURFACE_H

// Shared pixel storage: the memory a pixel buffer and the textures made over it have in common.

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct __IOSurface *IOSurfaceRef;

void *IOSurfaceGetBaseAddress(IOSurfaceRef surface);
size_t IOSurfaceGetAllocSize(IOSurfaceRef surface);
size_t IOSurfaceGetWidth(IOSurfaceRef surface);
size_t IOSurfaceGetHeight(IOSurfaceRef surface);
size_t IOSurfaceGetBytesPerRow(IOSurfaceRef surface);

#ifdef __cplusplus
}
#endif

#endif
