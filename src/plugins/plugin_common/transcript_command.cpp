/*
 * Tells which lines of a transcript count as commands, remembering per object whether user@host
 * prompts occur, since finding out can scan the whole text.
 */
#include "plugins/plugin_common/transcript_command.hpp"

#include "core/utils/lines.hpp"
#include "core/utils/shell_prompt.hpp"

namespace brevora {

bool holds_user_host_prompt(std::string_view text) noexcept {
    for (const std::string_view line : lines(text)) {
        // Lines without "@" skip the prompt parse; a size that shrank means a prompt was cut off.
        if (line.find('@') != std::string_view::npos &&
            shell_prompt_detail::skip_user_host_prompt(line).size() != line.size()) {
            return true;
        }
    }
    return false;
}

std::optional<std::string_view> TranscriptCommands::command(const ToolLine& line) noexcept {
    if (!opens_its_line(text_, line)) return std::nullopt;
    if (line.text.starts_with("# ")) {
        if (!user_host_prompts_) user_host_prompts_ = holds_user_host_prompt(text_);
        if (!*user_host_prompts_) return std::nullopt;
    }
    return line.command();
}

}  // namespace brevora
