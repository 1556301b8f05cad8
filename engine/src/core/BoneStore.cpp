#include "core/BoneStore.h"

#include <algorithm>

namespace filament {

using math::mat4f;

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
    const Range range{ mBones.size(), count };
    try {
        for (size_t j = 0; j < count; ++j) mBones.push_back();
    } catch (...) {
        while (mBones.size() > range.offset) mBones.pop_back();
        throw;
    }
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
    if (offset + count < mBones.size()) {
        mFree.emplace(offset, count);
        return;
    }
    // The end: the range below is in use, as free ones are never adjacent.
    if (offset == 0) {
        mBones = {};    // nothing is left in use, and so nothing free either: the memory goes
        return;
    }
    while (mBones.size() > offset) mBones.pop_back();
}

} // namespace filament
