#pragma once
// Large fresh allocations with their pages mapped by the pool, side by side, before one thread
// writes them: faulting a large buffer in page by page costs more than writing it.

#include <cstddef>

namespace brevora {

// Allocations of at least this many bytes are worth mapping ahead.
inline constexpr std::size_t kPrefaultMinBytes = std::size_t{8} << 20;
// The size of the huge pages such allocations ask for.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Maps the whole pages within `bytes` bytes at `data`, memory the caller owns, on a few pool
// workers; what the memory holds stays as it is. Does nothing below kPrefaultMinBytes, with one
// worker, or where the kernel cannot: the pages are then mapped as they are written.
void prefault_pages(void* data, std::size_t bytes);
// Maps the whole pages within `bytes` bytes at `data`, memory the caller owns, on the calling
// thread, leaving what it holds as it is; does nothing where the kernel cannot.
void map_pages(void* data, std::size_t bytes) noexcept;
// Only asks for huge pages over the buffer (from kPrefaultMinBytes on), whose pages are then
// mapped as they are written, 2 MiB per fault where the kernel gives them.
void ask_huge_pages(void* data, std::size_t bytes);

}  // namespace brevora
