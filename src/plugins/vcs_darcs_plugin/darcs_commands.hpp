#pragma once
// What the VCS router calls for darcs output in its compaction mode: the two block tests that
// choose the family of an echoed darcs command, the runner of the parser objects, and the
// compactors of the status, log, diff and other families.

#include <string>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The echoed darcs command's sub-command (as the process-wide route table resolves it) is
// "status" or "whatsnew" / "log", "record", "amend", "obliterate" or "changes".
bool is_darcs_status_block(std::string_view text);
bool is_darcs_log_block(std::string_view text);

// process_parser with DarcsStatusParser / DarcsDiffParser under the echoed command line
// (prepend_command_line).
std::string compact_darcs_status_for_ai(std::string_view text);
std::string compact_darcs_diff_for_ai(std::string_view text);

// compact_darcs_subcommand_output under the echoed command line.
std::string compact_darcs_log_for_ai(std::string_view text);

// compact_darcs_log_for_ai.
std::string compact_darcs_log_family_for_ai(std::string_view text);

// compact_darcs_subcommand_output; no command line put back.
std::string compact_darcs_other_for_ai(std::string_view text);

namespace vcs_darcs_plugin {

// The parser's lines of `text` in the Perforce and Darcs rendering, joined by "\n" and trimmed;
// the text unchanged when the parser gives nothing or its lines render to white space only. No
// command line is added and the result may be longer than the text.
std::string process_parser(const VcsCommandParser& parser, std::string_view text);

}  // namespace vcs_darcs_plugin

}  // namespace brevora
