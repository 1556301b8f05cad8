#import "PlatformObjects.h"

const CFAllocatorRef kCFAllocatorDefault = NULL;
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0};

CFTypeRef CFRetain(CFTypeRef object) {
  return (CFTypeRef)[(id)object retain];
}

void CFRelease(CFTypeRef object) {
  [(id)object release];
}

CFTypeRef CFAutorelease(CFTypeRef object) {
  return (CFTypeRef)[(id)object autorelease];
}

CFIndex CFGetRetainCount(CFTypeRef object) {
  return object != NULL ? (CFIndex)[(id)object retainCount] : 0;
}

@implementation CorvanePlatformDictionary
- (void)dealloc {
  [entries release];
  [super dealloc];
}
@end

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void **keys, const void **values,
                                   CFIndex count, const CFDictionaryKeyCallBacks *keyCallBacks,
                                   const CFDictionaryValueCallBacks *valueCallBacks) {
  if (count < 0 || (count > 0 && (keys == NULL || values == NULL)) ||
      keyCallBacks != &kCFTypeDictionaryKeyCallBacks ||
      valueCallBacks != &kCFTypeDictionaryValueCallBacks) {
    return NULL;
  }
  for (CFIndex i = 0; i < count; i++) {
    if (keys[i] == NULL || values[i] == NULL) {
      return NULL;
    }
  }
  CorvanePlatformDictionary *dictionary = [[CorvanePlatformDictionary alloc] init];
  dictionary->entries = [[NSDictionary alloc] initWithObjects:(id *)values
                                                      forKeys:(id *)keys
                                                        count:(NSUInteger)count];
  return (CFDictionaryRef)dictionary;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef reference) {
  CorvanePlatformDictionary *dictionary =
      CorvanePlatformCast(reference, [CorvanePlatformDictionary class]);
  return dictionary != nil ? (CFIndex)[dictionary->entries count] : 0;
}

const void *CFDictionaryGetValue(CFDictionaryRef reference, const void *key) {
  CorvanePlatformDictionary *dictionary =
      CorvanePlatformCast(reference, [CorvanePlatformDictionary class]);
  return dictionary != nil && key != NULL ? (const void *)[dictionary->entries objectForKey:(id)key]
                                          : NULL;
}
