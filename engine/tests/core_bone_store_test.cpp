// The one array every renderable's bone matrices live in: ranges given out, given back and used
// again, through the growth that moves it.
#include "core/BoneStore.h"

#include <math/mat4.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

using filament::BoneStore;
using filament::math::float3;
using filament::math::mat4f;

namespace {

// Bones no other range holds: the x translation names the range, the y one the bone.
std::vector<mat4f> bonesFor(size_t id, size_t count) {
    std::vector<mat4f> bones(count);
    for (size_t j = 0; j < count; ++j) {
        bones[j] = mat4f::translation(float3{ float(id), float(j), 1.0f });
    }
    return bones;
}

bool holds(const BoneStore& store, BoneStore::Range range, const std::vector<mat4f>& bones) {
    const mat4f* stored = store.data(range);
    for (size_t j = 0; j < bones.size(); ++j) {
        if (stored[j][3][0] != bones[j][3][0] || stored[j][3][1] != bones[j][3][1]) return false;
    }
    return true;
}

} // namespace

TEST(CoreBoneStore, RangesKeepTheirBonesThroughGrowthRemovalAndReuse) {
    // Random adds and removes against a model of what each live range holds, with counts up to
    // the largest skin, so that the store grows from empty to past a huge page.
    std::mt19937 random(7);
    BoneStore store;
    struct Live {
        BoneStore::Range range;
        std::vector<mat4f> bones;
    };
    std::map<size_t, Live> live;
    size_t next = 1;
    for (int step = 0; step < 3000; ++step) {
        const bool add = live.empty() || random() % 3 != 0;
        if (add) {
            const size_t count = 1 + random() % 256;
            std::vector<mat4f> bones = bonesFor(next, count);
            const BoneStore::Range range = store.add(bones.data(), count);
            ASSERT_EQ(range.count, count);
            live[next++] = { range, std::move(bones) };
        } else {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            store.remove(it->second.range);
            live.erase(it);
        }
        // No two ranges share a bone, and each still holds its own (read now and then: what a
        // step spoils stays spoiled).
        std::vector<BoneStore::Range> ranges;
        for (const auto& [id, l] : live) {
            if (step % 25 == 0) {
                ASSERT_TRUE(holds(store, l.range, l.bones)) << "range " << id << " at step " << step;
            }
            ranges.push_back(l.range);
        }
        std::sort(ranges.begin(), ranges.end(),
                [](const auto& a, const auto& b) { return a.offset < b.offset; });
        for (size_t k = 1; k < ranges.size(); ++k) {
            ASSERT_LE(ranges[k - 1].offset + ranges[k - 1].count, ranges[k].offset) << "at step " << step;
        }
    }
}

TEST(CoreBoneStore, GivenBackRoomIsUsedAgainBeforeTheStoreGrows) {
    BoneStore store;
    const std::vector<mat4f> ten = bonesFor(1, 10);
    const BoneStore::Range a = store.add(ten.data(), 10);
    const BoneStore::Range b = store.add(ten.data(), 10);
    const BoneStore::Range c = store.add(ten.data(), 10);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(b.offset, 10u);
    EXPECT_EQ(c.offset, 20u);

    // A hole is filled from its start, and what is left of it stays free.
    store.remove(b);
    const std::vector<mat4f> four = bonesFor(2, 4);
    EXPECT_EQ(store.add(four.data(), 4).offset, 10u);
    const std::vector<mat4f> six = bonesFor(3, 6);
    const BoneStore::Range rest = store.add(six.data(), 6);
    EXPECT_EQ(rest.offset, 14u);
    EXPECT_TRUE(holds(store, rest, six));

    // Neighbouring holes join: a range as large as both fits where they were.
    store.remove(a);
    store.remove({ 10, 4 });
    const std::vector<mat4f> fourteen = bonesFor(4, 14);
    EXPECT_EQ(store.add(fourteen.data(), 14).offset, 0u);

    // Room given back at the end is not kept as a hole: the next range starts there.
    store.remove(c);
    EXPECT_EQ(store.add(ten.data(), 10).offset, 20u);
}

TEST(CoreBoneStore, AStoreEmptiedStartsAgainAtTheFront) {
    BoneStore store;
    std::vector<BoneStore::Range> ranges;
    const std::vector<mat4f> bones = bonesFor(1, 100);
    for (int k = 0; k < 50; ++k) ranges.push_back(store.add(bones.data(), 100));
    // Given back in an order that leaves holes on both sides of each range for a while.
    for (size_t k = 0; k < ranges.size(); k += 2) store.remove(ranges[k]);
    for (size_t k = 1; k < ranges.size(); k += 2) store.remove(ranges[k]);
    const BoneStore::Range again = store.add(bones.data(), 100);
    EXPECT_EQ(again.offset, 0u);
    EXPECT_TRUE(holds(store, again, bones));
}

TEST(CoreBoneStore, NoBonesTakeNoRoom) {
    BoneStore store;
    EXPECT_EQ(store.add(nullptr, 0).count, 0u);
    store.remove({});
    const std::vector<mat4f> bones = bonesFor(1, 3);
    EXPECT_EQ(store.add(bones.data(), 3).offset, 0u);
}
