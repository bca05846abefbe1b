#pragma once
// What the VCS router calls for fossil output in its compaction mode: the two block tests that
// choose the family of an echoed fossil command, the runner of the parser objects, and the
// compactors of the status, log, diff and other families.

#include <string>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The echoed fossil command's sub-command (as the process-wide route table resolves it) is
// "status" or "changes" / "log", "timeline", "undo", "stash", "merge" or "sync".
bool is_fossil_status_block(std::string_view text);
bool is_fossil_log_block(std::string_view text);

// compact_fossil_subcommand_output under the echoed command line (prepend_command_line). The
// two are the same but for their diagnostic spans.
std::string compact_fossil_status_for_ai(std::string_view text);
std::string compact_fossil_log_for_ai(std::string_view text);

// compact_fossil_log_for_ai.
std::string compact_fossil_log_family_for_ai(std::string_view text);

// compact_fossil_subcommand_output; no command line put back.
std::string compact_fossil_other_for_ai(std::string_view text);

// Under the echoed command line: compact_fossil_status_output of a text that lists changes (a
// line begins with "ADDED ", "MODIFIED ", "DELETED " or "EDITED ") and holds no hunk (no line
// begins with "@@"); else process_parser with FossilDiffParser.
std::string compact_fossil_diff_for_ai(std::string_view text);

namespace vcs_fossil_plugin {

// The parser's lines of `text` in the Bazaar, CVS and Fossil rendering, joined by "\n" and
// trimmed; the text unchanged when the parser gives nothing or its lines render to white space
// only. No command line is added and the result may be longer than the text.
std::string process_parser(const VcsCommandParser& parser, std::string_view text);

}  // namespace vcs_fossil_plugin

}  // namespace brevora
