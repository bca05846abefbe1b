#pragma once
// Handing memory back to the system: the heap's free memory once a stage that freed much of it
// is done, and the pages of a buffer whose bytes are read for the last time.

#include <cstddef>

namespace brevora {

// Returns the whole free pages of every heap of the process to the system (with glibc's
// allocator; elsewhere it does nothing). What is allocated stays as it is.
void release_free_memory() noexcept;

// Returns the whole pages within `bytes` bytes at `data` to the system; the memory stays the
// caller's, but what it held is gone (it reads as zeros where the kernel drops the pages).
// For a buffer that is only freed after its bytes are copied out, so that the copy and the
// buffer are not both held whole. Does nothing where the kernel cannot.
void release_pages(char* data, std::size_t bytes) noexcept;

}  // namespace brevora
