/*
 * Decodes, validates, slices and encodes UTF-8 held in byte strings. Decoding rests on decode_raw,
 * which checks a sequence against the rules of its lead byte and stops at the first byte that
 * breaks them. The public decoders pass on only the character, while find_utf8_error also uses the
 * truncated flag to tell a bad sequence from an unfinished one. Each decoded sequence, valid or
 * not, covers at least one byte, so loops that step by its length always advance.
 */
#include "core/utils/utf8.hpp"

#include "core/utils/ascii_run.hpp"

#include <cstring>

#include <fmt/format.h>

namespace brevora {
namespace {

// Result of decoding one sequence; `truncated` marks an invalid sequence that
// was still well formed when the text ended.
struct RawDecode {
    DecodedChar ch;
    bool truncated = false;
};

// Accepted range of the second byte of a sequence, by lead byte (the first
// byte check excludes overlong forms and surrogates).
struct LeadInfo {
    std::uint8_t length;  // 0 for a byte that cannot start a sequence
    unsigned char second_lo;
    unsigned char second_hi;
    // The lead byte's payload bits, below which decode_raw shifts in six bits per following byte.
    char32_t initial;
};

// C0 and C1 could only begin overlong forms, F5 and above would pass U+10FFFF, and 80 to BF are
// continuation bytes; all of them end at length 0.
constexpr LeadInfo lead_info(unsigned char b) noexcept {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF, static_cast<char32_t>(b & 0x1F)};
    // E0 and ED must be tested before the E1 to EF range, which contains ED. A second byte below
    // A0 after E0 would be overlong, and one above 9F after ED would make a surrogate.
    if (b == 0xE0) return {3, 0xA0, 0xBF, 0};
    if (b == 0xED) return {3, 0x80, 0x9F, 0xD};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF, static_cast<char32_t>(b & 0x0F)};
    // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
    // U+10FFFF.
    if (b == 0xF0) return {4, 0x90, 0xBF, 0};
    if (b == 0xF4) return {4, 0x80, 0x8F, 4};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF, static_cast<char32_t>(b & 0x07)};
    return {0, 0, 0, 0};
}

// Needs i < text.size(). For E2 82 AC the value goes from 2 to 0x82 to 0x20AC, the euro sign.
RawDecode decode_raw(std::string_view text, std::size_t i) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char b0 = bytes[i];
    if (b0 < 0x80) return {{b0, 1, true}, false};
    const LeadInfo info = lead_info(b0);
    if (info.length == 0) return {{kReplacementChar, 1, false}, false};
    char32_t value = info.initial;
    for (std::uint8_t k = 1; k < info.length; ++k) {
        // The k bytes so far were well formed, so they form the invalid piece: a text ending in E2
        // 82 gives length 2 and truncated.
        if (i + k >= text.size()) return {{kReplacementChar, k, false}, true};
        const unsigned char b = bytes[i + k];
        const unsigned char lo = k == 1 ? info.second_lo : 0x80;
        const unsigned char hi = k == 1 ? info.second_hi : 0xBF;
        // The offending byte is not counted, as it may start a character of its own: E2 41 gives
        // an invalid piece of length 1, then "A".
        if (b < lo || b > hi) return {{kReplacementChar, k, false}, false};
        value = (value << 6) | (b & 0x3F);
    }
    return {{value, info.length, true}, false};
}

// Call only once a check has failed: the last branch takes `end` as the culprit whenever `begin`
// is a boundary.
[[noreturn]] void throw_boundary(std::string_view text, std::size_t begin, std::size_t end) {
    if (begin > end || end > text.size()) {
        throw Utf8BoundaryError(fmt::format("byte range {}..{} is out of bounds of a text of {} bytes",
                                            begin, end, text.size()));
    }
    const std::size_t bad = is_char_boundary(text, begin) ? end : begin;
    throw Utf8BoundaryError(fmt::format("byte index {} is not a char boundary", bad));
}

}  // namespace

DecodedChar decode_utf8(std::string_view text, std::size_t i) noexcept {
    return decode_raw(text, i).ch;
}

DecodedChar decode_last_utf8(std::string_view text) noexcept {
    const std::size_t n = text.size();
    // No sequence is longer than 4 bytes, so the search for a lead byte goes back no further.
    const std::size_t lowest = n >= 4 ? n - 4 : 0;
    for (std::size_t start = n - 1;; --start) {
        const auto byte = static_cast<unsigned char>(text[start]);
        if (!is_utf8_continuation(byte)) {
            const DecodedChar ch = decode_utf8(text, start);
            // The sequence must also reach the end: in 41 80 the "A" is valid but leaves the last
            // byte over, so that byte counts as invalid.
            if (ch.valid && start + ch.length == n) return ch;
            break;
        }
        // Tested before the decrement, so `start` cannot wrap below 0.
        if (start == lowest) break;
    }
    return {kReplacementChar, 1, false};
}

