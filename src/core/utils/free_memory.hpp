#pragma once
// Handing the heap's free memory back to the system, once a stage that freed much of it is done,
// so that what is freed by one thread's stage does not stay counted while the next one allocates.

namespace brevora {

// Returns the whole free pages of every heap of the process to the system (with glibc's
// allocator; elsewhere it does nothing). What is allocated stays as it is.
void release_free_memory() noexcept;

}  // namespace brevora
