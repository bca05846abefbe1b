#pragma once
// Handing memory back to the system: the heap's free memory once a stage that freed much of it
// is done, and the pages of a buffer whose bytes are read for the last time.

#include <cstdint>
#include <string_view>

namespace brevora {

// Returns the whole free pages of every heap of the process to the system (with glibc's
// allocator; elsewhere it does nothing). What is allocated stays as it is.
void release_free_memory() noexcept;

// Gives back the pages of a buffer of the caller's behind a reader that reads its bytes for the
// last time, front to back; the buffer is then only freed or written anew. The memory stays the
// caller's; what it held is gone (it reads as zeros where the kernel drops the pages). Each call
// returns the whole pages before the offset that were not returned yet: whole huge pages for a
// buffer of kPrefaultMinBytes or more, which may be mapped in them, so that none is split into
// small ones. Does nothing where the kernel cannot.
class ReadPagesRelease {
public:
    explicit ReadPagesRelease(std::string_view buffer) noexcept;
    // No byte before `offset` is read again.
    void read_before(std::size_t offset) noexcept;

private:
    std::uintptr_t begin_;
    std::uintptr_t released_;  // an address up to which the pages are given back
    std::uintptr_t unit_;
};

}  // namespace brevora
