/*
 * Classifies characters, maps case, searches without regard to ASCII case, and trims and splits
 * UTF-8 text. Values below 0x80 are mostly settled by byte tests, and ICU is asked about what lies
 * beyond them. The white-space helpers hand back a byte length, with 0 for no white space, so one
 * result serves as both the test and the step. Trimming and splitting give views into the caller's
 * text, which must outlive them, while the case functions that return strings build new ones.
 */
#include "core/utils/unicode.hpp"

#include <algorithm>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include "core/utils/byte_run.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {
namespace {

bool has_property(char32_t c, UProperty property) noexcept {
    return u_hasBinaryProperty(static_cast<UChar32>(c), property) != 0;
}

bool is_ascii(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Length of the White_Space character that ends `text`, 0 when there is none.
std::size_t white_space_length_before_end(std::string_view text) noexcept {
    // Needs a non-empty text, since back() is undefined on an empty view; trim_end_decoded checks
    // for that before each call.
    const auto last = static_cast<unsigned char>(text.back());
    if (last < 0x80) return is_ascii_white_space(last) ? 1 : 0;
    const DecodedChar ch = decode_last_utf8(text);
    return ch.valid && is_white_space(ch.value) ? ch.length : 0;
}

// ICU takes 32-bit lengths, so very long texts are mapped in pieces cut at
// character boundaries.
constexpr std::size_t kCaseMapPiece = std::size_t{1} << 30;

template <typename Mapper>
std::string map_case(std::string_view text, Mapper mapper) {
    std::string out;
    // Only a first guess, as a mapping can change the byte length: U+0390 takes 2 bytes, and its
    // upper case is three characters of 2 bytes each. The sink appends to the string, so it grows
    // as needed and the pieces land in order.
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    while (!text.empty()) {
        std::string_view piece = text.size() > kCaseMapPiece ? prefix_floor(text, kCaseMapPiece) : text;
        // Should no character boundary be found, the piece is cut at the raw byte limit. An empty
        // piece would remove nothing from the text and the loop would never end.
        if (piece.empty()) piece = text.substr(0, kCaseMapPiece);
        UErrorCode status = U_ZERO_ERROR;
        mapper(icu::StringPiece(piece.data(), static_cast<int32_t>(piece.size())), sink, status);
        if (U_FAILURE(status)) throw std::bad_alloc();  // ICU fails only when out of memory
        text.remove_prefix(piece.size());
    }
    return out;
}

}  // namespace

// As in the tests that follow, code points under 0x80 are answered without a call into ICU.
bool is_white_space(char32_t c) noexcept {
    if (c < 0x80) return is_ascii_white_space(static_cast<unsigned char>(c));
    return has_property(c, UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t c) noexcept {
    if (c < 0x80) return is_ascii_alpha(static_cast<char>(c));
    return has_property(c, UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) noexcept {
    if (c < 0x80) return is_ascii_digit(static_cast<char>(c));
    // Goes by general category, so U+00BD (one half) and U+2167 (Roman numeral eight) count as
    // numeric, while an ideograph that means a number is a letter and does not.
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) noexcept {
    return is_alphabetic(c) || is_numeric(c);
}

bool is_lowercase(char32_t c) noexcept {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    return has_property(c, UCHAR_LOWERCASE);
}

bool is_uppercase(char32_t c) noexcept {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return has_property(c, UCHAR_UPPERCASE);
}

std::string to_ascii_lower(std::string_view text) {
    std::string out(text);
    make_ascii_lower(out);
    return out;
}

std::string to_ascii_upper(std::string_view text) {
    std::string out(text);
    make_ascii_upper(out);
    return out;
}

void make_ascii_lower(std::string& text) noexcept {
    for (char& c : text) c = to_ascii_lower(c);
}

void make_ascii_upper(std::string& text) noexcept {
    for (char& c : text) c = to_ascii_upper(c);
}

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
    // The sizes are compared first because std::equal takes its length from `a` alone and would
    // read past the end of a shorter `b`.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return to_ascii_lower(x) == to_ascii_lower(y); });
}

bool is_ascii_hex(std::string_view text) noexcept {
    // all_of is true for an empty range, so empty text is turned down separately.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_hex_digit(c); });
}

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view part) noexcept {
    return text.size() >= part.size() && eq_ignore_ascii_case(text.substr(0, part.size()), part);
}

namespace {

// contains_ignore_ascii_case for a part of one byte, or where no wide search is built: byte
// searches skip to the occurrences of the first byte in either case; each case keeps its next
// occurrence, so that the text is searched once for each.
bool contains_at_first_bytes(std::string_view text, std::string_view part) noexcept {
    // The part must not be empty, as front() is read here; contains_ignore_ascii_case has returned
    // by then for an empty one.
    const char lower = to_ascii_lower(part.front());
    const char upper = to_ascii_upper(part.front());
    std::size_t next_lower = text.find(lower);
    // A first byte without two cases is searched for once, with the other search marked as
    // exhausted.
    std::size_t next_upper = lower == upper ? std::string_view::npos : text.find(upper);
    while (true) {
        // npos is the largest size_t, so the minimum is a real place while either search still has
        // one. For "ab" in "Axab" the candidates are 2 and 0: place 0 fails, the upper-case search
        // runs out, and place 2 matches.
        const std::size_t at = std::min(next_lower, next_upper);
        if (at == std::string_view::npos) return false;
        if (starts_with_ignore_ascii_case(text.substr(at), part)) return true;
        if (at == next_lower) {
            next_lower = text.find(lower, at + 1);
        } else {
            next_upper = text.find(upper, at + 1);
        }
    }
}

}  // namespace

bool contains_ignore_ascii_case(std::string_view text, std::string_view part) noexcept {
    if (part.empty()) return true;
    if (part.size() > text.size()) return false;
#if defined(__SSE2__)
    if (part.size() >= 2) {
        // Sixteen places at a time are tested for the part's first two bytes, each byte with
        // 0x20 set: in either case a letter then reads as its small letter (other bytes may
        // match one more byte, which the whole comparison then turns down).
        const __m128i first = _mm_set1_epi8(static_cast<char>(part[0] | 0x20));
        // Setting the bit maps '[' (0x5B) and '{' (0x7B) to the same value, which is why a hit
        // here is only a candidate. Reading part[1] relies on the size test above.
        const __m128i second = _mm_set1_epi8(static_cast<char>(part[1] | 0x20));
        const __m128i case_bit = _mm_set1_epi8(0x20);
        // Cannot wrap around, because a part longer than the text has already been turned down.
        const std::size_t last = text.size() - part.size();  // the last place the part may begin
        std::size_t at = 0;
        // Each round reads the bytes at to at + 16, the last through the load shifted by one.
        // Since `last` is at most text.size() - 2, that stays inside the text. With 40 bytes of
        // text and a part of 4, `last` is 36: rounds run at 0 and 16, and the loop below tests
        // places 32 to 36.
        for (; at + 16 <= last; at += 16) {
            const auto* p = reinterpret_cast<const __m128i*>(text.data() + at);
            const __m128i here = _mm_or_si128(_mm_loadu_si128(p), case_bit);
            const __m128i next = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + 1)),
                                              case_bit);
            // Bit k is set when the byte at at + k matches the part's first byte and the one after
            // it matches the second.
            unsigned mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, first), _mm_cmpeq_epi8(next, second))));
            // Visits the set bits from the lowest up, clearing one each time: a mask of 0b0110
            // gives offsets 1 and 2.
            for (; mask != 0; mask &= mask - 1) {
                const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(mask));
                if (eq_ignore_ascii_case(text.substr(place, part.size()), part)) return true;
            }
        }
        // Takes the places left over, or all of them when the text is too short for a round of
        // sixteen.
        for (; at <= last; ++at) {
            if (eq_ignore_ascii_case(text.substr(at, part.size()), part)) return true;
        }
        return false;
    }
