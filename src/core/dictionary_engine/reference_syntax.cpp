/*
 * Decides how far a reference runs, which kind it names and whether text may follow one.
 * reference_length_at and may_write_reference_before share reference_char_length, so measuring a
 * reference and checking the place after it agree on which characters continue it. No state is
 * kept between calls.
 */
#include "core/dictionary_engine/reference_syntax.hpp"

#include <array>

#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

// The byte length of the reference character at `i`, 0 when there is none.
std::size_t reference_char_length(std::string_view text, std::size_t i) noexcept {
    if (i >= text.size()) return 0;
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) return is_ascii_alphanumeric(c) || c == '_' ? 1 : 0;
    const DecodedChar decoded = decode_utf8(text, i);
    // Invalid UTF-8 gives 0 and so ends a reference, just as a separator does.
    return decoded.valid && is_reference_character(decoded.value) ? decoded.length : 0;
}

}  // namespace

bool is_reference_character(char32_t c) noexcept { return c == U'_' || is_alphanumeric(c); }

bool may_write_reference_before(std::string_view text, std::size_t i) noexcept {
    return reference_char_length(text, i) == 0;
}

std::size_t reference_length_at(std::string_view text, std::size_t dollar) noexcept {
    // The "$" itself is not checked, so `dollar` must point at one. For "$P12/x" and 0, `end`
    // stops at the "/" and the result is 4.
    std::size_t end = dollar + 1;
    while (const std::size_t step = reference_char_length(text, end)) end += step;
    return end - dollar;
}

std::string_view reference_prefix(ReferenceKind kind) noexcept {
    switch (kind) {
        case ReferenceKind::Path: return "$P";
        case ReferenceKind::Package: return "$PK";
        case ReferenceKind::Macro: return "$M";
        case ReferenceKind::Compile: return "$C";
        case ReferenceKind::Directory: return "$D";
    }
    return {};
}

std::optional<ReferenceKind> reference_kind(std::string_view reference) noexcept {
    // The prefixes tried in the reader's order ("$PK" before "$P"), a byte at a time.
    if (reference.size() < 2 || reference[0] != '$') return std::nullopt;
    switch (reference[1]) {
        // The size test comes first so that a bare "$P" is a path and no third byte is read.
        case 'P': return reference.size() > 2 && reference[2] == 'K' ? ReferenceKind::Package : ReferenceKind::Path;
        case 'D': return ReferenceKind::Directory;
        case 'M': return ReferenceKind::Macro;
        case 'C': return ReferenceKind::Compile;
        default: return std::nullopt;
    }
}

bool holds_reference_form(std::string_view text) noexcept {
    for (std::size_t dollar = text.find('$'); dollar != std::string_view::npos; dollar = text.find('$', dollar + 1)) {
        std::size_t end = dollar + 1;
        while (end < text.size() && text[end] >= 'A' && text[end] <= 'Z') ++end;
        // At least one capital must precede the digit: "$P1" passes, "$1" and "$p1" do not.
        if (end > dollar + 1 && end < text.size() && is_ascii_digit(text[end])) return true;
    }
    return false;
}

}  // namespace brevora
