#include "ResourceLoaderWrapper.h"

ResourceBuffer ResourceLoaderWrapper::load(const char* uri) const {
    // The test is on the callback alone: a null owner is passed on as it is.
    if (loadFromOwnerFn) {
        return loadFromOwnerFn(uri, owner);
    }
    return loadFn(uri);
}

void ResourceLoaderWrapper::free(ResourceBuffer buffer) const {
    if (freeFromOwnerFn) {
        freeFromOwnerFn(buffer, owner);
        return;
    }
    freeFn(buffer);
}
