// XML entity and character references: the character a reference stands for, and the
// unescaping of attribute values. Only the five predefined entities are known; no DTD is read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/cow_text.hpp"

namespace brevora {

// The length of the reference that starts with the "&" at `amp` ("&lt;" gives 4), or 0 when
// no reference starts there: "&", then "#" and decimal digits, "#x" and hexadecimal digits,
// or a name (no white space, "&", "<", ">", ";", quote), then ";".
std::size_t xml_reference_length(std::string_view text, std::size_t amp) noexcept;

// The character of a reference given by its name, the text between "&" and ";": "lt", "gt",
// "amp", "apos", "quot", "#60", "#x3C". Nothing for any other entity and for a number that
// is no XML character (0, a surrogate, beyond U+10FFFF).
std::optional<char32_t> xml_reference_char(std::string_view name) noexcept;

// The value with every reference replaced by its character; borrowed when it holds no "&".
// Nothing when an "&" starts no reference or a reference is unknown.
std::optional<CowText> xml_unescape(std::string_view raw);

}  // namespace brevora
