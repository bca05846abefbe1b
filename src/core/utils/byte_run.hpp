#pragma once
// The run of one byte repeated at the start or the end of a text, read eight bytes to a step: the
// rows of "=" and "*" that tools draw around their headers are most of their lines.

#include <cstddef>
#include <string_view>

namespace brevora {

// How many bytes at the start of `text` are `byte` (text.size() when all are).
std::size_t leading_run(std::string_view text, char byte) noexcept;
// How many bytes at the end of `text` are `byte` (text.size() when all are).
std::size_t trailing_run(std::string_view text, char byte) noexcept;

}  // namespace brevora
