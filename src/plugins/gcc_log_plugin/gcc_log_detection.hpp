#pragma once
// Whether a slice is a C/C++ build log: a sum of fixed weights for compiler names, make and Ninja
// lines, CMake and CTest messages, diagnostics, severity words and binary-utility output.

#include <string_view>
#include <utility>

namespace brevora {

// The match flag (sum above 0.3) and the confidence (the sum, at most 1.0). Copies nothing.
std::pair<bool, float> detect_gcc_log(std::string_view text);

// Whether a line of the text carries a severity word ("error:", "fatal error:", "warning:",
// "note:") where gcc and its tools write one: right after a diagnostic's place at the start of
// the line ("src/a.c:12:5: ", "a.c:12: ") or after the name of a build tool ("collect2: ",
// "/usr/bin/ld: ", "make[2]: ", "ninja: "), behind white space and one bracketed label at most.
bool has_gcc_severity_line(std::string_view text) noexcept;

}  // namespace brevora
