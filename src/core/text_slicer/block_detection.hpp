#pragma once
// Block-mode recognition of single lines: HTML, XML and template lines, namespaced tags, lines
// matched by a framework detection file, HTML entities, git diff headers and indented code.

#include <optional>
#include <string_view>

#include "core/text_slicer/slice_type.hpp"

namespace brevora {

// The kind of block that `line` forms on its own, or nothing when it goes to the paragraph:
// block detection on the trimmed line first, then indented-code detection.
std::optional<SliceType> block_kind(std::string_view line);

}  // namespace brevora
