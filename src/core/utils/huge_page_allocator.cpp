#include "core/utils/huge_page_allocator.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace brevora {

void* allocate_in_huge_pages(std::size_t bytes) {
    // A whole number of huge pages, so that none is shared with other memory.
    const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* memory = std::aligned_alloc(kHugePageBytes, rounded);
    if (memory == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    (void)madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

}  // namespace brevora
