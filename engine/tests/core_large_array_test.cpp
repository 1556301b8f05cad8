// Arrays that take their memory from malloc or, from a few MB on, from a mapping of their own.
#include "core/utils/LargeArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

using filament::LargeArray;
using filament::largearray::kMappedFrom;

namespace {

// Sizes on either side of the switch to mappings, and ones that end inside a page or a huge page.
const size_t kSizes[] = { 1, 4096, kMappedFrom - 1, kMappedFrom, kMappedFrom + 1,
        kMappedFrom + (size_t(2) << 20) - 3, size_t(13) << 20 };

} // namespace

TEST(CoreLargeArray, HoldsEveryByteOfItsSizeAndCopiesItsSource) {
    for (size_t size : kSizes) {
        std::vector<uint8_t> source(size);
        std::iota(source.begin(), source.end(), uint8_t(size));
        const LargeArray<uint8_t> copy(source.data(), size);
        ASSERT_EQ(copy.size(), size);
        EXPECT_EQ(std::vector<uint8_t>(copy.data(), copy.data() + size), source)
                << size << " bytes";
        LargeArray<uint8_t> written(size);
        for (size_t i = 0; i < size; ++i) written[i] = uint8_t(~source[i]);
        EXPECT_EQ(written[size - 1], uint8_t(~source[size - 1])) << size << " bytes";
    }
}

TEST(CoreLargeArray, LargeOnesStartOnAHugePageBoundary) {
#if defined(__linux__)
    for (size_t size : kSizes) {
        if (size < kMappedFrom) continue;
        const LargeArray<uint32_t> array(size / 4);
        EXPECT_EQ(uintptr_t(array.data()) % (uintptr_t(2) << 20), 0u) << size << " bytes";
    }
#else
    GTEST_SKIP() << "mappings aligned for huge pages are made on Linux only";
#endif
}

TEST(CoreLargeArray, MovesHandTheMemoryOver) {
    const std::vector<float> values(kMappedFrom / sizeof(float) + 5, 2.5f);
    LargeArray<float> a(values.data(), values.size());
    const float* memory = a.data();
    LargeArray<float> b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b.data(), memory);
    LargeArray<float> c(16);
    c = std::move(b);
    EXPECT_EQ(c.data(), memory);
    EXPECT_EQ(c.size(), values.size());
    EXPECT_EQ(c[values.size() - 1], 2.5f);
    EXPECT_TRUE(LargeArray<float>(0).empty());
}
