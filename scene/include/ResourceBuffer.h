#pragma once

#include <cstdint>

// One file's bytes as the host's load callback returns them. The bytes belong to the host: the
// scene manager reads them between the load and the matching free, and hands the record back
// unchanged. A null `data` marks a failed read; `id` is the loader's own and is never read here.
struct ResourceBuffer {
    const void* data;
    int32_t size;
    int32_t id;
};