#endif
    return contains_at_first_bytes(text, part);
}

std::string to_unicode_lower(std::string_view text) {
    if (is_ascii(text)) return to_ascii_lower(text);
    return map_case(text, [](icu::StringPiece piece, icu::ByteSink& sink, UErrorCode& status) {
        icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
    });
}

std::string to_unicode_upper(std::string_view text) {
    if (is_ascii(text)) return to_ascii_upper(text);
    return map_case(text, [](icu::StringPiece piece, icu::ByteSink& sink, UErrorCode& status) {
        icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
    });
}

// An index at or past the end gives 0, as does a malformed sequence, so callers can step forward
// by the result without a bounds check of their own.
std::size_t white_space_length_at(std::string_view text, std::size_t i) noexcept {
    if (i >= text.size()) return 0;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) return is_ascii_white_space(byte) ? 1 : 0;
    const DecodedChar ch = decode_utf8(text, i);
    return ch.valid && is_white_space(ch.value) ? ch.length : 0;
}

std::string_view unicode_detail::trim_start_decoded(std::string_view text) noexcept {
    // Indentation is mostly blanks, passed a word of eight at a time.
    std::size_t i = leading_run(text, ' ');
    // An ASCII byte is told without a call; only a byte beyond ASCII is decoded.
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t len = byte < 0x80 ? (is_ascii_white_space(byte) ? 1 : 0) : white_space_length_at(text, i);
        if (len == 0) break;
        i += len;
    }
    // When everything was white space, i equals the size and substr gives an empty view at the end
    // of the text.
    return text.substr(i);
}

