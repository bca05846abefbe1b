#pragma once
// The line rules behind the bzr compactors: the choice by sub-command, the generic and status
// modes, one rule per command whose output they shorten (pull, push, merge, commit, revert),
// and the line tests they share.

#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// Every rule reads the lines trimmed (Unicode White_Space), drops blank ones and joins what it
// keeps with "\n"; command-line prefixes are compared byte for byte.

// A text under 30 bytes unchanged; else, by the sub-command of the echoed bzr command: "log"
// compact_bzr_log_output, "push", "pull", "merge", "revert" and "commit" their rules, "status" and
// "resolve" the status mode; any other text (also "st", "branch", "diff") the generic mode.
std::string compact_bzr_subcommand_output(std::string_view text);

// Generic mode: the first line that begins with "bzr " kept (later ones go on); progress lines
// dropped; status-change lines as "ST:"; lines with has_vcs_error_word as "!{line}"; the rest kept.
std::string compact_bzr_generic_output(std::string_view text);

// Status mode: the first line that begins with "bzr " kept, later ones dropped; progress lines
// dropped; status-change lines as "ST:"; short status codes ("+N  a.c", "M  b.c": a letter of
// "+A?DMR", then blanks and capital letters) as "ST:{letter} {rest}" ("A" for "+"); the rest kept.
std::string compact_bzr_status_output(std::string_view text);

// Every "bzr pull" line kept; progress lines dropped; the rest kept.
std::string compact_bzr_pull_output(std::string_view text);
// The first "bzr push" line kept (a later one is a progress line); progress lines dropped.
std::string compact_bzr_push_output(std::string_view text);
// Every "bzr merge" line kept; progress lines dropped; the rest kept.
std::string compact_bzr_merge_output(std::string_view text);
// Every "bzr commit" line kept; progress lines dropped; status-change lines as "ST:".
std::string compact_bzr_commit_output(std::string_view text);
// Every "bzr revert" line kept; "reverted {path}" and "reverted{rest}" as "ST:R {rest}";
// progress lines dropped; the rest kept.
std::string compact_bzr_revert_output(std::string_view text);

// "ST:{letter} {rest}" of a line whose ASCII-lower-cased form begins with "modified:",
// "added:", "removed:", "deleted:", "unknown:", "renamed:", "reverted:", "reverted ",
// "modified ", "added ", "removed ", "deleted " or "renamed " (in this order; "?" for
// unknown), the rest trimmed and possibly empty.
std::optional<std::string> compact_bzr_status_change_line(std::string_view line);

// On the ASCII-lower-cased line: holds "committing to:", "all changes applied", "revisions in
// branch" or "resolved conflicts", or begins with "committed revision", "to push to a branch",
// "bzr push", "pulled ", "branched ", "these commits are missing" or "you are missing".
bool is_bzr_progress_line(std::string_view line) noexcept;

}  // namespace brevora
