// One pass over a primitive's index list: the range check, and whether given vertices are named.
#pragma once

#include <cstddef>
#include <cstdint>

namespace filament::gltfio {

constexpr size_t kMaxWanted = 6;

// True when each of the `count` indices is below `vertexCount`. `allNamed` tells whether every
// one of the `wantedCount` (at most kMaxWanted) `wanted` vertices is named by some index; it is
// only meaningful when the list is in range.
bool scanIndices(const uint32_t* list, size_t count, uint32_t vertexCount,
        const uint32_t* wanted, size_t wantedCount, bool& allNamed) noexcept;

} // namespace filament::gltfio
