#import "CorvaneDartTexture.h"

#include <CoreFoundation/CoreFoundation.h>
#include <objc/message.h>
#include <objc/runtime.h>
#include <stddef.h>
#include <stdio.h>

// The object's storage after NSObject's, in the order the runtime lists the instance variables.
typedef struct CorvaneDartTextureIvars {
  Class isa;
  CVPixelBufferRef pixelBuffer;
  CFDictionaryRef pixelBufferAttrs;
  CVMetalTextureCacheRef cvMetalTextureCache;
  CVMetalTextureRef cvMetalTexture;
  id<MTLTexture> metalTexture;
  id<MTLDevice> metalDevice;
  int64_t metalTextureAddress;
} CorvaneDartTextureIvars;

static CorvaneDartTextureIvars *ivarsOf(id object) {
  return (CorvaneDartTextureIvars *)object;
}

static void storeRef(CFTypeRef *slot, CFTypeRef value) {
  if (value != NULL) {
    CFRetain(value);
  }
  CFTypeRef old = *slot;
  *slot = value;
  if (old != NULL) {
    CFRelease(old);
  }
}

static void storeObject(id *slot, id value) {
  [value retain];
  id old = *slot;
  *slot = value;
  [old release];
}

static CFTypeRef autoreleasedRef(CFTypeRef value) {
  return value != NULL ? CFAutorelease(CFRetain(value)) : NULL;
}

// Accessors. Inside the set-up the stored values are read directly; only callers of the
// getters get them autoreleased.

static CVMetalTextureCacheRef getCvMetalTextureCache(id object, SEL _cmd) {
  return (CVMetalTextureCacheRef)autoreleasedRef(ivarsOf(object)->cvMetalTextureCache);
}

static void setCvMetalTextureCache(id object, SEL _cmd, CVMetalTextureCacheRef value) {
  storeRef((CFTypeRef *)&ivarsOf(object)->cvMetalTextureCache, value);
}

static CVMetalTextureRef getCvMetalTexture(id object, SEL _cmd) {
  return (CVMetalTextureRef)autoreleasedRef(ivarsOf(object)->cvMetalTexture);
}

static void setCvMetalTexture(id object, SEL _cmd, CVMetalTextureRef value) {
  storeRef((CFTypeRef *)&ivarsOf(object)->cvMetalTexture, value);
}

static id getMetalTexture(id object, SEL _cmd) {
  return [[ivarsOf(object)->metalTexture retain] autorelease];
}

static void setMetalTexture(id object, SEL _cmd, id value) {
  storeObject((id *)&ivarsOf(object)->metalTexture, value);
}

static id getMetalDevice(id object, SEL _cmd) {
  return [[ivarsOf(object)->metalDevice retain] autorelease];
}

static void setMetalDevice(id object, SEL _cmd, id value) {
  storeObject((id *)&ivarsOf(object)->metalDevice, value);
}

static int64_t getMetalTextureAddress(id object, SEL _cmd) {
  return ivarsOf(object)->metalTextureAddress;
}

static void setMetalTextureAddress(id object, SEL _cmd, int64_t value) {
  ivarsOf(object)->metalTextureAddress = value;
}

CVPixelBufferRef CorvaneDartTextureGetPixelBuffer(CorvaneDartTexture *texture) {
  return texture != nil ? ivarsOf(texture)->pixelBuffer : NULL;
}

void CorvaneDartTextureSetPixelBuffer(CorvaneDartTexture *texture, CVPixelBufferRef pixelBuffer) {
  if (texture != nil) {
    storeRef((CFTypeRef *)&ivarsOf(texture)->pixelBuffer, pixelBuffer);
  }
}

// Pixel format ABGR (not the BGRA the buffer is made with) and an empty set of surface
// properties, which asks for IOSurface backing.
static CFDictionaryRef createPixelBufferAttributes(void) {
  // Foundation may autorelease while making the number; the host need not have a pool.
  NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
  NSNumber *pixelFormat = [[NSNumber alloc] initWithUnsignedInt:kCVPixelFormatType_32ABGR];
  CFDictionaryRef surfaceProperties =
      CFDictionaryCreate(kCFAllocatorDefault, NULL, NULL, 0, &kCFTypeDictionaryKeyCallBacks,
                         &kCFTypeDictionaryValueCallBacks);
  const void *keys[] = {kCVPixelBufferPixelFormatTypeKey, kCVPixelBufferIOSurfacePropertiesKey};
  const void *values[] = {pixelFormat, surfaceProperties};
  CFDictionaryRef attributes =
      CFDictionaryCreate(kCFAllocatorDefault, keys, values, 2, &kCFTypeDictionaryKeyCallBacks,
                         &kCFTypeDictionaryValueCallBacks);
  [pixelFormat release];
  if (surfaceProperties != NULL) {
    CFRelease(surfaceProperties);
  }
  [pool drain];
  return attributes;
}

