#pragma once
// Record lines of plugins that reverse their own records: a tag ("$ND|EX|") and "|"-separated
// fields on one line. Write them with append_record; restore them in decompress with rewrite_record_lines.
//
//   compress:   if (!append_record(out, "$ND|EX|", {cls, message})) out += line;  out += '\n';
//   decompress: return rewrite_record_lines(text, "$ND|", [&](std::string_view line, std::string& out) {
//                   auto f = split_at_most<4>(line);   // core/utils/text_pieces.hpp
//                   if (f.size() < 4) return false;    // not a record after all: the line stays
//                   out += ...; return true; });

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/utils/pass_buffer.hpp"

namespace brevora {

// Appends `tag` followed by the fields joined by "|" (no line end): "$ND|EX|" with {"TypeError", "x"}
// gives "$ND|EX|TypeError|x". Refuses, appending nothing and answering false, when a field before
// the last holds "|" (the record would not read back) or any field holds "\n" or "\r"; the caller
// then keeps its line as it is.
bool append_record(std::string& out, std::string_view tag, std::initializer_list<std::string_view> fields);

// Whether a text holds "\n" or "\r", which no record field may hold. Two byte searches: a set
// search would compare every byte of the text with the set.
constexpr bool holds_line_break(std::string_view text) noexcept {
    return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

// Which lines of a text hold records.
enum class RecordTagAt {
    LineStart,  // lines that begin with the tag
    Anywhere,   // lines that hold the tag anywhere
};

namespace record_lines_detail {

// The offset of the first line at or after `from` (a line start) that holds a record; npos when none.
std::size_t next_record_line(std::string_view text, std::string_view tag, std::size_t from, RecordTagAt at) noexcept;

// The end of the line that starts at `start`, without its terminator ("\n", "\r\n", or a "\r"
// that ends the text).
std::size_t line_content_end(std::string_view text, std::size_t start, std::size_t& next) noexcept;

}  // namespace record_lines_detail

// Whether rewrite_record_lines with `tag` would offer any line: without one, it hands back the
// text as given.
inline bool holds_record_line(std::string_view text, std::string_view tag,
                              RecordTagAt at = RecordTagAt::LineStart) noexcept {
    return record_lines_detail::next_record_line(text, tag, 0, at) != std::string_view::npos;
}

// The text with each record line replaced by what `rewrite(line, out)` appends to `out` when it
// answers true (`line` comes without its terminator); a line it answers false for stays as it is,
// whatever it appended. Every line keeps its terminator, and every other byte is copied unchanged:
// CRLF stays CRLF, a text without a final line feed keeps that. A text without the tag costs one
// search and a copy.
template <class Rewrite>
std::string rewrite_record_lines(std::string_view text, std::string_view tag, Rewrite&& rewrite,
                                 RecordTagAt at = RecordTagAt::LineStart) {
    using record_lines_detail::line_content_end;
    using record_lines_detail::next_record_line;
    std::size_t line = next_record_line(text, tag, 0, at);
    if (line == std::string_view::npos) return std::string(text);
    std::string out = pass_buffer(text.size(), text.size() + text.size() / 4);
    PassInputRelease release(text);
    std::size_t copied = 0;  // text before this offset is in `out`
    while (line != std::string_view::npos) {
        release.append(out, text.substr(copied, line - copied));
        std::size_t next = 0;
        const std::size_t end = line_content_end(text, line, next);
        const std::string_view content = text.substr(line, end - line);
        const std::size_t mark = out.size();
        if (!rewrite(content, out)) {
            out.resize(mark);
            out.append(content);
        }
        copied = end;  // the terminator is copied with the text that follows
        line = next_record_line(text, tag, next, at);
    }
    release.append(out, text.substr(copied));
    return out;
}

}  // namespace brevora
