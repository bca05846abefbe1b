/*
 * Writes records as a tag with "|"-separated fields, and locates their lines when a text is read
 * back. The two detail functions work in turn for rewrite_record_lines: one finds the next record
 * line, the other gives its content's end and the start from which the search goes on.
 */
#include "plugins/plugin_common/record_lines.hpp"

#include "core/utils/text_utils.hpp"

namespace brevora {

bool append_record(std::string& out, std::string_view tag, std::initializer_list<std::string_view> fields) {
    std::size_t size = tag.size();
    std::size_t index = 0;
    for (std::string_view field : fields) {
        const bool last = ++index == fields.size();
        // One pass over the field for every byte it may not hold.
        if (last ? contains_any_byte(field, "\n\r") : contains_any_byte(field, "\n\r|")) return false;
        size += field.size() + (last ? 0 : 1);
    }
    // Nothing is written until every field has passed, so a refusal leaves the output unchanged.
    out.reserve(out.size() + size);
    out.append(tag);
    index = 0;
    for (std::string_view field : fields) {
        if (index++ > 0) out.push_back('|');
        out.append(field);
    }
    return true;
}

namespace record_lines_detail {

std::size_t next_record_line(std::string_view text, std::string_view tag, std::size_t from, RecordTagAt at) noexcept {
    std::size_t hit = text.find(tag, from);
    if (at == RecordTagAt::LineStart) {
        while (hit != std::string_view::npos && hit > 0 && text[hit - 1] != '\n') hit = text.find(tag, hit + 1);
    } else if (hit != std::string_view::npos && hit > from) {
        // Since `from` is a line start, this search back cannot land on a line before it, and no
        // line is offered twice.
        const std::size_t feed = text.rfind('\n', hit - 1);
        hit = feed == std::string_view::npos ? 0 : feed + 1;
    }
    // No line starts at the very end of the text (an empty tag finds one there).
    return hit < text.size() ? hit : std::string_view::npos;
}

std::size_t line_content_end(std::string_view text, std::size_t start, std::size_t& next) noexcept {
    const std::size_t feed = text.find('\n', start);
    std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    next = feed == std::string_view::npos ? text.size() : feed + 1;
    // For "ab\r\ncd" from 0 the end is 2 and `next` is 4, so the caller can copy "\r\n" unchanged.
    if (end > start && text[end - 1] == '\r') --end;
    return end;
}

}  // namespace record_lines_detail

}  // namespace brevora
