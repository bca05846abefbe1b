#pragma once
// Where a dictionary reference ends in text: "$" and the longest run after it of
// characters that are Unicode letters or numbers, or "_".

#include <cstddef>
#include <string_view>

namespace brevora {

// Whether the character that starts at byte `i` can continue a reference; false at the
// end of the text and for bytes that are not valid UTF-8.
bool continues_reference_at(std::string_view text, std::size_t i) noexcept;

// The byte length of the reference whose "$" stands at `dollar` ("$" alone gives 1).
std::size_t reference_length_at(std::string_view text, std::size_t dollar) noexcept;

// Whether the text holds "$", one or more ASCII capital letters and a digit: the form of the
// references a dictionary hands out ("$P1", "$PK2"), which restoring expands wherever they
// stand. A dictionary value holding one could expand into itself.
bool holds_reference_form(std::string_view text) noexcept;

}  // namespace brevora
