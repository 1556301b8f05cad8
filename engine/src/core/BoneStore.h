// The bone matrices of every renderable of a manager, in one array. A frame that poses many
// skinned instances then writes their bones as one run of memory, which the caches and the
// hardware prefetcher follow, instead of one small allocation per renderable spread over the
// heap; a store of several MB also lies on huge pages, as the transform columns do.
#pragma once

#include <utils/SingleInstanceComponentManager.h>

#include <math/mat4.h>

#include <cstddef>
#include <map>

namespace filament {

class BoneStore {
public:
    struct Range {
        size_t offset = 0;
        size_t count = 0;
    };

    BoneStore() noexcept = default;
    BoneStore(const BoneStore&) = delete;
    BoneStore& operator=(const BoneStore&) = delete;

    // Room for `count` matrices, holding bones[0] to bones[count - 1]. A range given back before
    // is used again when they fit in it; otherwise the store may grow, which moves it: every
    // pointer into it is stale after an add. Throws std::bad_alloc, leaving the store as it was.
    Range add(const math::mat4f* bones, size_t count);
    // The range is free for a later add. Moves nothing.
    void remove(Range range) noexcept;

    math::mat4f* data(Range range) noexcept { return mBones.data() + range.offset; }
    const math::mat4f* data(Range range) const noexcept { return mBones.data() + range.offset; }

private:
    // Up to the end of the last range in use; grown and mapped as a component column is.
    utils::details::Column<math::mat4f> mBones;
    std::map<size_t, size_t> mFree;     // offset to count, below the end; never two adjacent
};

} // namespace filament
