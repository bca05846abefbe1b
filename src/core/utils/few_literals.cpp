#include "core/utils/few_literals.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevora {

namespace {

constexpr std::size_t kMaxPairs = 16;

bool literal_at(std::string_view text, std::size_t at, std::span<const std::string_view> literals) noexcept {
    const std::string_view rest = text.substr(at);
    return std::any_of(literals.begin(), literals.end(), [rest](std::string_view literal) { return rest.starts_with(literal); });
}

#if defined(__SSE2__)
// The distinct pairs of first bytes of the literals, each byte repeated over a register; `fits`
// is false when there are more than kMaxPairs.
struct FirstPairs {
    __m128i first[kMaxPairs];
    __m128i second[kMaxPairs];
    std::size_t count = 0;
    bool fits = true;
};

FirstPairs first_pairs(std::span<const std::string_view> literals) noexcept {
    std::array<std::pair<char, char>, kMaxPairs> seen{};
    FirstPairs pairs;
    for (const std::string_view literal : literals) {
        const std::pair<char, char> pair{literal[0], literal[1]};
        if (std::find(seen.begin(), seen.begin() + pairs.count, pair) != seen.begin() + pairs.count) continue;
        if (pairs.count == kMaxPairs) {
            pairs.fits = false;
            return pairs;
        }
        seen[pairs.count] = pair;
        pairs.first[pairs.count] = _mm_set1_epi8(pair.first);
        pairs.second[pairs.count] = _mm_set1_epi8(pair.second);
        ++pairs.count;
    }
    return pairs;
}

// The first place at or after `at` from which sixteen places can no longer be tested at once
// (`at` itself when the pairs do not fit), or a place where a literal begins (then `found` is set).
std::size_t scan_sixteen_at_once(std::string_view text, std::size_t at, std::span<const std::string_view> literals,
                                 bool& found) noexcept {
    const FirstPairs pairs = first_pairs(literals);
    if (!pairs.fits) return at;
    const char* const data = text.data();
    for (; at + 17 <= text.size(); at += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
        __m128i hits = _mm_setzero_si128();
        for (std::size_t p = 0; p < pairs.count; ++p) {
            hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(first, pairs.first[p]),
                                                    _mm_cmpeq_epi8(second, pairs.second[p])));
        }
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(mask));
            if (literal_at(text, place, literals)) {
                found = true;
                return place;
            }
        }
    }
    return at;
}
#endif

}  // namespace

bool contains_any_of_few(std::string_view text, std::span<const std::string_view> literals) noexcept {
    std::size_t at = 0;
#if defined(__SSE2__)
    bool found = false;
    at = scan_sixteen_at_once(text, at, literals, found);
    if (found) return true;
#endif
    for (; at + 1 < text.size(); ++at) {
        if (literal_at(text, at, literals)) return true;
    }
    return false;
}

}  // namespace brevora
