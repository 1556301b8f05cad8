#pragma once

#include "ResourceBuffer.h"

using LoadResourceFn = ResourceBuffer (*)(const char* uri);
using FreeResourceFn = void (*)(ResourceBuffer buffer);
using LoadResourceFromOwnerFn = ResourceBuffer (*)(const char* uri, void* owner);
using FreeResourceFromOwnerFn = void (*)(ResourceBuffer buffer, void* owner);

// The host's file callbacks. The scene manager keeps a pointer to this record and reads its fields
// afresh on every call, so the host keeps it alive and unchanged for the scene manager's life.
// The owner-taking callbacks win over the plain ones, each of the two choices on its own.
struct ResourceLoaderWrapper {
    ResourceLoaderWrapper(LoadResourceFn loadFn, FreeResourceFn freeFn) noexcept
        : loadFn(loadFn), freeFn(freeFn) {}

    ResourceBuffer load(const char* uri) const;
    void free(ResourceBuffer buffer) const;

    LoadResourceFn loadFn = nullptr;
    FreeResourceFn freeFn = nullptr;
    LoadResourceFromOwnerFn loadFromOwnerFn = nullptr;
    FreeResourceFromOwnerFn freeFromOwnerFn = nullptr;
    void* owner = nullptr;
};
