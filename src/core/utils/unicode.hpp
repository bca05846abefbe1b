// Unicode character classes, case mapping, White_Space trimming and word splitting.
// ASCII takes a fast path; other characters are looked up in ICU's character data.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/cursor_iterator.hpp"

namespace brevora {

// White_Space property: 9 to 13, 32, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c) noexcept;
// Alphabetic property.
bool is_alphabetic(char32_t c) noexcept;
// General category Nd, Nl or No.
bool is_numeric(char32_t c) noexcept;
// Alphabetic or numeric.
bool is_alphanumeric(char32_t c) noexcept;
// Lowercase and Uppercase properties.
bool is_lowercase(char32_t c) noexcept;
bool is_uppercase(char32_t c) noexcept;

constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_hex_digit(char c) noexcept {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Whether the text is not empty and made of 0-9, a-f and A-F only.
bool is_ascii_hex(std::string_view text) noexcept;
// Whether a text may begin with a character that a pattern's "\d" takes (the pattern classes
// are Unicode): it begins with an ASCII digit or with a byte beyond ASCII.
constexpr bool may_start_with_digit(std::string_view text) noexcept {
    return !text.empty() && (static_cast<unsigned char>(text.front()) >= 0x80 || is_ascii_digit(text.front()));
}
constexpr bool is_ascii_upper(char c) noexcept { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char c) noexcept { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_alpha(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_alphanumeric(char c) noexcept {
    return is_ascii_digit(c) || is_ascii_alpha(c);
}
// An ASCII letter, digit or "_": a byte of a word or a name as programs write them.
constexpr bool is_ascii_word_byte(char c) noexcept { return is_ascii_alphanumeric(c) || c == '_'; }
// A blank or a tab: what separates the words of a command line or of an aligned column.
constexpr bool is_blank_or_tab(char c) noexcept { return c == ' ' || c == '\t'; }
// Space, tab, LF, VT, FF and CR: the white space of ASCII.
constexpr bool is_ascii_white_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Space, tab, LF, FF and CR: the white space of HTML (no VT), which leaves every other space
// (a no-break space, an em space) to the text.
constexpr bool is_html_white_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
constexpr char to_ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
constexpr char to_ascii_upper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Copies with A-Z (resp. a-z) mapped; every other byte unchanged.
std::string to_ascii_lower(std::string_view text);
std::string to_ascii_upper(std::string_view text);
void make_ascii_lower(std::string& text) noexcept;
void make_ascii_upper(std::string& text) noexcept;
bool eq_ignore_ascii_case(std::string_view a, std::string_view b) noexcept;
// Whether `text` begins with / contains `part`, comparing A-Z and a-z as equal.
bool starts_with_ignore_ascii_case(std::string_view text, std::string_view part) noexcept;
bool contains_ignore_ascii_case(std::string_view text, std::string_view part) noexcept;

// Full, locale-independent Unicode case mapping (final sigma included).
// Bytes that are not valid UTF-8 are copied unchanged.
std::string to_unicode_lower(std::string_view text);
std::string to_unicode_upper(std::string_view text);

namespace unicode_detail {
// The whole loops of trim_start and trim_end, which decode the characters beyond ASCII.
std::string_view trim_start_decoded(std::string_view text) noexcept;
std::string_view trim_end_decoded(std::string_view text) noexcept;
// Whether a byte is ASCII and not white space: a text that begins (ends) with one has nothing
// to trim there.
constexpr bool is_ascii_non_space(char c) noexcept {
    return static_cast<unsigned char>(c) < 0x80 && !is_ascii_white_space(c);
}
}  // namespace unicode_detail

// White_Space trimming; the results are views of `text`. Most texts begin and end with an ASCII
// byte that is no white space, which is told without a call.
std::string_view trim(std::string_view text) noexcept;
inline std::string_view trim_start(std::string_view text) noexcept {
    if (!text.empty() && unicode_detail::is_ascii_non_space(text.front())) return text;
    return unicode_detail::trim_start_decoded(text);
}
inline std::string_view trim_end(std::string_view text) noexcept {
    if (!text.empty() && unicode_detail::is_ascii_non_space(text.back())) return text;
    return unicode_detail::trim_end_decoded(text);
}

// Trimming of blanks (" ") and tabs only.
std::string_view trim_spaces_tabs(std::string_view text) noexcept;
std::string_view trim_start_spaces_tabs(std::string_view text) noexcept;
std::string_view trim_end_spaces_tabs(std::string_view text) noexcept;

// Trimming of every byte listed in `bytes` (ASCII sets such as "\r\n").
std::string_view trim_any(std::string_view text, std::string_view bytes) noexcept;
std::string_view trim_start_any(std::string_view text, std::string_view bytes) noexcept;
std::string_view trim_end_any(std::string_view text, std::string_view bytes) noexcept;

// True when the text is empty or holds White_Space only.
bool is_blank(std::string_view text) noexcept;

// Length in bytes of the White_Space character at `i`, 0 when there is none.
std::size_t white_space_length_at(std::string_view text, std::size_t i) noexcept;

// The words of a text: the pieces between runs of White_Space, never empty.
// Iterating allocates nothing; `split_whitespace` collects them into a list.
class WhitespaceWords {
public:
    class Cursor {
    public:
        using value_type = std::string_view;

        Cursor() = default;
        Cursor(std::string_view text, std::size_t pos) noexcept;

        const std::string_view& current() const noexcept { return word_; }
        void advance() noexcept;
        bool operator==(const Cursor& other) const noexcept { return pos_ == other.pos_; }
        // Byte offset of the current word in the text.
        std::size_t offset() const noexcept { return pos_; }

    private:
        void load(std::size_t from) noexcept;

        std::string_view text_;
        std::size_t pos_ = 0;
        std::string_view word_;
    };

    using iterator = CursorIterator<Cursor>;

    explicit WhitespaceWords(std::string_view text) noexcept : text_(text) {}
    iterator begin() const noexcept { return iterator(Cursor(text_, 0)); }
    iterator end() const noexcept { return iterator(Cursor(text_, text_.size())); }

private:
    std::string_view text_;
};

inline WhitespaceWords whitespace_words(std::string_view text) noexcept {
    return WhitespaceWords(text);
}
std::vector<std::string_view> split_whitespace(std::string_view text);

}  // namespace brevora
