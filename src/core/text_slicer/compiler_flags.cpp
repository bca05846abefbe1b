#include "core/text_slicer/compiler_flags.hpp"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/utils/regex.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

const LazyRegex g_compiler_flag{kCompilerFlagPattern, "E_TEXT_SLICER_REGEX_MACRO_COMPILE"};

constexpr std::size_t kNoMatch = std::string_view::npos;
// The scanner cannot decide; the expression takes over from this position.
constexpr std::size_t kUndecided = kNoMatch - 1;

bool is_flag_body(unsigned char c) noexcept {
    return is_ascii_word_byte(static_cast<char>(c)) || c == '.' || c == '-' || c == '+' || c == '=';
}
bool is_level(unsigned char c) noexcept { return is_ascii_digit(static_cast<char>(c)) || c == 'z'; }
// The letters after "-" that open a flag of a name and a body ("-DNAME", "-fPIC", "-o", ...).
bool opens_named_flag(char c) noexcept {
    switch (c) {
        case 'D': case 'I': case 'U': case 'L': case 'f': case 'W': case 'o': case 'm': return true;
        default: return false;
    }
}

// Whether a flag may begin with "-" and this byte: the bytes after "-" that match_end_at reads.
bool may_open_flag(char c) noexcept { return opens_named_flag(c) || c == 's' || c == 'O' || c == 'p'; }

// The first "-" at or after `from` that a byte which may open a flag follows; npos when there
// is none. Sixteen positions at a time with SSE2, so that the dashes of dates and words cost no
// search of their own.
std::size_t find_flag_dash(std::string_view text, std::size_t from) noexcept {
    const char* const data = text.data();
    const std::size_t size = text.size();
#if defined(__SSE2__)
    for (; size >= 17 && from <= size - 17; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        auto dashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'))));
        for (; dashes != 0; dashes &= dashes - 1) {
            const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(dashes));
            if (may_open_flag(data[at + 1])) return at;
        }
    }
#endif
    for (; from + 1 < size; ++from) {
        if (data[from] == '-' && may_open_flag(data[from + 1])) return from;
    }
    return std::string_view::npos;
}

// The end of the longest run of `accepts` bytes from `from`, or kUndecided when the run stops
// at a non-ASCII byte (which may be a Unicode word character).
template <class Accepts>
std::size_t run_end(std::string_view text, std::size_t from, Accepts accepts) noexcept {
    std::size_t i = from;
    while (i < text.size() && accepts(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) return kUndecided;
    return i;
}

// The end of the match that starts at the "-" at `i`, kNoMatch, or kUndecided. The
// alternatives "-Wall", "-Wextra", "-fPIC" and "-fomit-frame-pointer" are covered by the first.
std::size_t match_end_at(std::string_view text, std::size_t i) noexcept {
    if (i + 1 >= text.size()) return kNoMatch;
    const char kind = text[i + 1];
    if (opens_named_flag(kind)) {
        const std::size_t end = run_end(text, i + 2, is_flag_body);
        return end == kUndecided || end > i + 2 ? end : kNoMatch;
    }
    if (text.substr(i, 5) == "-std=") {
        const std::size_t end = run_end(text, i + 5, is_ascii_word_byte);
        return end == kUndecided || end > i + 5 ? end : kNoMatch;
    }
    if (kind == 'O') {
        std::size_t end = i + 2;
        while (end < text.size() && is_level(static_cast<unsigned char>(text[end]))) ++end;
        return end > i + 2 ? end : kNoMatch;
    }
    if (text.substr(i, 5) == "-pipe") return i + 5;
    return kNoMatch;
}

}  // namespace

std::vector<std::string> find_compiler_flags(std::string_view text) {
    std::vector<std::string> flags;
    std::size_t from = 0;
    while (from < text.size()) {
        // A "-" that no such byte follows begins no match.
        const std::size_t i = find_flag_dash(text, from);
        if (i == std::string_view::npos) break;
        const std::size_t end = match_end_at(text, i);
        if (end == kUndecided) {
            // No expression feature looks behind a match, so the rest is searched on its own.
            for (const RegexMatch& match : g_compiler_flag->find_iter(text.substr(i))) flags.emplace_back(match.text);
            break;
        }
        if (end == kNoMatch) {
            from = i + 1;
            continue;
        }
        flags.emplace_back(text.substr(i, end - i));
        from = end;
    }
    return flags;
}

}  // namespace brevora
