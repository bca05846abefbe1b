/*
 * Returns memory to the kernel by trimming the glibc heap or by madvise on whole pages behind a
 * front-to-back reader.
 */
#include "core/utils/free_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#include "core/utils/prefault.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace brevora {

namespace {

std::uintptr_t page_bytes() noexcept {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return page;
}

}  // namespace

void release_free_memory() noexcept {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

ReadPagesRelease::ReadPagesRelease(std::string_view buffer) noexcept
    : begin_(reinterpret_cast<std::uintptr_t>(buffer.data())),
      released_(begin_),
      unit_(buffer.size() >= kPrefaultMinBytes ? kHugePageBytes : page_bytes()) {}

void ReadPagesRelease::read_before(std::size_t offset) noexcept {
    // Rounding the start up and the end down spares pages that also hold bytes outside the range:
    // with units of 4096, addresses 5000 to 13000 release 8192 to 12288.
    const std::uintptr_t start = (released_ + unit_ - 1) / unit_ * unit_;
    const std::uintptr_t end = (begin_ + offset) / unit_ * unit_;
    if (end <= start) return;
#ifdef MADV_DONTNEED
    (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
#endif
    released_ = end;
}

}  // namespace brevora
