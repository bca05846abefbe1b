#include "plugins/plugin_common/tool_line_claim.hpp"

#include <algorithm>

#include "core/utils/shell_prompt.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// Whether `text` opens with `word` (not empty) as its first word, cut at blanks and tabs; its first
// byte is compared before the rest.
bool opens_with_word(std::string_view text, std::string_view word) noexcept {
    return !text.empty() && text.front() == word.front() && text.starts_with(word) &&
           (text.size() == word.size() || is_blank_or_tab(text[word.size()]));
}

}  // namespace

std::string_view ToolLine::command() const noexcept { return trim_start(skip_shell_prompt(text)); }

bool runs_command(const ToolLine& line, std::string_view program, std::span<const std::string_view> subcommands) noexcept {
    const std::string_view command = line.command();
    if (!opens_with_word(command, program)) return false;
    if (subcommands.empty()) return true;
    std::size_t at = program.size();
    while (at < command.size() && is_blank_or_tab(command[at])) ++at;
    const std::string_view rest = command.substr(at);
    return std::any_of(subcommands.begin(), subcommands.end(),
                       [&](std::string_view subcommand) { return opens_with_word(rest, subcommand); });
}

}  // namespace brevora
