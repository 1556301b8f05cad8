// The product used on the per-frame paths must give the math library's result bit for bit, so
// that world transforms and bone matrices do not depend on which one computed them.
#include "core/MatrixProduct.h"

#include <math/mat4.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

namespace {

using filament::math::mat4f;

bool sameBits(const mat4f& a, const mat4f& b) { return std::memcmp(&a, &b, sizeof(mat4f)) == 0; }

TEST(MatrixProduct, AgreesBitForBitWithTheLibrary) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::uniform_int_distribution<int> pick(0, 19);
    // Mostly ordinary values, with signed zeros (0 + -0 is +0), infinities and NaN among them.
    const float special[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1e-40f};
    auto element = [&]() {
        const int k = pick(random);
        return k < 6 ? special[k] : value(random);
    };
    for (int n = 0; n < 20000; n++) {
        mat4f a;
        mat4f b;
        for (int c = 0; c < 4; c++) {
            for (int r = 0; r < 4; r++) {
                a[c][r] = element();
                b[c][r] = element();
            }
        }
        const mat4f expected = a * b;
        const mat4f actual = filament::core::multiply(a, b);
        ASSERT_TRUE(sameBits(actual, expected)) << "case " << n;
        mat4f into{ 7.0f };     // every element overwritten, whatever was there
        filament::core::multiplyInto(into, a, b);
        ASSERT_TRUE(sameBits(into, expected)) << "case " << n << ", written in place";
        // Three factors: the product of the first two is rounded to floats, then multiplied.
        const mat4f c = b * a;
        filament::core::multiplyInto(into, a, b, c);
        ASSERT_TRUE(sameBits(into, expected * c)) << "case " << n << ", three factors";
    }
}

} // namespace