std::string_view unicode_detail::trim_end_decoded(std::string_view text) noexcept {
    // The emptiness test has to come first, because the helper reads the last byte.
    while (!text.empty()) {
        const std::size_t len = white_space_length_before_end(text);
        if (len == 0) break;
        text.remove_suffix(len);
    }
    return text;
}

std::string_view trim(std::string_view text) noexcept {
    return trim_end(trim_start(text));
}

std::string_view trim_any(std::string_view text, std::string_view bytes) noexcept {
    return trim_end_any(trim_start_any(text, bytes), bytes);
}

std::string_view trim_start_any(std::string_view text, std::string_view bytes) noexcept {
    const std::size_t first = text.find_first_not_of(bytes);
    // When every byte is trimmed, the result is still a view into `text`, empty and placed at its
    // end; trim_end_any gives one at its start.
    return first == std::string_view::npos ? text.substr(text.size()) : text.substr(first);
}

std::string_view trim_end_any(std::string_view text, std::string_view bytes) noexcept {
    const std::size_t last = text.find_last_not_of(bytes);
    // `last` is an index, so one is added to make a length: trimming "-" from "ab--" finds 1 and
    // keeps 2 bytes.
    return last == std::string_view::npos ? text.substr(0, 0) : text.substr(0, last + 1);
}

std::string_view trim_spaces_tabs(std::string_view text) noexcept {
    return trim_any(text, " \t");
}

std::string_view trim_start_spaces_tabs(std::string_view text) noexcept {
    return trim_start_any(text, " \t");
}

std::string_view trim_end_spaces_tabs(std::string_view text) noexcept {
    return trim_end_any(text, " \t");
}

bool is_blank(std::string_view text) noexcept {
    return trim_start(text).empty();
}

WhitespaceWords::Cursor::Cursor(std::string_view text, std::size_t pos) noexcept
    : text_(text) {
    load(pos);
}

// Continues right after the current word. At the end the word is empty and the position is the
// text's size, so a further call changes nothing.
void WhitespaceWords::Cursor::advance() noexcept {
    load(pos_ + word_.size());
}

void WhitespaceWords::Cursor::load(std::size_t from) noexcept {
    while (const std::size_t len = white_space_length_at(text_, from)) from += len;
    // Clamps a start beyond the end, for which substr would throw and, in a noexcept function, end
    // the program. In " ab  c", load(0) gives position 1 and "ab", load(3) gives position 5 and
    // "c", and load(6) gives position 6 and an empty word.
    pos_ = std::min(from, text_.size());
    std::size_t end = pos_;
    while (end < text_.size() && white_space_length_at(text_, end) == 0) {
        // Moves on by a character's length, so that white space is looked for where a character
        // begins and not at its inner bytes.
        end += char_length_at(text_, end);
    }
    word_ = text_.substr(pos_, end - pos_);
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::string_view word : whitespace_words(text)) out.push_back(word);
    return out;
}

}  // namespace brevora
