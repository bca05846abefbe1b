#pragma once
// What the VCS router calls for CVS output in its compaction mode: the two block tests that
// choose the family of an echoed cvs command, the runner of the parser objects, and the
// compactors of the status, log, diff and other families.

#include <string>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The echoed cvs command's sub-command (as the process-wide route table resolves it) is
// "status", "update" or "edit" / "log", "commit", "history", "tag" or "annotate".
bool is_cvs_status_block(std::string_view text);
bool is_cvs_log_block(std::string_view text);

// compact_cvs_subcommand_output under the echoed command line (prepend_command_line), through
// guard_no_inflation. The two are the same but for their diagnostic spans.
std::string compact_cvs_status_for_ai(std::string_view text);
std::string compact_cvs_log_for_ai(std::string_view text);

// compact_cvs_log_for_ai.
std::string compact_cvs_log_family_for_ai(std::string_view text);

// compact_cvs_subcommand_output through guard_no_inflation; no command line put back.
std::string compact_cvs_other_for_ai(std::string_view text);

// compact_cvs_diff_lines (no size gate) under the echoed command line, through guard_no_inflation.
std::string compact_cvs_diff_for_ai(std::string_view text);

// The text unchanged: cvs history lines are short already.
std::string compact_cvs_history_lines(std::string_view text);

namespace vcs_cvs_plugin {

// The parser's lines of `text` in the Bazaar, CVS and Fossil rendering, joined by "\n" and
// trimmed; the text unchanged when the parser gives nothing or its lines render to white space
// only. No command line is added and the result may be longer than the text.
std::string process_parser(const VcsCommandParser& parser, std::string_view text);

}  // namespace vcs_cvs_plugin

}  // namespace brevora
