/*
 * Holds a heap copy of a character range together with its length, and adds a terminator for C
 * callers. Construction from characters ends in assign, copying allocates anew, and moves and
 * assignments exchange pointers through swap, so each buffer keeps a single owner that frees it.
 * Comparisons go through view and so depend on length and bytes, not on storage.
 */
#ifndef TNT_UTILS_CSTRING_H
#define TNT_UTILS_CSTRING_H

#include <utils/compiler.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace utils {

// An owned, immutable, null-terminated string. A default CString has no storage: c_str() is null.
class UTILS_PUBLIC CString {
public:
    using size_type = uint32_t;

    CString() noexcept = default;
    CString(const char* cstr) : CString(cstr, cstr ? std::strlen(cstr) : 0) {}
    // A null pointer leaves the string without storage whatever the length; a non-null pointer
    // with length 0 still allocates one byte, so c_str() is then "" and not null.
    CString(const char* cstr, size_t length) {
        if (cstr) {
            assign(cstr, length);
        }
    }
    explicit CString(std::string_view sv) : CString(sv.data(), sv.size()) {}

    CString(CString const& rhs) : CString(rhs.mData, rhs.mSize) {}
    CString(CString&& rhs) noexcept { swap(rhs); }
    CString& operator=(CString const& rhs) {
        // Copying before the swap keeps this string intact if the allocation throws, and makes
        // self-assignment harmless.
        CString tmp(rhs);
        swap(tmp);
        return *this;
    }
    CString& operator=(CString&& rhs) noexcept {
        // The old buffer passes to rhs and is freed when rhs goes.
        swap(rhs);
        return *this;
    }
    ~CString() noexcept { delete[] mData; }

    void swap(CString& rhs) noexcept {
        std::swap(mData, rhs.mData);
        std::swap(mSize, rhs.mSize);
    }

    const char* c_str() const noexcept { return mData; }
    const char* data() const noexcept { return mData; }
    size_type size() const noexcept { return mSize; }
    size_type length() const noexcept { return mSize; }
    bool empty() const noexcept { return mSize == 0; }
    const char* begin() const noexcept { return mData; }
    const char* end() const noexcept { return mData + mSize; }
    char operator[](size_type i) const noexcept { return mData[i]; }

    std::string_view view() const noexcept { return mData ? std::string_view{ mData, mSize } : std::string_view{}; }

    // A string without storage equals an allocated empty one.
    bool operator==(CString const& rhs) const noexcept { return view() == rhs.view(); }
    bool operator!=(CString const& rhs) const noexcept { return view() != rhs.view(); }
    bool operator<(CString const& rhs) const noexcept { return view() < rhs.view(); }

private:
    // Does not free an earlier buffer, so call it only while mData is null, as the constructor
    // does.
    void assign(const char* cstr, size_t length) {
        mData = new char[length + 1];
        std::memcpy(mData, cstr, length);
        mData[length] = '\0';
        mSize = size_type(length);
    }

    char* mData = nullptr;
    size_type mSize = 0;
};

} // namespace utils

#endif // TNT_UTILS_CSTRING_H
