#pragma once
// The transcript parser of the shell session plugin: cuts a terminal transcript into one block
// per command (the prompt line and the output kept) and trims each command's output by its kind.
//
// Prompt lines: 'user@host:path$ ' (also with "#", "%" or ">"), a trace line '+ cmd',
// 'PS C:\path> ' and 'C:\path>'. Runs of empty prompts fold into their last prompt line; the
// output of listings, process and disk tables loses its alignment spaces; progress, robocopy and
// extraction lines become one count line each; env values that look secret are masked.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/shell_session_plugin/parser/shell_command_kind.hpp"

namespace brevora {

// What the parser keeps while it walks one transcript.
struct ShellParseState {
    std::vector<std::string> blocks;  // the finished blocks, in input order
    std::string block;                // the prompt line of the current command and its output so far
    std::string pending_prompt;       // the last prompt line without a command
    std::uint64_t pending_prompt_count = 0;
    std::uint64_t skipped_file_lines = 0;  // robocopy progress lines not yet summarised
    std::uint64_t progress_updates = 0;    // download progress lines not yet summarised
    std::uint64_t extracted_files = 0;     // extraction lines not yet summarised
    ShellCommandKind command_kind = ShellCommandKind::Other;
};

// The blocks of a transcript; none for the empty text. Text before the first prompt with a
// command is a block of its own. Lines are cut after each "\n" and lose one "\r" before it; a
// line is written as it came (escape sequences included) with "\n" when it had one, except the
// squeezed table lines and masked assignments, which are written without escape sequences.
std::vector<std::string> parse_shell_session(std::string_view text);

// Whether parse_shell_session would mask an environment value of the text: a line the masking
// rule masks in the output of an env, set or export command typed at a prompt.
bool masks_env_values(std::string_view text);

// Appends "  [... skipped N file lines ...]", "  [... compressed N progress bar updates ...]"
// and "  [... extracted N files ...]" (each with "\n") for the counters above 0, in this order,
// and sets them to 0.
void summarize_skipped_output(std::string& block, std::uint64_t& skipped_file_lines, std::uint64_t& progress_updates,
                              std::uint64_t& extracted_files);

}  // namespace brevora