std::optional<Utf8Error> find_utf8_error(std::string_view text) noexcept {
    std::size_t i = 0;
    while (true) {
        i = skip_ascii(text, i);
        if (i >= text.size()) return std::nullopt;
        const RawDecode d = decode_raw(text, i);
        if (!d.ch.valid) {
            Utf8Error error{i, std::nullopt};
            // The length stays empty for a sequence cut off by the end, which more bytes might
            // still complete.
            if (!d.truncated) error.error_len = d.ch.length;
            return error;
        }
        i += d.ch.length;
    }
}

bool is_valid_utf8(std::string_view text) noexcept {
    return !find_utf8_error(text).has_value();
}

bool is_char_boundary(std::string_view text, std::size_t i) noexcept {
    // The end is accepted before the byte lookup below, which has no byte to read there.
    if (i == 0 || i == text.size()) return true;
    if (i > text.size()) return false;
    return !is_utf8_continuation(static_cast<unsigned char>(text[i]));
}

std::size_t floor_char_boundary(std::string_view text, std::size_t i) noexcept {
    // From here the walk down ends at 0 at the latest, since 0 counts as a boundary.
    if (i >= text.size()) return text.size();
    while (!is_char_boundary(text, i)) --i;
    return i;
}

std::size_t ceil_char_boundary(std::string_view text, std::size_t i) noexcept {
    if (i >= text.size()) return text.size();
    while (!is_char_boundary(text, i)) ++i;
    return i;
}

std::string_view substr_checked(std::string_view text, std::size_t begin, std::size_t end) {
    // is_char_boundary is false past the end, so these tests cover the bounds as well.
    if (begin > end || !is_char_boundary(text, begin) || !is_char_boundary(text, end)) {
        throw_boundary(text, begin, end);
    }
    return text.substr(begin, end - begin);
}

std::string_view substr_checked(std::string_view text, std::size_t begin) {
    return substr_checked(text, begin, text.size());
}

std::size_t char_count(std::string_view text) noexcept {
    std::size_t count = 0;
    std::size_t i = 0;
    while (true) {
        const std::size_t next = skip_ascii(text, i);
        // Each skipped ASCII byte is one character; the sequence that stopped the skip is added
        // below.
        count += next - i;
        if (next >= text.size()) return count;
        i = next + char_length_at(text, next);
        ++count;
    }
}

std::string_view first_chars(std::string_view text, std::size_t n) noexcept {
    std::size_t i = 0;
    for (std::size_t taken = 0; taken < n && i < text.size(); ++taken) {
        i += char_length_at(text, i);
    }
    return text.substr(0, i);
}

std::string_view prefix_floor(std::string_view text, std::size_t max_bytes) noexcept {
    // A limit inside a character drops that character: a two-byte letter with a limit of 1 gives
    // an empty prefix.
    return text.substr(0, floor_char_boundary(text, max_bytes));
}

std::string to_utf8_lossy(std::string_view text) {
    std::optional<Utf8Error> error = find_utf8_error(text);
    if (!error) return std::string(text);
    std::string out;
    // U+FFFD takes 3 bytes and may replace a single one, so the copy can outgrow the text; 8 is a
    // little slack.
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (error) {
        out.append(text.substr(i, error->valid_up_to));
        push_utf8(out, kReplacementChar);
        // valid_up_to counts from i, not from the start of the text. A truncated end has no
        // length, so the rest of the text is skipped and i lands on text.size().
        i += error->valid_up_to + error->error_len.value_or(text.size() - i - error->valid_up_to);
        error = find_utf8_error(text.substr(i));
    }
    out.append(text.substr(i));
    return out;
}

void push_utf8(std::string& out, char32_t c) {
    // Replaced before the length is chosen, so that U+FFFD takes the three-byte branch.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementChar;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E9 becomes C3 A9: its upper bits 3 join C0 and its low six bits 29 join 80.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

Utf8Chars::Cursor::Cursor(std::string_view text, std::size_t offset) noexcept : text_(text) {
    item_.offset = offset;
    load();
}

void Utf8Chars::Cursor::advance() noexcept {
    item_.offset += item_.ch.length;
    load();
}

void Utf8Chars::Cursor::load() noexcept {
    // At the end the item is a default one of length 0, so nothing is read and a further advance
    // stays in place.
    item_.ch = item_.offset < text_.size() ? decode_utf8(text_, item_.offset) : DecodedChar{};
}

}  // namespace brevora
