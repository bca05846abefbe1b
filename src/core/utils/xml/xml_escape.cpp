/*
 * Finds and decodes the character and entity references of XML text. xml_unescape goes from one
 * "&" to the next: xml_reference_length measures the reference and xml_reference_char decodes what
 * stands between "&" and ";". A single malformed or unknown reference makes the whole result
 * empty, so no partly decoded text comes out.
 */
#include "core/utils/xml/xml_escape.hpp"

#include <array>
#include <utility>

#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

constexpr std::array<std::pair<std::string_view, char32_t>, 5> kPredefined{{
    {"lt", U'<'}, {"gt", U'>'}, {"amp", U'&'}, {"apos", U'\''}, {"quot", U'"'},
}};

// Looser than an XML name: it only finds where a reference ends, and xml_reference_char turns down
// unknown names.
bool is_name_byte(char c) noexcept {
    switch (c) {
        case ' ': case '\t': case '\r': case '\n':
        case '&': case '<': case '>': case ';': case '"': case '\'':
            return false;
        default:
            return true;
    }
}

bool is_hex_digit(char c) noexcept {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked the digit; "F" gives 15.
int hex_value(char c) noexcept {
    if (is_ascii_digit(c)) return c - '0';
    return to_ascii_lower(c) - 'a' + 10;
}

// The Char production of XML 1.0.
bool is_xml_char(char32_t c) noexcept {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::optional<char32_t> numeric_reference(std::string_view digits, int base) noexcept {
    if (digits.empty()) return std::nullopt;
    char32_t value = 0;
    for (char c : digits) {
        value = value * static_cast<char32_t>(base) + static_cast<char32_t>(hex_value(c));
        // Checked after every digit, which keeps the next multiplication within 32 bits however
        // long the number is.
        if (value > 0x10FFFF) return std::nullopt;
    }
    if (!is_xml_char(value)) return std::nullopt;
    return value;
}

}  // namespace

std::size_t xml_reference_length(std::string_view text, std::size_t amp) noexcept {
    std::size_t i = amp + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        // Only a lowercase "x" marks hexadecimal; "&#X41;" has no decimal digit after "#" and
        // gives 0.
        const bool hex = i < text.size() && text[i] == 'x';
        if (hex) ++i;
        const std::size_t first = i;
        while (i < text.size() && (hex ? is_hex_digit(text[i]) : is_ascii_digit(text[i]))) ++i;
        if (i == first) return 0;
    } else {
        const std::size_t first = i;
        while (i < text.size() && is_name_byte(text[i])) ++i;
        if (i == first) return 0;
    }
    if (i >= text.size() || text[i] != ';') return 0;
    // Counts both "&" and ";", so "&#x41;" gives 6.
    return i + 1 - amp;
}

std::optional<char32_t> xml_reference_char(std::string_view name) noexcept {
    // Must come before the "#" test, which would also match "#x".
    if (name.starts_with("#x")) {
        const std::string_view digits = name.substr(2);
        for (char c : digits) {
            if (!is_hex_digit(c)) return std::nullopt;
        }
        return numeric_reference(digits, 16);
    }
    if (name.starts_with('#')) {
        const std::string_view digits = name.substr(1);
        for (char c : digits) {
            if (!is_ascii_digit(c)) return std::nullopt;
        }
        return numeric_reference(digits, 10);
    }
    for (const auto& [entity, c] : kPredefined) {
        if (name == entity) return c;
    }
    return std::nullopt;
}

std::optional<CowText> xml_unescape(std::string_view raw) {
    std::size_t amp = raw.find('&');
    if (amp == std::string_view::npos) return CowText::borrowed(raw);
    std::string out;
    out.reserve(raw.size());
    std::size_t copied = 0;
    while (amp != std::string_view::npos) {
        const std::size_t length = xml_reference_length(raw, amp);
        if (length == 0) return std::nullopt;
        // The length is at least 3 here, so taking off "&" and ";" cannot wrap.
        const std::optional<char32_t> c = xml_reference_char(raw.substr(amp + 1, length - 2));
        if (!c) return std::nullopt;
        out.append(raw.substr(copied, amp - copied));
        push_utf8(out, *c);
        copied = amp + length;
        // The search resumes after the reference, so "&amp;lt;" becomes "&lt;" and is not decoded
        // again.
        amp = raw.find('&', copied);
    }
    out.append(raw.substr(copied));
    return CowText::owned(std::move(out));
}

}  // namespace brevora
