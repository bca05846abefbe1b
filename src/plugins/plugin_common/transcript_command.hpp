#pragma once
// A tool's command line as a shell transcript shows it: at the very start of its line, behind a
// prompt or none. An indented line is no command line, and "# " opens a comment, unless the text
// is a transcript whose prompts show a user and a host ("dev@box:~/ws$ "): there it is root's prompt.

#include <optional>
#include <string_view>

#include "plugins/plugin_common/tool_line_claim.hpp"

namespace brevora {

// Whether a line of `text` opens with a user@host prompt ("dev@box:~/ws$ ", "root@box:/# ").
bool holds_user_host_prompt(std::string_view text) noexcept;

// Reads the command lines of one text; whether the text holds a user@host prompt is looked up
// once, on the first line that opens with "# ".
class TranscriptCommands {
public:
    explicit TranscriptCommands(std::string_view text) noexcept : text_(text) {}

    // The command of `line` (a line of the text, found by holds_tool_line): what stands behind
    // its prompt and the blanks after it, when the line is a command line; nothing otherwise.
    std::optional<std::string_view> command(const ToolLine& line) noexcept;

private:
    std::string_view text_;
    std::optional<bool> user_host_prompts_;
};

// Whether `line` (a line of `text`, found by holds_tool_line) opens its line: no white space
// stands before it.
inline bool opens_its_line(std::string_view text, const ToolLine& line) noexcept {
    const char* const at = line.text.data();
    return at == text.data() || at[-1] == '\n';
}

}  // namespace brevora
