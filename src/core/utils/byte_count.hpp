#pragma once
// How many times one byte occurs in a text, counted sixteen bytes to a step: the line feeds of
// a whole input are counted before its chunks are read.

#include <cstddef>
#include <string_view>

namespace brevora {

// The number of bytes of `text` equal to `byte`.
std::size_t count_byte(std::string_view text, char byte) noexcept;

}  // namespace brevora
