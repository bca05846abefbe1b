#pragma once
// Handing memory back to the system: the heap's free memory once a stage that freed much of it
// is done, and the pages of a buffer whose bytes are read for the last time.

#include <string_view>

namespace brevora {

// Returns the whole free pages of every heap of the process to the system (with glibc's
// allocator; elsewhere it does nothing). What is allocated stays as it is.
void release_free_memory() noexcept;

// Returns the whole pages of `read` to the system: bytes of a buffer of the caller's that are read
// for the last time, the buffer then only freed or written anew. The memory stays the caller's;
// what it held is gone (it reads as zeros where the kernel drops the pages). So a text copied out
// piece by piece and its copy are not both held whole. Does nothing where the kernel cannot.
void release_pages(std::string_view read) noexcept;

}  // namespace brevora
