/*
 * Collects the lines a cursor yields into lists of views, which stay valid only while the text's
 * bytes do, and counts lines without cutting them.
 */
#include "core/utils/lines.hpp"

#include "core/utils/byte_count.hpp"

namespace brevora {
namespace {

std::vector<std::string_view> collect(LineRange range) {
    std::vector<std::string_view> out;
    for (std::string_view line : range) out.push_back(line);
    return out;
}

}  // namespace

LineRange::Cursor::Cursor(std::string_view text, LineModel model, std::span<const std::uint32_t> feeds) noexcept
    : text_(text), model_(model), at_end_(false) {
    // Without a line feed the one search finds none, so an empty table is searched as well.
    if (!feeds.empty()) {
        feed_ = feeds.data();
        feeds_end_ = feeds.data() + feeds.size();
    }
    // Must follow the feed pointers, as it already takes the first feed; an empty text ends here
    // at once, except under SplitLf.
    load();
}

// Under SplitLf the last piece of "a\n" also starts at 2, the text's size, so only at_end_ tells
// it from the end.
LineRange::Cursor::Cursor(std::string_view text, LineModel model, std::nullptr_t) noexcept
    : text_(text), model_(model), start_(text.size()), next_(kNoNext), at_end_(true) {}

std::vector<std::string_view> split_lines(std::string_view text, std::span<const std::uint32_t> feeds) {
    return collect(LineRange(text, LineModel::Lines, feeds));
}

std::vector<std::string_view> split_lines_trim_cr(std::string_view text) {
    return collect(lines_trim_cr(text));
}

std::vector<std::string_view> split_lines_drop_one_cr(std::string_view text) {
    return collect(lines_drop_one_cr(text));
}

std::vector<std::string_view> split_lf(std::string_view text) {
    return collect(lf_pieces(text));
}

std::vector<std::string_view> split_lines_inclusive(std::string_view text) {
    return collect(lines_inclusive(text));
}

std::size_t line_count(std::string_view text) noexcept {
    const std::size_t feeds = count_byte(text, '\n');
    // An unterminated last line adds one: "a\nb" gives 1 + 1 = 2, "a\n" gives 1.
    return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

}  // namespace brevora
