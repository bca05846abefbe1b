#pragma once
// The sub-command words of a tool indexed by length and first byte, so that the words standing
// between separators in a text are counted in one pass over it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// The words of count_whitelist_hits as pieces of a text between separators are checked against
// them: a word without a separator stands between separators exactly where it is the whole piece
// between two of them, the first " " or "\n" and the second " " (or "\n" after a " "). A piece is
// compared only with the words of its length whose first byte falls in its first byte's bucket.
// The index holds no reference to its words: it is made once for a list and counts with that list.
class SeparatedWords {
public:
    // Null when a word is empty or holds a separator, or when there are more than 64 words.
    static std::optional<SeparatedWords> of(const std::vector<std::string>& words) noexcept;

    // The number of `words` (the list the index was made of) that are pieces of `lowered`,
    // counted up to `enough`. The separators are found sixteen bytes at a time.
    std::size_t count_in(std::string_view lowered, const std::vector<std::string>& words,
                         std::size_t enough) const noexcept;

private:
    SeparatedWords() = default;

    static std::size_t bucket(char first) noexcept { return static_cast<unsigned char>(first) & 63u; }

    // Marks the words that `piece` is, not marked before; the number marked.
    std::size_t take(std::string_view piece, const std::vector<std::string>& words,
                     std::uint64_t& found) const noexcept;

    std::array<std::uint64_t, 64> by_length_{};  // entry n - 1: the words of n bytes, one bit each
    std::array<std::uint64_t, 64> by_first_{};   // the words by the bucket of their first byte in lower case
};

}  // namespace brevora
