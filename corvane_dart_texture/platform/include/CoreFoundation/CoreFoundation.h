#ifndef CORVANE_PLATFORM_COREFOUNDATION_H
#define CORVANE_PLATFORM_COREFOUNDATION_H

// The CoreFoundation calls the texture bridge needs. Every object handed out here is an
// Objective-C object of this layer (or of Foundation), so retain counts are the runtime's own.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef const void *CFTypeRef;
typedef long CFIndex;
typedef const struct __CFAllocator *CFAllocatorRef;
typedef const struct __CFString *CFStringRef;
typedef const struct __CFDictionary *CFDictionaryRef;

// Only the default allocator exists; it is the null allocator, as callers expect.
extern const CFAllocatorRef kCFAllocatorDefault;

// Dictionaries retain their keys and values; these are the only call-back sets accepted.
typedef struct CFDictionaryKeyCallBacks {
  CFIndex version;
} CFDictionaryKeyCallBacks;
typedef struct CFDictionaryValueCallBacks {
  CFIndex version;
} CFDictionaryValueCallBacks;
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

// Null is accepted and ignored by all four, unlike on macOS.
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFTypeRef CFAutorelease(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);

// Keys are compared by equality (CFStringRef keys of this layer are strings). Gives null for a
// negative count, missing arrays or other call-back sets.
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void **keys, const void **values,
                                   CFIndex count, const CFDictionaryKeyCallBacks *keyCallBacks,
                                   const CFDictionaryValueCallBacks *valueCallBacks);
CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary);
const void *CFDictionaryGetValue(CFDictionaryRef dictionary, const void *key);

#ifdef __cplusplus
}
#endif

#endif
