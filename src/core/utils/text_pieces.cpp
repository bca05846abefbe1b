/*
 * Narrows views by moving their ends, so the pieces point into the caller's text and are valid
 * only while its bytes are.
 */
#include "core/utils/text_pieces.hpp"

#include <algorithm>
#include <functional>

#include "core/utils/numbers.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

bool lies_within(std::string_view piece, std::string_view text) noexcept {
    // Unlike the built-in <=, this orders pointers into unrelated buffers too.
    const std::less_equal<const char*> at_or_before;
    return at_or_before(text.data(), piece.data()) && at_or_before(piece.data() + piece.size(), text.data() + text.size());
}

std::string_view trim_start_repeats(std::string_view text, std::string_view prefix) noexcept {
    // Every text starts with the empty prefix and removing it shortens nothing, so the loop would
    // never end.
    if (prefix.empty()) return text;
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return text;
}

std::string_view trim_end_repeats(std::string_view text, std::string_view suffix) noexcept {
    if (suffix.empty()) return text;
    while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
    return text;
}

std::optional<std::string_view> between_first_and_second(std::string_view text,
                                                         std::string_view separator) noexcept {
    if (separator.empty()) return std::nullopt;
    const std::size_t first = text.find(separator);
    if (first == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(first + separator.size());
    // Without a second separator find gives npos, and substr keeps the whole rest.
    return rest.substr(0, rest.find(separator));
}

std::optional<std::uint64_t> first_unsigned_word(std::string_view text) noexcept {
    for (std::string_view word : whitespace_words(text)) {
        if (const std::optional<std::uint64_t> value = parse_u64(word)) return value;
    }
    return std::nullopt;
}

std::vector<std::string_view> line_pieces(std::string_view text, std::size_t count) {
    std::vector<std::string_view> pieces;
    // A piece before the last is longer than step, so at most `count` come out. "a\nb\nc" in two:
    // step is 5 / 2 + 1 = 3, the "\n" at 3 ends the first piece, and "c", shorter than step, is
    // the last.
    const std::size_t step = text.size() / std::max<std::size_t>(count, 1) + 1;
    while (!text.empty()) {
        const std::size_t lf = step < text.size() ? text.find('\n', step) : std::string_view::npos;
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        pieces.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return pieces;
}

}  // namespace brevora
