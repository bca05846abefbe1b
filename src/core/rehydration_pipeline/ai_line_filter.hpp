#pragma once
// Keeps the lines of a restored text that matter to a model reader (signals with one line
// of context, information and structure lines) and counts the rest in notes.

#include <string>
#include <string_view>

namespace brevora {

// Every kept line followed by "\n"; each run of dropped lines becomes one
// "... [Brevora AI Mode: Skipped {} normal build lines] ...\n" note in its place.
std::string filter_ai_lines(std::string_view text);

}  // namespace brevora
