/*
 * Hands out large blocks of memory, either as anonymous mappings aligned to 2 MB or from malloc,
 * and gives them back. The caller keeps the byte count and the mapped flag from allocation and
 * must return both, since they decide how the block is freed. The column functions at the end
 * reuse this for callers that want a mapping or nothing, and so need no flag.
 */
#include "core/utils/LargeArray.h"

#include <utils/SingleInstanceComponentManager.h>

#include <cstdint>
#include <cstdlib>

#if __has_include(<sys/mman.h>) && __has_include(<unistd.h>)
#include <sys/mman.h>
#include <unistd.h>
#define VELKARI_HAS_MMAP 1
#endif

namespace filament::largearray {

namespace {

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;

#ifdef VELKARI_HAS_MMAP
uintptr_t pageSize() noexcept {
    static const uintptr_t size = [] {
        const long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? uintptr_t(s) : uintptr_t(4096);
    }();
    return size;
}

// Divides rather than masks, so `to` need not be a power of two. The sum must not overflow.
uintptr_t roundUp(uintptr_t v, uintptr_t to) noexcept { return (v + to - 1) / to * to; }
#endif

} // namespace

void* allocate(size_t bytes, bool& mapped, size_t mapFrom) {
    mapped = false;
#ifdef VELKARI_HAS_MMAP
    // The upper bound keeps the rounding and the added slack from overflowing; larger requests go
    // to malloc.
    if (bytes >= mapFrom && bytes <= SIZE_MAX / 2) {
        // Room to start on a 2 MB boundary; the slack on either side is unmapped again.
        const uintptr_t length = roundUp(bytes, pageSize());
        // Mappings start on a page boundary, so at most 2 MB less one page is skipped to reach
        // alignment. With 4 KB pages, 5 MB reserves 7 MB less 4 KB.
        const uintptr_t reserve = length + kHugePage - pageSize();
        void* area = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                -1, 0);
        if (area == MAP_FAILED) throw std::bad_alloc();
        const uintptr_t begin = uintptr_t(area);
        const uintptr_t start = roundUp(begin, kHugePage);
        if (start > begin) munmap(area, start - begin);
        if (begin + reserve > start + length) {
            munmap(reinterpret_cast<void*>(start + length), begin + reserve - start - length);
        }
#ifdef MADV_HUGEPAGE
        // Only whole huge pages: a partly used one at the end would cost 2 MB resident.
        const uintptr_t huge = length / kHugePage * kHugePage;
        // Only a hint: its result is ignored because the mapping works with ordinary pages too. A
        // 5 MB block has its first 4 MB marked.
        if (huge) madvise(reinterpret_cast<void*>(start), huge, MADV_HUGEPAGE);
#endif
        mapped = true;
        return reinterpret_cast<void*>(start);
    }
#endif
    // malloc(0) may return null, which would look like a failure here.
    void* memory = std::malloc(bytes ? bytes : 1);
    if (!memory) throw std::bad_alloc();
    return memory;
}

void release(void* memory, size_t bytes, bool mapped) noexcept {
#ifdef VELKARI_HAS_MMAP
    if (mapped) {
        // Rounds as allocation did, so the whole mapping goes, including the tail of its last
        // page.
        munmap(memory, roundUp(bytes, pageSize()));
        return;
    }
#else
    (void)bytes;
    (void)mapped;
#endif
    std::free(memory);
}

} // namespace filament::largearray

namespace utils::details {

void* mapColumn(size_t bytes) noexcept {
#ifdef VELKARI_HAS_MMAP
    try {
        bool mapped = false;
        // Passing the size as its own threshold lets blocks below the usual limit be mapped too.
        void* memory = filament::largearray::allocate(bytes, mapped, bytes);
        if (mapped) return memory;
        // A malloc block can't be returned, because unmapColumn always unmaps.
        std::free(memory);
    } catch (const std::bad_alloc&) {
        // The column falls back to new[], which reports a real shortage itself.
    }
#else
    (void)bytes;
#endif
    return nullptr;
}

void unmapColumn(void* memory, size_t bytes) noexcept {
    filament::largearray::release(memory, bytes, true);
}

} // namespace utils::details
