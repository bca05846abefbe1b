#include "core/stream_reader/lines_opening_with.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevora {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The index of the first `end` byte at or after `from` that `first` follows, or kNone.
std::size_t find_pair(std::string_view text, char end, char first, std::size_t from) noexcept {
    const char* const data = text.data();
    const std::size_t n = text.size();
    std::size_t at = from;
#if defined(__SSE2__)
    constexpr std::size_t kStep = 16;
    const __m128i ends = _mm_set1_epi8(end);
    const __m128i firsts = _mm_set1_epi8(first);
    for (; at + kStep < n; at += kStep) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
        const int hits = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, ends), _mm_cmpeq_epi8(next, firsts)));
        if (hits != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    for (; at + 1 < n; ++at) {
        if (data[at] == end && data[at + 1] == first) return at;
    }
    return kNone;
}

}  // namespace

std::size_t LinesOpeningWith::next_start() noexcept {
    const std::size_t n = text_.size();
    while (position_ < n) {
        if (text_[position_] == first_) return position_;
        if (in_tail_) {
            const std::size_t cr = find_pair(text_, '\r', first_, position_);
            return cr == kNone ? kNone : cr + 1;
        }
        // Up to the last "\n", a line starts after each "\n"; the first line of the tail too.
        if (const std::size_t lf = find_pair(text_, '\n', first_, position_); lf != kNone) return lf + 1;
        in_tail_ = true;
        const std::size_t last_line_feed = text_.rfind('\n');
        const std::size_t tail = last_line_feed == kNone ? 0 : last_line_feed + 1;
        if (tail > position_) position_ = tail;
    }
    return kNone;
}

std::optional<std::string_view> LinesOpeningWith::next() noexcept {
    const std::size_t start = next_start();
    const std::size_t n = text_.size();
    if (start == kNone) {
        position_ = n;
        return std::nullopt;
    }
    // The line as LineIter reads it, ended by the next "\n" (less a "\r" before it) or, past the
    // last "\n", by a lone "\r".
    if (!in_tail_) {
        const std::size_t lf = text_.find('\n', start);
        if (lf != kNone) {
            position_ = lf + 1;
            const std::size_t end = lf > start && text_[lf - 1] == '\r' ? lf - 1 : lf;
            return text_.substr(start, end - start);
        }
        in_tail_ = true;
    }
    const std::size_t cr = text_.find('\r', start);
    position_ = cr == kNone ? n : cr + 1;
    return text_.substr(start, (cr == kNone ? n : cr) - start);
}

}  // namespace brevora
