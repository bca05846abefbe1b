#pragma once
// The shell prompt that opens a pasted command line ("$ ", "% ", "# ", "user@host:path$ "), so
// that a command's first word is read behind it.

#include <string_view>

namespace brevora {

namespace shell_prompt_detail {
// skip_shell_prompt for a line that does not open with a one-byte prompt.
std::string_view skip_user_host_prompt(std::string_view line) noexcept;
}  // namespace shell_prompt_detail

// The line without the shell prompt at its start: "$ ", "% " or "# ", or a first word of the
// form user@host:path ending in "$" or "#" followed by a blank within the line's first 256
// bytes. A line without such a prompt comes back as it is. The line is taken as given: leading
// white space stays and hides a prompt. The one-byte prompts are told without a call.
inline std::string_view skip_shell_prompt(std::string_view line) noexcept {
    if (line.size() >= 2 && line[1] == ' ' && (line[0] == '$' || line[0] == '%' || line[0] == '#')) {
        return line.substr(2);
    }
    return shell_prompt_detail::skip_user_host_prompt(line);
}

}  // namespace brevora
