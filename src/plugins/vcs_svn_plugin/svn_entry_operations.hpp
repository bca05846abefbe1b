#pragma once
// The operations of the Subversion module that the VCS router calls by name in its compaction
// mode (besides process_parser with a status-family parser object). Each takes the whole output
// of one command, as a rule headed by its echoed command line, and never fails.

#include <string>
#include <string_view>

namespace brevora {

// The echoed command line, then the parsed lines (prepend_command_line over process_parser
// with SvnDiffParser, SvnInfoParser, SvnListParser or SvnPropParser); the text unchanged when
// the parser recognises nothing.
std::string compact_svn_diff_for_ai(std::string_view text);
std::string compact_svn_info_for_ai(std::string_view text);
std::string compact_svn_list_for_ai(std::string_view text);
std::string compact_svn_prop_for_ai(std::string_view text);

// "svn merge" output: compress_merge through guard_no_inflation; any other log: the echoed
// command line, then the parsed log (SvnLogParser).
std::string compact_svn_log_for_ai(std::string_view text);

// The echoed command line, then compact_svn_commit_lines.
std::string compact_svn_commit_for_ai(std::string_view text);

// By sub-command: list, info, blame or annotate, propget or proplist to their entry; else by the
// shape of the text, in this order: list, blame, prop, info; else the text unchanged.
std::string compact_svn_other_for_ai(std::string_view text);

}  // namespace brevora
