#pragma once
// Whether a slice is a C/C++ build log: a sum of fixed weights for compiler names, make and Ninja
// lines, CMake and CTest messages, diagnostics, severity words and binary-utility output.

#include <string_view>
#include <utility>

#include "core/text_slicer/slice.hpp"

namespace brevora {

// The match flag (sum above 0.3) and the confidence (the sum, at most 1.0). Copies nothing.
std::pair<bool, float> detect_gcc_log(const Slice& slice);

// Whether the text holds a progress marker ("[ 42%]") at its start or after a "]".
bool has_progress_marker(std::string_view text);

}  // namespace brevora
