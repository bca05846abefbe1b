// Short classifier words as one integer, so that the stop-word and token lookups compare integers:
// the bytes of a word of up to eight bytes, ASCII letters lower-cased, first byte highest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/utils/unicode.hpp"

namespace brevora {

inline constexpr std::size_t kPackedWordBytes = 8;

// Appends one byte of a word to its packed form.
constexpr std::uint64_t packed_append(std::uint64_t packed, char byte) noexcept {
    return (packed << 8) | static_cast<unsigned char>(to_ascii_lower(byte));
}

// Two words of 1 to 8 bytes that do not start with a NUL byte pack alike exactly when they are
// equal but for ASCII case; such a word never packs to 0.
constexpr std::uint64_t pack_word(std::string_view word) noexcept {
    std::uint64_t packed = 0;
    for (const char c : word) packed = packed_append(packed, c);
    return packed;
}

constexpr bool is_packable_word(std::string_view word) noexcept {
    return !word.empty() && word.size() <= kPackedWordBytes && word.front() != '\0';
}

}  // namespace brevora