static void assignDefaults(id object) {
  CorvaneDartTextureIvars *ivars = ivarsOf(object);
  storeRef((CFTypeRef *)&ivars->pixelBuffer, NULL);
  CFDictionaryRef attributes = createPixelBufferAttributes();
  storeRef((CFTypeRef *)&ivars->pixelBufferAttrs, attributes);
  if (attributes != NULL) {
    CFRelease(attributes);
  }
  storeRef((CFTypeRef *)&ivars->cvMetalTextureCache, NULL);
  storeRef((CFTypeRef *)&ivars->cvMetalTexture, NULL);
  storeObject((id *)&ivars->metalTexture, nil);
  storeObject((id *)&ivars->metalDevice, nil);
  ivars->metalTextureAddress = -1;
}

static void failSetUp(id object, const char *line) {
  printf("%s\n", line);
  fflush(stdout);
  ivarsOf(object)->metalTextureAddress = -1;
}

// Without a device the cache cannot be made, so its step reports the failure. A creation call
// that succeeds without giving its object is caught by the next step the same way.
static void setUp(id object, int64_t width, int64_t height) {
  CorvaneDartTextureIvars *ivars = ivarsOf(object);
  id<MTLDevice> device = MTLCreateSystemDefaultDevice();
  storeObject((id *)&ivars->metalDevice, device);
  [device release];

  // Sizes go on as they are: CoreVideo reads the same bits as unsigned.
  if (CVPixelBufferCreate(kCFAllocatorDefault, (size_t)width, (size_t)height,
                          kCVPixelFormatType_32BGRA, ivars->pixelBufferAttrs,
                          &ivars->pixelBuffer) != kCVReturnSuccess) {
    failSetUp(object, "Error allocating pixel buffer");
    return;
  }
  if (CVMetalTextureCacheCreate(kCFAllocatorDefault, NULL, ivars->metalDevice, NULL,
                                &ivars->cvMetalTextureCache) != kCVReturnSuccess) {
    failSetUp(object, "Error creating Metal texture cache");
    return;
  }
  if (CVMetalTextureCacheCreateTextureFromImage(
          kCFAllocatorDefault, ivars->cvMetalTextureCache, ivars->pixelBuffer, NULL,
          MTLPixelFormatBGRA8Unorm, (size_t)width, (size_t)height, 0,
          &ivars->cvMetalTexture) != kCVReturnSuccess) {
    failSetUp(object, "Error creating texture from image");
    return;
  }
  storeObject((id *)&ivars->metalTexture, CVMetalTextureGetTexture(ivars->cvMetalTexture));
  if (ivars->metalTexture == nil) {
    // An address of 0 would read as a texture; -1 is the only failure a host looks for.
    failSetUp(object, "Error creating texture from image");
    return;
  }
  ivars->metalTextureAddress = (int64_t)(intptr_t)ivars->metalTexture;
  printf("Created metal texture @ %lld\n", (long long)ivars->metalTextureAddress);
  fflush(stdout);
}

static Class textureClass;

// NSObject's init, whatever class the object itself turns out to be.
static id superInit(id object) {
  struct objc_super superclass = {object, class_getSuperclass(textureClass)};
  SEL init = sel_registerName("init");
  id (*superclassInit)(id, SEL) =
      (id(*)(id, SEL))(void (*)(void))objc_msg_lookup_super(&superclass, init);
  return superclassInit(object, init);
}

static id initDefaults(id object, SEL _cmd) {
  assignDefaults(object);
  return superInit(object);
}

static id initWithWidthHeight(id object, SEL _cmd, int64_t width, int64_t height) {
  assignDefaults(object);
  setUp(object, width, height);
  return superInit(object);
}

static void destroyTexture(id object, SEL _cmd) {
  [(CorvaneDartTexture *)object setMetalTexture:nil];
}

static void releaseIfSet(CFTypeRef *slot) {
  CFTypeRef value = *slot;
  *slot = NULL;
  if (value != NULL) {
    CFRelease(value);
  }
}

