/*
 * Measures a run of one repeated byte from either end of a text by comparing whole words, then
 * settles the exact length byte by byte.
 */
#include "core/utils/byte_run.hpp"

#include <cstdint>
#include <cstring>

namespace brevora {

namespace {

// Eight copies of `byte`, as one word.
std::uint64_t eight_of(char byte) noexcept { return 0x0101010101010101ULL * static_cast<unsigned char>(byte); }

}  // namespace

std::size_t leading_run(std::string_view text, char byte) noexcept {
    const std::uint64_t eight = eight_of(byte);
    std::size_t run = 0;
    for (std::uint64_t word = 0; text.size() - run >= sizeof word; run += sizeof word) {
        std::memcpy(&word, text.data() + run, sizeof word);
        // The differing word may still begin with up to seven matching bytes, which the byte loop
        // below adds.
        if (word != eight) break;
    }
    while (run < text.size() && text[run] == byte) ++run;
    return run;
}

std::size_t trailing_run(std::string_view text, char byte) noexcept {
    const std::uint64_t eight = eight_of(byte);
    std::size_t run = 0;
    for (std::uint64_t word = 0; text.size() - run >= sizeof word; run += sizeof word) {
        // Reads the word that ends where the counted run begins. For "ab" and ten "=", one word
        // gives 8, four bytes remain, and the byte loop stops at "b" with 10.
        std::memcpy(&word, text.data() + text.size() - run - sizeof word, sizeof word);
        if (word != eight) break;
    }
    while (run < text.size() && text[text.size() - run - 1] == byte) ++run;
    return run;
}

}  // namespace brevora
