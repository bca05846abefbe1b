#include "core/utils/prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/utils/thread_pool.hpp"

namespace brevora {

namespace {

// More workers than this only queue on the kernel's locks of one address space.
constexpr std::size_t kPrefaultWorkers = 4;

// The whole pages of `unit` bytes within the `bytes` bytes at `first`: where the first of them
// begins and where the last ends (no later than the start when there is none).
struct WholePages {
    std::uintptr_t start;
    std::uintptr_t end;
};

[[maybe_unused]] WholePages whole_pages(std::uintptr_t first, std::size_t bytes, std::uintptr_t unit) noexcept {
    return {(first + unit - 1) / unit * unit, (first + bytes) / unit * unit};
}

// Asks for huge pages over the whole huge pages within the range: one fault then maps 2 MiB
// instead of 4 KiB. Where the kernel gives none, the pages stay small.
void ask_huge_pages_over(std::uintptr_t first, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const auto [start, end] = whole_pages(first, bytes, kHugePageBytes);
    if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)first;
    (void)bytes;
#endif
}

}  // namespace

void ask_huge_pages(void* data, std::size_t bytes) {
    if (bytes >= kPrefaultMinBytes) ask_huge_pages_over(reinterpret_cast<std::uintptr_t>(data), bytes);
}

void map_pages(void* data, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto [start, end] = whole_pages(reinterpret_cast<std::uintptr_t>(data), bytes, page);
    if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

void prefault_pages(void* data, std::size_t bytes) {
    if (bytes < kPrefaultMinBytes) return;
    ask_huge_pages_over(reinterpret_cast<std::uintptr_t>(data), bytes);
#ifdef MADV_POPULATE_WRITE
    const std::size_t pieces = std::min(kPrefaultWorkers, ThreadPool::global_thread_count());
    if (pieces < 2) return;
    ThreadPool& pool = ThreadPool::global();
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto [start, end] = whole_pages(reinterpret_cast<std::uintptr_t>(data), bytes, page);
    const std::uintptr_t pages = end > start ? (end - start) / page : 0;
    std::vector<std::uintptr_t> bounds;
    for (std::size_t k = 0; k <= pieces; ++k) bounds.push_back(start + pages * k / pieces * page);
    std::vector<std::size_t> indices(pieces);
    for (std::size_t k = 0; k < pieces; ++k) indices[k] = k;
    pool.map(indices, [&](std::size_t k) {
        if (bounds[k + 1] == bounds[k]) return 0;
        return madvise(reinterpret_cast<void*>(bounds[k]), bounds[k + 1] - bounds[k], MADV_POPULATE_WRITE);
    });
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace brevora
