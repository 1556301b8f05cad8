// How a material samples a texture: filters and wrap modes.
#ifndef VELKARI_FILAMENT_TEXTURESAMPLER_H
#define VELKARI_FILAMENT_TEXTURESAMPLER_H

#include <backend/TextureFormats.h>

#include <stdint.h>

namespace filament {

// Collects filter, wrap, comparison and anisotropy settings in one backend::SamplerParams value,
// which getSamplerParams hands out as a copy. Constructors and setters write straight into that
// value, so setters can run in any order, and a copy taken earlier doesn't see later changes.
// Settings a constructor doesn't take keep the SamplerParams defaults.
class TextureSampler {
public:
    using WrapMode = backend::SamplerWrapMode;
    using MinFilter = backend::SamplerMinFilter;
    using MagFilter = backend::SamplerMagFilter;
    using CompareMode = backend::SamplerCompareMode;
    using CompareFunction = backend::SamplerCompareFunction;

    TextureSampler() noexcept = default;

    // The cast carries the numeric value of the magnification filter over, so both enums must
    // number their shared filters alike.
    explicit TextureSampler(MagFilter minMag, WrapMode str = WrapMode::CLAMP_TO_EDGE) noexcept {
        mParams.filterMin = MinFilter(minMag);
        mParams.filterMag = minMag;
        mParams.wrapS = mParams.wrapT = mParams.wrapR = str;
    }

    TextureSampler(MinFilter min, MagFilter mag, WrapMode str = WrapMode::CLAMP_TO_EDGE) noexcept {
        mParams.filterMin = min;
        mParams.filterMag = mag;
        mParams.wrapS = mParams.wrapT = mParams.wrapR = str;
    }

    TextureSampler(MinFilter min, MagFilter mag, WrapMode s, WrapMode t, WrapMode r) noexcept {
        mParams.filterMin = min;
        mParams.filterMag = mag;
        mParams.wrapS = s;
        mParams.wrapT = t;
        mParams.wrapR = r;
    }

    explicit TextureSampler(CompareMode mode, CompareFunction func = CompareFunction::LE) noexcept {
        mParams.compareMode = mode;
        mParams.compareFunc = func;
    }

    void setMinFilter(MinFilter v) noexcept { mParams.filterMin = v; }
    void setMagFilter(MagFilter v) noexcept { mParams.filterMag = v; }
    void setWrapModeS(WrapMode v) noexcept { mParams.wrapS = v; }
    void setWrapModeT(WrapMode v) noexcept { mParams.wrapT = v; }
    void setWrapModeR(WrapMode v) noexcept { mParams.wrapR = v; }

    // Anisotropy rounded down to a power of two, at most 128.
    void setAnisotropy(float anisotropy) noexcept {
        // The range is tested as float first, so a huge or infinite value gives 128 without being
        // converted to int.
        int const clamped = anisotropy < 1.0f ? 1 : anisotropy > 128.0f ? 128 : int(anisotropy);
        uint8_t log2 = 0;
        // Stops at the largest log2 with (1 << log2) <= clamped. For 10, the tests against 2, 4
        // and 8 pass and 16 fails, leaving 3; the limits 1 and 128 give 0 and 7.
        while ((2 << log2) <= clamped) {
            ++log2;
        }
        mParams.anisotropyLog2 = log2;
    }

    // Leaving out func sets LE again; it does not keep the function chosen earlier.
    void setCompareMode(CompareMode mode, CompareFunction func = CompareFunction::LE) noexcept {
        mParams.compareMode = mode;
        mParams.compareFunc = func;
    }

    MinFilter getMinFilter() const noexcept { return mParams.filterMin; }
    MagFilter getMagFilter() const noexcept { return mParams.filterMag; }
    WrapMode getWrapModeS() const noexcept { return mParams.wrapS; }
    WrapMode getWrapModeT() const noexcept { return mParams.wrapT; }
    WrapMode getWrapModeR() const noexcept { return mParams.wrapR; }
    // Rebuilt from the stored exponent, so after setAnisotropy(10) this returns 8.
    float getAnisotropy() const noexcept { return float(1u << mParams.anisotropyLog2); }
    CompareMode getCompareMode() const noexcept { return mParams.compareMode; }
    CompareFunction getCompareFunction() const noexcept { return mParams.compareFunc; }

    backend::SamplerParams getSamplerParams() const noexcept { return mParams; }

private:
    backend::SamplerParams mParams{};
};

} // namespace filament

#endif
