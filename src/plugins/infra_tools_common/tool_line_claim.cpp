/*
 * Cuts the line around a given place out of a text, then tests whether the command on it, past a
 * shell prompt, is a given program. Spans are offsets into the text and the results are views of
 * it, so the text must outlive them.
 */
#include "plugins/infra_tools_common/tool_line_claim.hpp"

#include <algorithm>

#include "core/utils/shell_prompt.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace tool_line_detail {

namespace {

constexpr bool is_line_break(char c) noexcept { return c == '\n' || c == '\r'; }

}  // namespace

LineSpan line_around(std::string_view text, std::size_t floor, std::size_t at, std::size_t at_end) noexcept {
    std::size_t start = at;
    while (start > floor && !is_line_break(text[start - 1])) --start;
    std::size_t end = at_end;
    while (end < text.size() && !is_line_break(text[end])) ++end;
    return {start, end};
}

ToolLine tool_line(std::string_view text, LineSpan span) noexcept {
    const std::string_view line = trim_start(text.substr(span.start, span.end - span.start));
    std::size_t next = span.end;
    // A "\r\n" is one break of two bytes, so the rest does not begin with a stray empty line.
    if (next < text.size()) next += text.substr(next).starts_with("\r\n") ? 2 : 1;
    return {line, trim_start(skip_shell_prompt(line)), text.substr(next)};
}

}  // namespace tool_line_detail

bool runs_command(const ToolLine& line, std::string_view program, std::span<const std::string_view> subcommands) noexcept {
    if (!line.command.starts_with(program)) return false;
    const std::string_view rest = line.command.substr(program.size());
    // The name must end at white space or at the line's end: for "git", "git status" passes and
    // "gitk" does not.
    if (!rest.empty() && white_space_length_at(rest, 0) == 0) return false;
    if (subcommands.empty()) return true;
    const WhitespaceWords words(rest);
    const auto second = words.begin();
    return second != words.end() && std::find(subcommands.begin(), subcommands.end(), *second) != subcommands.end();
}

}  // namespace brevora
