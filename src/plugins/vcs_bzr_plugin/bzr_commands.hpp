#pragma once
// What the VCS router calls for bzr output in its compaction mode: the two block tests that
// choose the family of an echoed bzr command, the runner of the parser objects, and the
// compactors of the status, log, diff and other families.

#include <string>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The echoed bzr command's sub-command (as the process-wide route table resolves it; "brz" is
// not bzr here) is "status", "st" or "resolve" / "log", "pull", "push", "merge", "branch" or
// "commit".
bool is_bzr_status_block(std::string_view text);
bool is_bzr_log_block(std::string_view text);

// is_bzr_status_block without its diagnostic span.
bool is_bzr_status_command(std::string_view text);

// compact_bzr_subcommand_output through the header step (restore_bzr_header). The two are the
// same but for their diagnostic spans.
std::string compact_bzr_status_for_ai(std::string_view text);
std::string compact_bzr_log_for_ai(std::string_view text);

// compact_bzr_log_for_ai.
std::string compact_bzr_log_family_for_ai(std::string_view text);

// process_parser with BzrDiffParser through the header step.
std::string compact_bzr_diff_for_ai(std::string_view text);

// compact_bzr_subcommand_output through guard_no_inflation; no header step.
std::string compact_bzr_other_for_ai(std::string_view text);

// The header step: the echoed command line (its first non-blank line, trimmed) with `body`, the
// compacted text. A body that begins with the header is kept when something follows the header;
// with only white space after it, a status command gives "{header}\nST:[CLEAN]" and any other
// the body. A body that does not begin with the header is kept when empty or equal to the text,
// else put after the header as "{header}\n{body without leading white space}". The outcome
// passes guard_no_inflation with the text.
std::string restore_bzr_header(std::string_view text, std::string body);

namespace vcs_bzr_plugin {

// The parser's lines of `text` in the Bazaar, CVS and Fossil rendering, joined by "\n" and
// trimmed; the text unchanged when the parser gives nothing, and "{header}\nST:[CLEAN]" when its
// lines render to white space only. No length guard.
std::string process_parser(const VcsCommandParser& parser, std::string_view text);

}  // namespace vcs_bzr_plugin

}  // namespace brevora
