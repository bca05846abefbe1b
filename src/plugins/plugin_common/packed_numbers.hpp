#pragma once
// Unsigned numbers packed into a text, 8 bytes each in the machine's order: the form in which a
// census of a whole input (WholeInput::derived gives a text) keeps line numbers that a slice
// looks up by index.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace brevora {

inline constexpr std::size_t kPackedNumberSize = sizeof(std::uint64_t);

inline void append_packed_number(std::string& out, std::uint64_t number) {
    out.append(reinterpret_cast<const char*>(&number), kPackedNumberSize);
}

// The number `index` of a text that holds at least index + 1 packed numbers.
inline std::uint64_t packed_number_at(std::string_view packed, std::size_t index) {
    std::uint64_t number = 0;
    std::memcpy(&number, packed.data() + index * kPackedNumberSize, kPackedNumberSize);
    return number;
}

}  // namespace brevora
