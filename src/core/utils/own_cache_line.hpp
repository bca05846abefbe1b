#pragma once
// A value that shares its cache line with no other data, kept apart by padding instead of by
// alignment, so that an object holding it needs no over-aligned (slower) allocation.

#include <cstddef>

namespace brevora {

inline constexpr std::size_t kCacheLineBytes = 64;

template <class T>
struct OwnCacheLine {
    static_assert(sizeof(T) <= kCacheLineBytes);
    // Whatever line the value starts on, the bytes of that line before it and of its last line
    // after it are padding.
    char before[kCacheLineBytes];
    T value{};
    char after[kCacheLineBytes];
};

}  // namespace brevora
