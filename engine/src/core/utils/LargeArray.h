// Arrays of plain values that may run to many MB (a file's bytes, per-vertex data). Those of
// several MB get a mapping of their own, 2 MB aligned and marked for transparent huge pages:
// filling one then faults once per 2 MB instead of once per 4 KB page. Smaller ones, and
// systems without such mappings, use malloc. The values start uninitialised.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace filament {

namespace largearray {
// Memory for `bytes` (at least 1), mapped from `mapFrom` bytes on; `mapped` says how it is given
// back. Throws std::bad_alloc.
void* allocate(size_t bytes, bool& mapped, size_t mapFrom);
void release(void* memory, size_t bytes, bool mapped) noexcept;
// From this size on, memory is mapped rather than taken from malloc.
constexpr size_t kMappedFrom = size_t(4) << 20;
inline void* allocate(size_t bytes, bool& mapped) { return allocate(bytes, mapped, kMappedFrom); }
} // namespace largearray

template<typename T>
class LargeArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
            "a LargeArray holds plain values");
public:
    using value_type = T;

    LargeArray() noexcept = default;
    explicit LargeArray(size_t count) : mSize(count) {
        if (count > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        if (count) mData = static_cast<T*>(largearray::allocate(count * sizeof(T), mMapped));
    }
    LargeArray(const T* first, size_t count) : LargeArray(count) {
        if (count) std::memcpy(mData, first, count * sizeof(T));
    }
    LargeArray(LargeArray&& other) noexcept { swap(other); }
    LargeArray& operator=(LargeArray&& other) noexcept {
        LargeArray(std::move(other)).swap(*this);
        return *this;
    }
    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;
    ~LargeArray() {
        if (mData) largearray::release(mData, mSize * sizeof(T), mMapped);
    }

    T* data() noexcept { return mData; }
    const T* data() const noexcept { return mData; }
    size_t size() const noexcept { return mSize; }
    bool empty() const noexcept { return mSize == 0; }
    T& operator[](size_t i) noexcept { return mData[i]; }
    const T& operator[](size_t i) const noexcept { return mData[i]; }

    void swap(LargeArray& other) noexcept {
        std::swap(mData, other.mData);
        std::swap(mSize, other.mSize);
        std::swap(mMapped, other.mMapped);
    }

private:
    T* mData = nullptr;
    size_t mSize = 0;
    bool mMapped = false;
};

} // namespace filament
