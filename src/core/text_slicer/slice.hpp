#pragma once
// The unit of dispatch: a piece of input cut by the text slicer, with its position, its
// feature flags and its kind.

#include <cstdint>

#include "core/text_slicer/slice_type.hpp"
#include "core/utils/cow_text.hpp"

namespace brevora {

class LineTable;

// Computed by TextSlicer::scan_features.
struct SliceFeatures {
    bool has_path = false;
    bool has_compiler_flags = false;
    bool has_compile_command = false;
    bool has_stack_trace = false;
    bool has_log_header = false;

    bool operator==(const SliceFeatures&) const = default;
};

struct Slice {
    // Borrows the line it was made from (the caller keeps that text alive until the slice has
    // been dispatched) or owns its text (paragraphs, separators).
    CowText text;
    // From the slicer's counter: unique and increasing within one slicer, not contiguous;
    // 0 for slices that plugin chains build.
    std::uint64_t id = 0;
    std::uint64_t start_offset = 0;  // byte offset of the first line in the text it came from
    std::uint64_t start_line = 0;    // 1-based numbers of the first and last line covered
    std::uint64_t end_line = 0;
    SliceFeatures features;
    SliceType kind = SliceType::Line;
    // The table of the text's line feeds that the dispatcher shares among the plugins it asks
    // about the slice (read through slice_lines.hpp); null where none is kept.
    LineTable* line_table = nullptr;
};

}  // namespace brevora
