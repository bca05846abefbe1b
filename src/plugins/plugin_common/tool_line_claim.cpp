#include "plugins/plugin_common/tool_line_claim.hpp"

#include <algorithm>
#include <cstring>

#include "core/utils/shell_prompt.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr bool is_blank_or_tab(char c) noexcept { return c == ' ' || c == '\t'; }

}  // namespace

namespace tool_line_detail {

LineSpan line_around(std::string_view text, std::size_t floor, std::size_t at, std::size_t at_end) noexcept {
    const void* const feed_before = memrchr(text.data() + floor, '\n', at - floor);
    const std::size_t start =
        feed_before == nullptr ? floor : static_cast<std::size_t>(static_cast<const char*>(feed_before) - text.data()) + 1;
    const void* const newline = std::memchr(text.data() + at_end, '\n', text.size() - at_end);
    const std::size_t end = newline == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(newline) - text.data());
    return {start, end};
}

ToolLine tool_line(std::string_view text, LineSpan span) noexcept {
    const std::string_view line = text.substr(span.start, span.end - span.start);
    return {trim_start(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line), text.substr(std::min(span.end + 1, text.size()))};
}

}  // namespace tool_line_detail

std::string_view ToolLine::command() const noexcept { return trim_start(skip_shell_prompt(text)); }

bool runs_command(const ToolLine& line, std::string_view program, std::span<const std::string_view> subcommands) noexcept {
    const std::string_view command = line.command();
    if (!command.starts_with(program)) return false;
    std::size_t at = program.size();
    if (at < command.size() && !is_blank_or_tab(command[at])) return false;
    if (subcommands.empty()) return true;
    while (at < command.size() && is_blank_or_tab(command[at])) ++at;
    std::size_t end = at;
    while (end < command.size() && !is_blank_or_tab(command[end])) ++end;
    return std::find(subcommands.begin(), subcommands.end(), command.substr(at, end - at)) != subcommands.end();
}

}  // namespace brevora
