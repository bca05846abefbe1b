#pragma once
// The run of ASCII bytes at a place of a text, found eight bytes at a time: for readers that take
// ASCII by hand and leave other bytes to slower, Unicode-aware code.

#include <cstddef>
#include <string_view>

namespace brevora {

// Index of the first byte at or after `i` that is not ASCII (text.size() if none).
std::size_t skip_ascii(std::string_view text, std::size_t i) noexcept;

// Whether every byte of the text is ASCII.
inline bool is_ascii_text(std::string_view text) noexcept { return skip_ascii(text, 0) == text.size(); }

}  // namespace brevora
