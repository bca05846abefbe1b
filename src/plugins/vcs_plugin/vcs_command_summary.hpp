#pragma once
// The single-line summariser of the VCS router's compaction mode: one line of VCS or hosting
// tool output rewritten shorter ("Switched to branch 'main'" to "branch: main"), through an
// ordered chain of rules whose families live in summary_rules/.

#include <string>
#include <string_view>

namespace brevora {

// The summary of one line (without its line end). An echoed command (is_echoed_vcs_command)
// comes back unchanged. Otherwise the first rule of the chain that takes the line decides,
// also when its result is the line itself; a line no rule takes comes back unchanged. Some
// rules give the empty text.
std::string summarize_vcs_command(std::string_view line);

// Whether the line is an echoed VCS command: its first word is a VCS program
// (detect_vcs_tool_from_command_line) and its second word, if any, does not end with ":" (a
// tool's message such as "svn: E155007: …" is output, not a command).
bool is_echoed_vcs_command(std::string_view line);

// The candidate when it is shorter than the line in bytes, else a copy of the line.
std::string shorter_or_input(std::string_view line, std::string candidate);

}  // namespace brevora
