// Cache hints for the per-frame batches, which know the slots they are about to touch before
// the first one is needed.
#pragma once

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

} // namespace filament::core
