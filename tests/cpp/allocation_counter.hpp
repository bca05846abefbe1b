// Counts the calling thread's heap allocations, so tests can show that a path allocates
// nothing. Replaces the global operator new: include it in one test source only.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace brevora::testing_support {

inline thread_local std::size_t t_allocation_count = 0;

// Allocations made by this thread so far.
inline std::size_t allocation_count() noexcept { return t_allocation_count; }

// The allocations of a second call of `body`: the first builds what is built once (patterns,
// tables, engines) and is not counted.
template <class Body>
std::size_t allocations_once_warm(Body&& body) {
    body();
    const std::size_t before = t_allocation_count;
    body();
    return t_allocation_count - before;
}

}  // namespace brevora::testing_support

// (g++ takes the malloc/free pair behind the replaced operators for a mismatch; it is correct.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++brevora::testing_support::t_allocation_count;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
