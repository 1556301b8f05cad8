#import "PlatformObjects.h"

static long liveObjects;
static CorvanePlatformReleaseObserver releaseObserver;
static void *releaseObserverContext;
static CVReturn failures[CorvanePlatformCallCount];
static bool failing[CorvanePlatformCallCount];
static CorvanePlatformCallRecord records[CorvanePlatformCallCount];

@implementation CorvanePlatformObject
- (id)init {
  if ((self = [super init]) != nil) {
    liveObjects++;
  }
  return self;
}

- (oneway void)release {
  CorvanePlatformObserveRelease(self);
  [super release];
}

- (void)dealloc {
  liveObjects--;
  [super dealloc];
}
@end

bool CorvanePlatformBeginCall(CorvanePlatformCall call, CorvanePlatformCallRecord arguments,
                              CVReturn *failure) {
  arguments.count = records[call].count + 1;
  records[call] = arguments;
  *failure = failures[call];
  return failing[call];
}

void CorvanePlatformObserveRelease(id object) {
  if (releaseObserver != NULL) {
    releaseObserver((CFTypeRef)object, releaseObserverContext);
  }
}

void CorvanePlatformTestFailCall(CorvanePlatformCall call, CVReturn status) {
  if (call >= 0 && call < CorvanePlatformCallCount) {
    failing[call] = true;
    failures[call] = status;
  }
}

CorvanePlatformCallRecord CorvanePlatformTestLastCall(CorvanePlatformCall call) {
  CorvanePlatformCallRecord none = {0};
  return call >= 0 && call < CorvanePlatformCallCount ? records[call] : none;
}

long CorvanePlatformTestLiveObjectCount(void) {
  return liveObjects;
}

void CorvanePlatformTestObserveReleases(CorvanePlatformReleaseObserver observer, void *context) {
  releaseObserver = observer;
  releaseObserverContext = context;
}

void CorvanePlatformTestReset(void) {
  for (int call = 0; call < CorvanePlatformCallCount; call++) {
    CorvanePlatformCallRecord none = {0};
    failing[call] = false;
    failures[call] = kCVReturnSuccess;
    records[call] = none;
  }
  releaseObserver = NULL;
  releaseObserverContext = NULL;
}
