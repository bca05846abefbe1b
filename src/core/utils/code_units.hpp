#pragma once
// Text as fixed-width code units of 1, 2 or 4 bytes per character (the way Python keeps a str),
// turned into UTF-8 and back without a text of the other form held whole in between.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/ascii_run.hpp"

namespace brevora {

class ThreadPool;

// Decodes well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) that
// arrives in pieces, a character possibly split between two pieces.
class Utf8Decoder {
public:
    // Calls emit(char32_t) for each character completed in `piece`; false at the first byte that
    // cannot continue the text, after which the decoder is not used again.
    template <class Emit>
    bool feed(std::string_view piece, Emit&& emit);
    // feed, with each run of ASCII bytes met between characters handed to ascii(std::string_view)
    // whole instead of to emit byte by byte.
    template <class Emit, class Ascii>
    bool feed(std::string_view piece, Emit&& emit, Ascii&& ascii);
    // Whether a character was begun and not finished.
    bool pending() const noexcept { return need_ != 0; }

private:
    char32_t partial_ = 0;
    int need_ = 0;  // continuation bytes still to come
    unsigned char low_ = 0x80;  // the bounds of the next continuation byte
    unsigned char high_ = 0xBF;
};

// The characters of a UTF-8 text: how many, the largest, and whether the text is well-formed.
struct CharacterCount {
    std::size_t chars = 0;
    char32_t max = 0;
    bool valid = true;
    void take(char32_t c) noexcept {
        ++chars;
        if (c > max) max = c;
    }
    // take() for each byte of a run of ASCII bytes.
    void take_ascii(std::string_view run) noexcept;
    void add(const CharacterCount& other) noexcept;
    bool ascii() const noexcept { return valid && max < 0x80; }
};
CharacterCount count_characters(std::string_view text) noexcept;

// The largest byte of a run of ASCII bytes (0 for none).
char32_t largest_ascii(std::string_view run) noexcept;

// Writes a run of ASCII bytes as code units of `width` bytes from index `at` of `out`.
void put_ascii_code_units(void* out, unsigned width, std::size_t at, std::string_view run) noexcept;

// Bytes per code unit for a largest character: 1 up to U+00FF, 2 up to U+FFFF, else 4.
constexpr unsigned code_unit_width(char32_t max) noexcept { return max < 0x100 ? 1 : max < 0x10000 ? 2 : 4; }

// Writes one character as a code unit of `width` bytes at index `at` of `out`.
inline void put_code_unit(void* out, unsigned width, std::size_t at, char32_t c) noexcept {
    if (width == 1) {
        static_cast<std::uint8_t*>(out)[at] = static_cast<std::uint8_t>(c);
    } else if (width == 2) {
        static_cast<std::uint16_t*>(out)[at] = static_cast<std::uint16_t>(c);
    } else {
        static_cast<std::uint32_t*>(out)[at] = static_cast<std::uint32_t>(c);
    }
}

// The UTF-8 form of `count` code units of `width` bytes; none where a code unit is a surrogate,
// which UTF-8 cannot carry. A long text is measured and written in ranges side by side on
// `pool`, when given.
std::optional<std::string> utf8_of_code_units(const void* units, std::size_t count, unsigned width,
                                              ThreadPool* pool = nullptr);

template <class Emit>
bool Utf8Decoder::feed(std::string_view piece, Emit&& emit) {
    for (const char ch : piece) {
        const auto b = static_cast<unsigned char>(ch);
        if (need_ > 0) {
            if (b < low_ || b > high_) return false;
            partial_ = (partial_ << 6) | (b & 0x3F);
            low_ = 0x80;
            high_ = 0xBF;
            if (--need_ == 0) emit(partial_);
            continue;
        }
        if (b < 0x80) {
            emit(char32_t{b});
        } else if (b >= 0xC2 && b <= 0xDF) {
            partial_ = b & 0x1F;
            need_ = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            partial_ = b & 0x0F;
            need_ = 2;
            low_ = b == 0xE0 ? 0xA0 : 0x80;
            high_ = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            partial_ = b & 0x07;
            need_ = 3;
            low_ = b == 0xF0 ? 0x90 : 0x80;
            high_ = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
    }
    return true;
}

template <class Emit, class Ascii>
bool Utf8Decoder::feed(std::string_view piece, Emit&& emit, Ascii&& ascii) {
    for (std::size_t i = 0; i < piece.size();) {
        std::size_t end = i;
        if (need_ == 0) {
            end = skip_ascii(piece, i);
            if (end > i) ascii(piece.substr(i, end - i));
            i = end;
        }
        // The bytes up to the next ASCII one (or that one alone, where it must continue a
        // character and cannot) go byte by byte.
        end = i;
        while (end < piece.size() && static_cast<unsigned char>(piece[end]) >= 0x80) ++end;
        if (end == i && i < piece.size()) ++end;
        if (!feed(piece.substr(i, end - i), emit)) return false;
        i = end;
    }
    return true;
}

}  // namespace brevora
