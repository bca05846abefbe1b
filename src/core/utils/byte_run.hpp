#pragma once
// The run of one byte repeated at the start or the end of a text, read eight bytes to a step: the
// rows of "=" and "*" that tools draw around their headers are most of their lines.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brevora {

namespace byte_run_detail {
// Eight copies of `byte`, as one word.
constexpr std::uint64_t eight_of(char byte) noexcept { return 0x0101010101010101ULL * static_cast<unsigned char>(byte); }
// The place, in memory order, of the first byte that is not zero in a word read from memory
// (the word is not zero).
inline std::size_t first_set_byte(std::uint64_t word) noexcept {
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(word) : std::countl_zero(word);
    return static_cast<std::size_t>(bits / 8);
}
}  // namespace byte_run_detail

// How many bytes at the start of `text` are `byte` (text.size() when all are).
inline std::size_t leading_run(std::string_view text, char byte) noexcept {
    const std::uint64_t eight = byte_run_detail::eight_of(byte);
    std::size_t run = 0;
    for (std::uint64_t word = 0; text.size() - run >= sizeof word; run += sizeof word) {
        std::memcpy(&word, text.data() + run, sizeof word);
        if (word != eight) return run + byte_run_detail::first_set_byte(word ^ eight);
    }
    while (run < text.size() && text[run] == byte) ++run;
    return run;
}

// How many bytes at the end of `text` are `byte` (text.size() when all are).
inline std::size_t trailing_run(std::string_view text, char byte) noexcept {
    const std::uint64_t eight = byte_run_detail::eight_of(byte);
    std::size_t run = 0;
    for (std::uint64_t word = 0; text.size() - run >= sizeof word; run += sizeof word) {
        std::memcpy(&word, text.data() + text.size() - run - sizeof word, sizeof word);
        if (word != eight) break;
    }
    while (run < text.size() && text[text.size() - run - 1] == byte) ++run;
    return run;
}

}  // namespace brevora
