#include "plugins/plugin_common/tool_line_claim.hpp"

#include <algorithm>

#include "core/utils/shell_prompt.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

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
