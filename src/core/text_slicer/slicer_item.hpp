#pragma once
// What the text slicer hands back, in text order: each completed slice with whether its last
// line was terminated, and each blank line that made no slice of its own, so that the caller
// can rebuild the input's line structure around the slices.

#include <optional>
#include <string_view>

#include "core/text_slicer/slice.hpp"

namespace brevora {

// Either a completed slice, or (when `slice` is empty) an omitted separator line: a blank line
// that produced no slice because separator slices are omitted.
//
// Rebuilding the text in paragraph and block mode with separators omitted: for each item in
// order, the slice's text (or `omitted_line`), then "\n" when `terminated`. A paragraph's inner
// lines are joined by "\n" in its text. With separator slices kept, the separator slices
// ("\n\n" after a paragraph, "\n" for a further blank line) stand for those line feeds instead.
// In line mode every line, blank or not, is a slice of its own.
struct SlicerItem {
    std::optional<Slice> slice;
    std::string_view omitted_line;  // borrows the pushed line's text
    // The slice's last line, or the omitted line, was followed by a line terminator.
    bool terminated = false;

    bool is_slice() const noexcept { return slice.has_value(); }
};

}  // namespace brevora
