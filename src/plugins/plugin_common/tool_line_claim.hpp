#pragma once
// Claims by a tool's own lines: a fixed list of literals finds the lines worth reading, and only
// those lines are read, each once, so that a tool's word inside foreign text hands it nothing.
//
//   constinit const Lazy<LiteralMatcher> g_literals{[] { return LiteralMatcher({"TASK [", "ansible-playbook"}); }};
//   bool claims(std::string_view text) {
//       return holds_tool_line(text, *g_literals, [](const ToolLine& line) {
//           return is_banner(line.text) || runs_command(line, "ansible-playbook");
//       });
//   }

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "core/utils/literal_matcher.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

// A line of a text that holds one of the literals a claim looks for: lines end at "\n", a "\r"
// before it dropped.
struct ToolLine {
    std::string_view text;       // the line without the white space that opens it and its line break
    std::string_view following;  // the text after the line's break

    // `text` behind a shell prompt ("$ ", "dev@box:~/api$ ") and the white space after it.
    std::string_view command() const noexcept;
};

namespace tool_line_detail {

// Where the line around an occurrence at [at, at_end) starts (looked for back to `floor`, a
// line start) and ends (its break, or the end of the text).
struct LineSpan {
    std::size_t start;
    std::size_t end;
};

inline LineSpan line_around(std::string_view text, std::size_t floor, std::size_t at, std::size_t at_end) noexcept {
    const auto* const feed_before = static_cast<const char*>(memrchr(text.data() + floor, '\n', at - floor));
    const std::size_t start = feed_before == nullptr ? floor : static_cast<std::size_t>(feed_before - text.data()) + 1;
    const void* const newline = std::memchr(text.data() + at_end, '\n', text.size() - at_end);
    const std::size_t end =
        newline == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(newline) - text.data());
    return {start, end};
}

// The line of a span, as a ToolLine.
inline ToolLine tool_line(std::string_view text, LineSpan span) noexcept {
    const std::string_view line = text.substr(span.start, span.end - span.start);
    return {trim_start(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line),
            text.substr(std::min(span.end + 1, text.size()))};
}

}  // namespace tool_line_detail

// Whether `is_tool_line` holds for one of the lines of `text` that hold one of the literals of
// `literals`. Each such line is asked once, whichever of them it holds and however many; the
// scan is linear in the text as long as `is_tool_line` reads the line and a bounded part of what
// follows it. Allocates nothing where `is_tool_line` allocates nothing.
template <class IsToolLine>
bool holds_tool_line(std::string_view text, const LiteralMatcher& literals, IsToolLine&& is_tool_line) {
    std::size_t from = 0;  // a line start: the lines before it have been read
    while (from < text.size()) {
        const std::optional<LiteralMatch> found = literals.find_at(text, from);
        if (!found) return false;
        const tool_line_detail::LineSpan span = tool_line_detail::line_around(text, from, found->start, found->end);
        if (is_tool_line(tool_line_detail::tool_line(text, span))) return true;
        from = span.end + 1;
    }
    return false;
}

// Whether the line's command is `program` (its first word, exact case), with one of `subcommands`
// as its second word (words cut at blanks and tabs); with no subcommands, whatever follows the
// program.
bool runs_command(const ToolLine& line, std::string_view program,
                  std::span<const std::string_view> subcommands = {}) noexcept;

}  // namespace brevora
