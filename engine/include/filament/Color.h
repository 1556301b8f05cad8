// Colour types and the sRGB <-> linear conversions used by material parameters.
#ifndef VELKARI_FILAMENT_COLOR_H
#define VELKARI_FILAMENT_COLOR_H

#include <math/vec3.h>
#include <math/vec4.h>

#include <stdint.h>

namespace filament {

using LinearColor = math::float3;
using LinearColorA = math::float4;
using sRGBColor = math::float3;
using sRGBColorA = math::float4;

// Colour space of an RGB value.
enum class RgbType : uint8_t {
    sRGB,
    LINEAR,
};

// Colour space of an RGBA value, and whether its rgb is already multiplied by alpha.
enum class RgbaType : uint8_t {
    sRGB,                   // sRGB, not premultiplied
    LINEAR,                 // linear, not premultiplied
    PREMULTIPLIED_sRGB,     // sRGB, premultiplied
    PREMULTIPLIED_LINEAR,   // linear, premultiplied
};

enum class ColorConversion {
    ACCURATE,   // the sRGB transfer curve
    FAST,       // a 2.2 power
};

class Color {
public:
    // RGB in the given space to linear.
    static LinearColor toLinear(RgbType type, math::float3 color) noexcept {
        return type == RgbType::LINEAR ? color : toLinear<ColorConversion::ACCURATE>(color);
    }

    // RGBA in the given space to linear, premultiplied rgb. Alpha is never changed.
    static LinearColorA toLinear(RgbaType type, math::float4 color) noexcept {
        switch (type) {
            case RgbaType::sRGB: {
                math::float3 const rgb = toLinear<ColorConversion::ACCURATE>(color.rgb);
                return { rgb * color.a, color.a };
            }
            case RgbaType::LINEAR:
                return { color.rgb * color.a, color.a };
            case RgbaType::PREMULTIPLIED_sRGB:
                return { toLinear<ColorConversion::ACCURATE>(color.rgb), color.a };
            case RgbaType::PREMULTIPLIED_LINEAR:
                break;
        }
        return color;
    }

    template<ColorConversion conversion = ColorConversion::ACCURATE>
    static LinearColor toLinear(sRGBColor const& color) noexcept {
        return conversion == ColorConversion::ACCURATE ? linearFromSRGB(color)
                                                       : power(color, 2.2f);
    }

    template<ColorConversion conversion = ColorConversion::ACCURATE>
    static LinearColorA toLinear(sRGBColorA const& color) noexcept {
        return { toLinear<conversion>(color.rgb), color.a };
    }

    template<ColorConversion conversion = ColorConversion::ACCURATE>
    static sRGBColor toSRGB(LinearColor const& color) noexcept {
        return conversion == ColorConversion::ACCURATE ? sRGBFromLinear(color)
                                                       : power(color, 1.0f / 2.2f);
    }

    template<ColorConversion conversion = ColorConversion::ACCURATE>
    static sRGBColorA toSRGB(LinearColorA const& color) noexcept {
        return { toSRGB<conversion>(color.rgb), color.a };
    }

private:
    static LinearColor linearFromSRGB(sRGBColor color) noexcept;
    static sRGBColor sRGBFromLinear(LinearColor color) noexcept;
    static math::float3 power(math::float3 color, float exponent) noexcept;
};

} // namespace filament

#endif
