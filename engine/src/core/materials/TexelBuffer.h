// The bytes of one texture level. Allocated here (zeroed only when a write may leave some of
// them unset), or a decoder's own buffer taken over whole, so decoded texels are not copied.
#ifndef VELKARI_CORE_MATERIALS_TEXELBUFFER_H
#define VELKARI_CORE_MATERIALS_TEXELBUFFER_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <new>

namespace filament {

class TexelBuffer {
public:
    using Release = void (*)(void*);

    TexelBuffer() noexcept = default;
    // Takes `data` over; `release` frees it.
    TexelBuffer(uint8_t* data, size_t size, Release release) noexcept
        : mData(data), mSize(data ? size : 0), mRelease(release) {}
    // Throws std::bad_alloc when the memory is not there.
    static TexelBuffer allocate(size_t size, bool zeroed) {
        if (size == 0) {
            return {};
        }
        void* data = zeroed ? calloc(size, 1) : malloc(size);
        if (!data) {
            throw std::bad_alloc();
        }
        return TexelBuffer(static_cast<uint8_t*>(data), size, free);
    }

    TexelBuffer(TexelBuffer&& rhs) noexcept { swap(rhs); }
    TexelBuffer& operator=(TexelBuffer&& rhs) noexcept {
        TexelBuffer(static_cast<TexelBuffer&&>(rhs)).swap(*this);
        return *this;
    }
    TexelBuffer(TexelBuffer const&) = delete;
    TexelBuffer& operator=(TexelBuffer const&) = delete;
    ~TexelBuffer() {
        if (mData && mRelease) {
            mRelease(mData);
        }
    }

    uint8_t* data() noexcept { return mData; }
    uint8_t const* data() const noexcept { return mData; }
    size_t size() const noexcept { return mSize; }
    bool empty() const noexcept { return mSize == 0; }

private:
    void swap(TexelBuffer& rhs) noexcept {
        uint8_t* const data = mData;
        size_t const size = mSize;
        Release const release = mRelease;
        mData = rhs.mData, mSize = rhs.mSize, mRelease = rhs.mRelease;
        rhs.mData = data, rhs.mSize = size, rhs.mRelease = release;
    }

    uint8_t* mData = nullptr;
    size_t mSize = 0;
    Release mRelease = nullptr;
};

} // namespace filament

#endif
