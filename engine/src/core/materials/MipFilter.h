// The box filter that makes each mip level from the one above it, on 8-bit components.
#ifndef VELKARI_CORE_MATERIALS_MIPFILTER_H
#define VELKARI_CORE_MATERIALS_MIPFILTER_H

#include <stddef.h>
#include <stdint.h>

namespace filament {

// One layer of the next level (max(1, width / 2) x max(1, height / 2) texels) into `dst`: each
// component the rounded mean of a 2x2 box. An odd last row or column is left out; a side of 1
// uses its one texel twice.
void downsampleBox(uint8_t const* src, size_t srcWidth, size_t srcHeight, size_t components,
        uint8_t* dst) noexcept;

// The same for 4-byte texels, several texels at a time; the result is that of downsampleBox.
void downsampleBoxRgba8(uint8_t const* src, size_t srcWidth, size_t srcHeight,
        uint8_t* dst) noexcept;

} // namespace filament

#endif
