#pragma once
// Memory for a large table read at random: in huge pages where the table fills whole ones, so
// that one address-translation entry covers 2 MiB of it instead of 4 KiB.

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "core/utils/prefault.hpp"

namespace brevora {

// `bytes` bytes (at least kHugePageBytes) aligned to kHugePageBytes, huge pages asked for over
// them; freed with std::free. Throws std::bad_alloc when none can be had.
void* allocate_in_huge_pages(std::size_t bytes);

// An allocator whose blocks of kHugePageBytes or more lie in huge pages; smaller ones come from
// the usual heap.
template <class T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() noexcept = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n * sizeof(T) < kHugePageBytes) return std::allocator<T>().allocate(n);
        return static_cast<T*>(allocate_in_huge_pages(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kHugePageBytes) {
            std::allocator<T>().deallocate(p, n);
        } else {
            std::free(p);
        }
    }

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace brevora
