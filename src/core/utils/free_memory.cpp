#include "core/utils/free_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace brevora {

void release_free_memory() noexcept {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void release_pages(std::string_view read) noexcept {
#ifdef MADV_DONTNEED
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(read.data());
    const std::uintptr_t start = (first + page - 1) / page * page;
    const std::uintptr_t end = (first + read.size()) / page * page;
    if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
#else
    (void)read;
#endif
}

}  // namespace brevora
