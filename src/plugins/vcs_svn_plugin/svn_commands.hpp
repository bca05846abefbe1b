#pragma once
// The spine of the Subversion module: the sub-command of the echoed command line, the six
// block tests with which the VCS router tells svn's status, log and other output apart, and
// the runner that applies one parser object and renders its lines.

#include <optional>
#include <string>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The sub-command of the echoed command line (its first non-blank line) when that line runs
// svn, lower case ("svn LOG -v" gives "log"), as the process-wide route table resolves it;
// none without such a line or without a route that lists svn.
std::optional<std::string> svn_subcommand(std::string_view text);

// Each test answers yes for its sub-command words; otherwise, where it has one, by a line rule
// that one line of the text must match (case-sensitive):
// - status: "st", "status", "update", "switch", "revert", "lock", "unlock", "export", "resolve",
//   "cleanup"; no line rule.
// - log: "log", "merge", "commit", "switch", "import", "propset", "relocate"; a trimmed line
//   beginning with "r" and holding " | ".
// - info: "info"; a line beginning, after its leading white space, with "Path: ", "URL: ",
//   "Relative URL: " or "Repository Root: ".
// - list: "list"; a trimmed line ending with "/", or of five words or more whose first is ASCII
//   digits.
// - prop: "propget", "proplist"; a line beginning, after its leading white space, with
//   "Properties on ".
// - blame: "blame"; a line holding white space after its leading white space, whose first word
//   is "-" or ASCII digits.
bool is_svn_status_block(std::string_view text);
bool is_svn_log_block(std::string_view text);
bool is_svn_info_block(std::string_view text);
bool is_svn_list_block(std::string_view text);
bool is_svn_prop_block(std::string_view text);
bool is_svn_blame_block(std::string_view text);

namespace vcs_svn_plugin {

// The parser's lines of `text` in the Subversion rendering, joined by "\n" and trimmed; the text
// unchanged when the parser gives nothing or its lines render to white space only. The result
// may be longer than the text; no command line is added.
std::string process_parser(const VcsCommandParser& parser, std::string_view text);

}  // namespace vcs_svn_plugin

}  // namespace brevora
