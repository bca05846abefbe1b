// A search of a text for a few literals at once, found from their first two bytes, for tests
// whose literals begin with letters that are common in text, where a byte search would stop at
// every place of a first letter.
#pragma once

#include <span>
#include <string_view>

namespace brevora {

// Whether `text` holds one of `literals` (two bytes or more each), byte for byte. Sixteen places
// are tested against every pair of first bytes at once (SSE2, up to 16 distinct pairs); only
// places of a pair are compared with the literals.
bool contains_any_of_few(std::string_view text, std::span<const std::string_view> literals) noexcept;

}  // namespace brevora
