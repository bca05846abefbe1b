/*
 * Counts which words of a list stand between separators in a text by walking the text once. Word i
 * owns bit i in one mask chosen by its length and one chosen by its first byte; each piece between
 * neighbouring separators is looked up by intersecting the two. Bits are list positions, so
 * counting needs the same list in the same order.
 */
#include "plugins/vcs_plugin/vcs_separated_words.hpp"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

std::optional<SeparatedWords> SeparatedWords::of(const std::vector<std::string>& words) noexcept {
    if (words.size() > 64) return std::nullopt;
    SeparatedWords index;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.empty() || word.size() > 64 || contains(word, ' ') || contains(word, '\n')) return std::nullopt;
        index.by_length_[word.size() - 1] |= std::uint64_t{1} << i;
        index.by_first_[bucket(to_ascii_lower(word.front()))] |= std::uint64_t{1} << i;
    }
    return index;
}

std::size_t SeparatedWords::count_in(std::string_view lowered, const std::vector<std::string>& words,
                                     std::size_t enough) const noexcept {
    std::uint64_t found = 0;
    std::size_t hits = 0;
    std::size_t before = std::string_view::npos;
    // Once every word is found nothing can be added, so a larger request still ends the scan
    // there.
    enough = std::min(enough, words.size());
    const auto separator_at = [&](std::size_t at) {
        // In "\ngit status\n" the separators at 0, 4 and 11 yield both words; "\nstatus\n" yields
        // none, having no blank beside it. A distance of 1 is an empty piece, whose length has no
        // entry in the index.
        if (before != std::string_view::npos && at - before >= 2 && (lowered[at] == ' ' || lowered[before] == ' ')) {
            hits += take(lowered.substr(before + 1, at - before - 1), words, found);
        }
        before = at;
    };
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i newline = _mm_set1_epi8('\n');
    for (; at + 16 <= lowered.size() && hits < enough; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lowered.data() + at));
        auto separators = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, blank), _mm_cmpeq_epi8(bytes, newline))));
        for (; separators != 0 && hits < enough; separators &= separators - 1) {
            separator_at(at + static_cast<std::size_t>(std::countr_zero(separators)));
        }
    }
#endif
    // Takes the bytes after the last full block; `before` carries over, so a piece may span both
    // loops.
    for (; at < lowered.size() && hits < enough; ++at) {
        if (lowered[at] == ' ' || lowered[at] == '\n') separator_at(at);
    }
    return hits;
}

std::size_t SeparatedWords::take(std::string_view piece, const std::vector<std::string>& words,
                                 std::uint64_t& found) const noexcept {
    if (piece.size() > 64) return 0;
    // 'a' and '!' share bucket 33, so the bytes must still be compared. Dropping found bits keeps
    // a repeated piece from counting twice.
    std::uint64_t candidates = by_length_[piece.size() - 1] & by_first_[bucket(piece.front())] & ~found;
    std::size_t marked = 0;
    for (; candidates != 0; candidates &= candidates - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(candidates));
        const std::string& word = words[i];
        const auto same = [](char w, char p) { return to_ascii_lower(w) == p; };
        if (std::equal(word.begin(), word.end(), piece.begin(), same)) {
            found |= std::uint64_t{1} << i;
            ++marked;
        }
    }
    return marked;
}

}  // namespace brevora
