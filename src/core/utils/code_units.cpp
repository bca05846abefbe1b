#include "core/utils/code_units.hpp"

#include <algorithm>

namespace brevora {

void CharacterCount::add(const CharacterCount& other) noexcept {
    chars += other.chars;
    max = std::max(max, other.max);
    valid = valid && other.valid;
}

CharacterCount count_characters(std::string_view text) noexcept {
    CharacterCount count;
    Utf8Decoder decoder;
    count.valid = decoder.feed(text, [&](char32_t c) { count.take(c); }) && !decoder.pending();
    return count;
}

std::optional<std::string> utf8_of_code_units(const void* units, std::size_t count, unsigned width) {
    const auto unit_at = [&](std::size_t i) -> char32_t {
        if (width == 1) return static_cast<const std::uint8_t*>(units)[i];
        if (width == 2) return static_cast<const std::uint16_t*>(units)[i];
        return static_cast<const std::uint32_t*>(units)[i];
    };
    // Measured first, so that the text is allocated once at its size.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t c = unit_at(i);
        if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    std::string text(bytes, '\0');
    char* out = text.data();
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t c = unit_at(i);
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

}  // namespace brevora
