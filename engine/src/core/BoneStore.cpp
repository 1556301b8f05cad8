#include "core/BoneStore.h"

#include "core/utils/LargeArray.h"

#include <utils/SingleInstanceComponentManager.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace filament {

using math::mat4f;

BoneStore::~BoneStore() { release(); }

BoneStore::Range BoneStore::add(const mat4f* bones, size_t count) {
    if (count == 0) return {};
    // First fit among the ranges given back; what is left of the one taken stays free.
    for (auto it = mFree.begin(); it != mFree.end(); ++it) {
        if (it->second < count) continue;
        const Range range{ it->first, count };
        const size_t rest = it->second - count;
        it = mFree.erase(it);
        if (rest) mFree.emplace_hint(it, range.offset + count, rest);
        std::copy_n(bones, count, data(range));
        return range;
    }
    if (count > SIZE_MAX / sizeof(mat4f) - mUsed) throw std::bad_alloc();
    if (mUsed + count > mCapacity) {
        size_t capacity = std::max<size_t>(mCapacity, 256);
        while (capacity < mUsed + count) {
            if (capacity > SIZE_MAX / sizeof(mat4f) / 2) throw std::bad_alloc();
            capacity *= 2;
        }
        grow(capacity);
    }
    const Range range{ mUsed, count };
    mUsed += count;
    std::copy_n(bones, count, data(range));
    return range;
}

void BoneStore::remove(Range range) noexcept {
    if (range.count == 0) return;
    size_t offset = range.offset;
    size_t count = range.count;
    auto next = mFree.lower_bound(offset);
    if (next != mFree.end() && offset + count == next->first) {
        count += next->second;
        next = mFree.erase(next);
    }
    if (next != mFree.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
            offset = previous->first;
            count += previous->second;
            mFree.erase(previous);
        }
    }
    if (offset + count == mUsed) {
        mUsed = offset;     // the range below is in use: free ones are never adjacent
        if (mUsed == 0) release();  // nothing is left in use, and so nothing free either
        return;
    }
    mFree.emplace(offset, count);
}

void BoneStore::grow(size_t capacity) {
    bool mapped = false;
    auto* bones = static_cast<mat4f*>(largearray::allocate(capacity * sizeof(mat4f), mapped,
            utils::details::kMappedColumnFrom));
    if (mUsed) std::memcpy(static_cast<void*>(bones), mBones, mUsed * sizeof(mat4f));
    release();
    mBones = bones;
    mCapacity = capacity;
    mMapped = mapped;
}

void BoneStore::release() noexcept {
    if (mBones) largearray::release(mBones, mCapacity * sizeof(mat4f), mMapped);
    mBones = nullptr;
    mCapacity = 0;
    mMapped = false;
}

} // namespace filament
