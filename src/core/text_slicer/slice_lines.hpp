#pragma once
// The lines of a slice as the line models of core/utils/lines.hpp cut them, read from the
// slice's line table where the dispatcher keeps one, so that its lines are found once.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/text_slicer/slice.hpp"
#include "core/utils/line_table.hpp"
#include "core/utils/lines.hpp"

namespace brevora {

// The offsets of the line feeds of the slice's text, or an empty span where it has no table.
inline std::span<const std::uint32_t> line_feeds(const Slice& slice) {
    return slice.line_table != nullptr ? slice.line_table->feeds_of(slice.text.view())
                                       : std::span<const std::uint32_t>{};
}

// The offsets of the line feeds of `text` where it is the slice's text itself (the same bytes at
// the same place, as a text that removing escapes left alone), else an empty span.
inline std::span<const std::uint32_t> line_feeds(const Slice& slice, std::string_view text) {
    return slice.line_table != nullptr ? slice.line_table->feeds_of(text) : std::span<const std::uint32_t>{};
}

inline LineRange lines(const Slice& slice) {
    return LineRange(slice.text.view(), LineModel::Lines, line_feeds(slice));
}
inline LineRange lines_trim_cr(const Slice& slice) {
    return LineRange(slice.text.view(), LineModel::LinesTrimCr, line_feeds(slice));
}
inline LineRange lines_drop_one_cr(const Slice& slice) {
    return LineRange(slice.text.view(), LineModel::LinesDropOneCr, line_feeds(slice));
}
inline LineRange lf_pieces(const Slice& slice) {
    return LineRange(slice.text.view(), LineModel::SplitLf, line_feeds(slice));
}
inline LineRange lines_inclusive(const Slice& slice) {
    return LineRange(slice.text.view(), LineModel::Inclusive, line_feeds(slice));
}

}  // namespace brevora
