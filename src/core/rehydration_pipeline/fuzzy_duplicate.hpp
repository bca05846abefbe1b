#pragma once
// Rebuilds fuzzy-duplicate lines: a line holding "// [FUZZY_DUP]" with "base=" (a line
// written with references) and "patch=" (index:old->new word replacements) fields.

#include <string>
#include <string_view>

#include "core/output_record/compression_output.hpp"

namespace brevora {

inline constexpr std::string_view kFuzzyDuplicateMarker = "// [FUZZY_DUP]";

// Whether the text holds a marker line. One search of the whole text: paths make "/" so
// common that a search stopping at each of them costs several times more.
bool holds_fuzzy_duplicates(std::string_view text) noexcept;

// The restored form of one marker line (without its line end): the expanded base with
// the patch applied, or the line itself when it has no usable base.
std::string rebuild_fuzzy_line(std::string_view line, const Dictionary& dictionary, bool ai_mode);

// Rebuilds every marker line of the text; every other line, and every line end, is kept
// exactly. Held to the thread's expansion limit.
std::string rebuild_fuzzy_duplicates(std::string_view text, const Dictionary& dictionary, bool ai_mode);

}  // namespace brevora
