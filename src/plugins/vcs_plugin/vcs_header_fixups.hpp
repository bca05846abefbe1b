#pragma once
// The two fix-ups the "vcs" plugin applies to the text of its output token: the echoed
// command line of the input heads the output too, and the output ends with a line feed
// exactly when the input does.

#include <string>
#include <string_view>

namespace brevora {

// `output`, headed by the input's echoed VCS command line (find_vcs_command_line) unless it
// already opens with it: its first non-blank line has the same words (ASCII case ignored) or
// the same first two words ("git status" for "git status -sb"). A blank output becomes the
// command line alone; otherwise the line, a line feed, then the output without its leading
// carriage returns and line feeds. Without an echoed command the output is unchanged.
std::string keep_command_header(std::string_view input, std::string output);

// `output` ending in one line feed when the input ends in one (one is appended when missing,
// more are left), else without trailing line feeds and then without one final carriage
// return.
std::string match_trailing_newline(std::string_view input, std::string output);

}  // namespace brevora
