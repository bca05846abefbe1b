#pragma once
// Text that a line holds in its own words, told from text escaped into a double-quoted string
// value (a JSON or logfmt field that carries a whole stack trace on one line).

#include <string_view>

namespace brevora {

// Whether `needle` (not empty) occurs in `text` outside double-quoted strings. Every line starts
// outside a string; each double quote opens or closes one, except that inside a string a
// backslash escapes the next byte. When `counts` is given, an occurrence counts only on a line
// that it accepts (the line without its line feed; another tool's line form can name the needle
// without meaning it), asked once per line. Linear in the text's length.
bool occurs_outside_quoted_strings(std::string_view text, std::string_view needle,
                                   bool (*counts)(std::string_view line) noexcept = nullptr) noexcept;

}  // namespace brevora
