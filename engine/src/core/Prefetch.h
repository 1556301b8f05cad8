// Cache hints for the per-frame batches, which know the slots they are about to touch before
// the first one is needed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace filament::core {

// Asks for the cache line holding p. The empty asm keeps the hint where it is written: GCC takes
// a function that only reads and prefetches for pure, and drops a call to it whose result is unused.
inline void prefetchLine(const void* p) noexcept {
#if defined(__GNUC__)
    __builtin_prefetch(p);
    asm volatile("" : : "r"(p));
#else
    (void)p;
#endif
}

inline constexpr size_t kCacheLine = 64;

// Every line of [p, p + bytes).
inline void prefetchLines(const void* p, size_t bytes) noexcept {
    const auto first = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kCacheLine - 1);
    const auto end = reinterpret_cast<uintptr_t>(p) + bytes;
    for (uintptr_t line = first; line < end; line += kCacheLine) {
        prefetchLine(reinterpret_cast<const void*>(line));
    }
}

} // namespace filament::core
