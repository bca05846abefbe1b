#pragma once
// Puts path aliases into a text and counts them without touching a longer token that
// merely begins with the alias: "$P1" is left alone inside "$P12" or "$P1_old".

#include <cstddef>
#include <string>
#include <string_view>

namespace brevora {

// Whether the byte that follows an occurrence continues a token: ASCII letters, digits,
// "-" and "_". Every byte of a multi-byte character does not.
bool is_token_byte(char byte) noexcept;

// `text` with every occurrence of `needle` that is not followed by a token byte replaced
// by `replacement`; occurrences never overlap. An empty `needle` changes nothing.
std::string replace_at_token_boundary(std::string_view text, std::string_view needle,
                                      std::string_view replacement);

// Whether `needle` occurs in `text` not followed by a token byte; never for an empty one.
bool occurs_at_token_boundary(std::string_view text, std::string_view needle) noexcept;

// The length of the path reference ("$P" and one or more ASCII digits, all of them) that starts
// at `at`, or 0 when none starts there. Whether a token byte follows it is left to the caller.
std::size_t path_reference_length_at(std::string_view text, std::size_t at) noexcept;

}  // namespace brevora