static void cxxDestruct(id object, SEL _cmd) {
  CorvaneDartTextureIvars *ivars = ivarsOf(object);
  releaseIfSet((CFTypeRef *)&ivars->pixelBuffer);
  releaseIfSet((CFTypeRef *)&ivars->pixelBufferAttrs);
  releaseIfSet((CFTypeRef *)&ivars->cvMetalTextureCache);
  releaseIfSet((CFTypeRef *)&ivars->cvMetalTexture);
  storeObject((id *)&ivars->metalTexture, nil);
  storeObject((id *)&ivars->metalDevice, nil);
}

// Messages to the class from in-process code link against this, as they would against a class
// the compiler had emitted.
const char __objc_class_name__TtC20corvane_dart_texture18CorvaneDartTexture = 0;

typedef struct Member {
  const char *name;
  const char *types;
  IMP implementation;
} Member;

#define MEMBER(name, types, function) {name, types, (IMP)(void (*)(void))function}

// In the order the runtime lists them.
static const Member methods[] = {
    MEMBER("cvMetalTextureCache", "^{__CVMetalTextureCache=}16@0:8", getCvMetalTextureCache),
    MEMBER("setCvMetalTextureCache:", "v24@0:8^{__CVMetalTextureCache=}16",
           setCvMetalTextureCache),
    MEMBER("cvMetalTexture", "^{__CVBuffer=}16@0:8", getCvMetalTexture),
    MEMBER("setCvMetalTexture:", "v24@0:8^{__CVBuffer=}16", setCvMetalTexture),
    MEMBER("metalTexture", "@16@0:8", getMetalTexture),
    MEMBER("setMetalTexture:", "v24@0:8@16", setMetalTexture),
    MEMBER("metalDevice", "@16@0:8", getMetalDevice),
    MEMBER("setMetalDevice:", "v24@0:8@16", setMetalDevice),
    MEMBER("metalTextureAddress", "q16@0:8", getMetalTextureAddress),
    MEMBER("setMetalTextureAddress:", "v24@0:8q16", setMetalTextureAddress),
    MEMBER("init", "@16@0:8", initDefaults),
    MEMBER("initWithWidth:height:", "@32@0:8q16q24", initWithWidthHeight),
    MEMBER("destroyTexture", "v16@0:8", destroyTexture),
    MEMBER(".cxx_destruct", "v16@0:8", cxxDestruct),
};

typedef struct InstanceVariable {
  const char *name;
  const char *type;
} InstanceVariable;

// In the order of CorvaneDartTextureIvars, each 64 bits wide.
static const InstanceVariable instanceVariables[] = {
    {"pixelBuffer", "^{__CVBuffer=}"},
    {"pixelBufferAttrs", "^{__CFDictionary=}"},
    {"cvMetalTextureCache", "^{__CVMetalTextureCache=}"},
    {"cvMetalTexture", "^{__CVBuffer=}"},
    {"metalTexture", "@"},
    {"metalDevice", "@"},
    {"metalTextureAddress", "q"},
};

#define COUNT(array) (sizeof(array) / sizeof((array)[0]))

// GCC's runtime registers every class through a constructor of the library that defines it;
// this one builds the class from the tables above instead, since the compiler cannot name a
// method ".cxx_destruct". It only talks to the runtime: no message is sent, nothing is made.
__attribute__((constructor)) static void registerCorvaneDartTexture(void) {
  Class superclass = objc_getClass("NSObject");
  if (superclass == Nil || class_getInstanceSize(superclass) != sizeof(Class)) {
    return;
  }
  Class cls =
      objc_allocateClassPair(superclass, "_TtC20corvane_dart_texture18CorvaneDartTexture", 0);
  if (cls == Nil) {
    return;
  }
  for (size_t i = 0; i < COUNT(instanceVariables); i++) {
    class_addIvar(cls, instanceVariables[i].name, sizeof(void *), 3, instanceVariables[i].type);
  }
  // Eight-byte variables after an eight-byte superclass sit where the struct has them exactly
  // when the sizes agree; otherwise the accessors would write outside the object.
  if (class_getInstanceSize(cls) != sizeof(CorvaneDartTextureIvars)) {
    objc_disposeClassPair(cls);
    return;
  }
  // The runtime lists the method added last first.
  for (size_t i = COUNT(methods); i > 0; i--) {
    class_addMethod(cls, sel_registerName(methods[i - 1].name), methods[i - 1].implementation,
                    methods[i - 1].types);
  }
  textureClass = cls;
  objc_registerClassPair(cls);
}
