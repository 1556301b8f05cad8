/*
 * Converts colours between sRGB and linear light, component by component, with the piecewise sRGB
 * curve, and raises colours to a power.
 */
#include <filament/Color.h>

#include <cmath>

namespace filament {

namespace {

// The straight piece near zero also takes negative values, so pow never gets a negative base. An
// input of 0.5 gives about 0.214.
float linearFromSRGBComponent(float c) noexcept {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float sRGBFromLinearComponent(float c) noexcept {
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

} // namespace

LinearColor Color::linearFromSRGB(sRGBColor color) noexcept {
    return { linearFromSRGBComponent(color.r), linearFromSRGBComponent(color.g),
            linearFromSRGBComponent(color.b) };
}

sRGBColor Color::sRGBFromLinear(LinearColor color) noexcept {
    return { sRGBFromLinearComponent(color.r), sRGBFromLinearComponent(color.g),
            sRGBFromLinearComponent(color.b) };
}

math::float3 Color::power(math::float3 color, float exponent) noexcept {
    return { std::pow(color.r, exponent), std::pow(color.g, exponent),
            std::pow(color.b, exponent) };
}

} // namespace filament
