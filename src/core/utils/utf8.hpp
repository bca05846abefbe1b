// UTF-8 decoding, character boundaries and checked slicing of byte strings.
// Every helper accepts arbitrary bytes: invalid sequences are reported, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/utils/cursor_iterator.hpp"

namespace brevora {

// Thrown when a slice would cut inside a character or leave the string.
class Utf8BoundaryError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// One decoded character. An invalid sequence decodes to U+FFFD with `valid`
// false; its `length` is the maximal subpart (1 to 3 bytes) that it covers.
struct DecodedChar {
    char32_t value = 0;
    std::uint8_t length = 0;
    bool valid = false;
};

// The first decoding error of a text: the length of its valid prefix and the
// length of the bad sequence, empty when the text ends inside a sequence.
struct Utf8Error {
    std::size_t valid_up_to = 0;
    std::optional<std::size_t> error_len;
};

constexpr bool is_utf8_continuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// Decodes the character that starts at byte `i`; `i` must be below text.size().
DecodedChar decode_utf8(std::string_view text, std::size_t i) noexcept;

// Length in bytes of the character (or invalid subsequence) at `i` < text.size().
inline std::size_t char_length_at(std::string_view text, std::size_t i) noexcept {
    return static_cast<unsigned char>(text[i]) < 0x80 ? 1 : decode_utf8(text, i).length;
}

// Decodes the character that ends at the end of `text` (which must not be empty).
// A last byte that does not close a valid sequence decodes as one invalid byte.
DecodedChar decode_last_utf8(std::string_view text) noexcept;

std::optional<Utf8Error> find_utf8_error(std::string_view text) noexcept;
bool is_valid_utf8(std::string_view text) noexcept;

// Whether `i` lies on a character boundary: 0, text.size(), or a byte that is
// not a continuation byte. Indexes past the end are not boundaries.
bool is_char_boundary(std::string_view text, std::size_t i) noexcept;

// The nearest boundary at or before `i` (text.size() when `i` is past the end).
std::size_t floor_char_boundary(std::string_view text, std::size_t i) noexcept;
// The nearest boundary at or after `i` (text.size() when `i` is past the end).
std::size_t ceil_char_boundary(std::string_view text, std::size_t i) noexcept;

// text[begin, end); throws Utf8BoundaryError when the range leaves the text,
// is reversed, or either end cuts inside a character.
std::string_view substr_checked(std::string_view text, std::size_t begin, std::size_t end);
// text[begin, size()) with the same checks.
std::string_view substr_checked(std::string_view text, std::size_t begin);

// Number of characters; each invalid subsequence counts as one character.
std::size_t char_count(std::string_view text) noexcept;

// The prefix made of the first `n` characters (the whole text when shorter).
std::string_view first_chars(std::string_view text, std::size_t n) noexcept;

// The longest prefix of at most `max_bytes` bytes that ends on a boundary.
std::string_view prefix_floor(std::string_view text, std::size_t max_bytes) noexcept;

// A copy in which every maximal invalid subsequence is replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view text);

// Appends the UTF-8 form of `c`; surrogates and values above U+10FFFF append U+FFFD.
void push_utf8(std::string& out, char32_t c);

// Forward iteration over the characters of a text with their byte offsets.
// Never allocates; invalid sequences come out as invalid DecodedChars.
class Utf8Chars {
public:
    struct Item {
        std::size_t offset = 0;
        DecodedChar ch;
    };

    class Cursor {
    public:
        using value_type = Item;

        Cursor() = default;
        Cursor(std::string_view text, std::size_t offset) noexcept;

        const Item& current() const noexcept { return item_; }
        void advance() noexcept;
        bool operator==(const Cursor& other) const noexcept { return item_.offset == other.item_.offset; }

    private:
        void load() noexcept;

        std::string_view text_;
        Item item_;
    };

    using iterator = CursorIterator<Cursor>;

    explicit Utf8Chars(std::string_view text) noexcept : text_(text) {}
    iterator begin() const noexcept { return iterator(Cursor(text_, 0)); }
    iterator end() const noexcept { return iterator(Cursor(text_, text_.size())); }

private:
    std::string_view text_;
};

}  // namespace brevora
