/*
 * Shorthand for GCC and Clang attributes and branch hints, plus two feature flags.
 */
#ifndef TNT_UTILS_COMPILER_H
#define TNT_UTILS_COMPILER_H

#define UTILS_PUBLIC __attribute__((visibility("default")))
#define UTILS_PRIVATE __attribute__((visibility("hidden")))
#define UTILS_NORETURN __attribute__((noreturn))
#define UTILS_NOINLINE __attribute__((noinline))
#define UTILS_ALWAYS_INLINE inline __attribute__((always_inline))
#define UTILS_UNUSED __attribute__((unused))
// The !! turns any nonzero value into 1, so a pointer or a 4 matches the expected value.
#define UTILS_LIKELY(exp) (__builtin_expect(!!(exp), 1))
#define UTILS_UNLIKELY(exp) (__builtin_expect(!!(exp), 0))
#define UTILS_RESTRICT __restrict__
#define UTILS_HAS_THREADING 1
#define UTILS_HAS_RTTI 1

#endif // TNT_UTILS_COMPILER_H
