#pragma once
// Pieces of a text picked by prefixes, suffixes and separators, as views into the text (no copies):
// repeated prefixes and suffixes removed, the field after a separator, "|" records cut into fields.
//
//   trim_start_repeats("cd cd /src", "cd ") == "/src";   between_first_and_second("a:b:c", ":") == "b"
//   auto f = split_at_most<4>("$XC|CD|4|/a|b");  // f.size() == 4, f[3] == "/a|b"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace brevora {

// The text without every leading repetition of `prefix`; an empty prefix removes nothing.
std::string_view trim_start_repeats(std::string_view text, std::string_view prefix) noexcept;
// The text without every trailing repetition of `suffix`; an empty suffix removes nothing.
std::string_view trim_end_repeats(std::string_view text, std::string_view suffix) noexcept;

// The text between the first and the second occurrence of `separator`, or from the first to the
// end when it occurs once (possibly empty); nothing when it does not occur or is empty.
std::optional<std::string_view> between_first_and_second(std::string_view text,
                                                         std::string_view separator) noexcept;

// Whether `piece` is a view into `text`: its bytes lie within those of `text`.
bool lies_within(std::string_view piece, std::string_view text) noexcept;

// The value of the first white-space-separated word that reads as an unsigned decimal number
// (ASCII digits with at most one leading "+", within 64 bits); nothing when no word does.
std::optional<std::uint64_t> first_unsigned_word(std::string_view text) noexcept;

// The text cut right after line feeds into about `count` pieces of about equal length (a line is
// never split): "a\nb\nc" in two gives "a\nb\n" and "c". The empty text gives none.
std::vector<std::string_view> line_pieces(std::string_view text, std::size_t count);

// At most N pieces of a text cut at a separator byte; the last piece keeps every further
// separator. A text without the separator is one piece, the empty text one empty piece.
template <std::size_t N>
class SplitPieces {
    static_assert(N >= 1, "a split gives at least one piece");

public:
    std::size_t size() const noexcept { return count_; }
    std::string_view operator[](std::size_t i) const noexcept { return pieces_[i]; }
    const std::string_view* begin() const noexcept { return pieces_.data(); }
    const std::string_view* end() const noexcept { return pieces_.data() + count_; }

private:
    template <std::size_t M>
    friend SplitPieces<M> split_at_most(std::string_view text, char separator) noexcept;

    std::array<std::string_view, N> pieces_{};
    std::size_t count_ = 0;
};

// Cuts `text` at `separator` into at most N pieces, as record readers split "|" fields.
template <std::size_t N>
SplitPieces<N> split_at_most(std::string_view text, char separator = '|') noexcept {
    SplitPieces<N> out;
    std::size_t start = 0;
    while (out.count_ + 1 < N) {
        const std::size_t cut = text.find(separator, start);
        if (cut == std::string_view::npos) break;
        out.pieces_[out.count_++] = text.substr(start, cut - start);
        start = cut + 1;
    }
    out.pieces_[out.count_++] = text.substr(start);
    return out;
}

}  // namespace brevora
