#pragma once
// The line rules behind the darcs compactors: the choice by sub-command, one rule per
// sub-command whose output they shorten (record, amend, rebase, status and whatsnew,
// obliterate), the generic filter for the rest, and the test of darcs's questions and progress.

#include <string>
#include <string_view>

namespace brevora {

// Every rule reads the lines trimmed (Unicode White_Space), drops blank ones and joins what it
// keeps with "\n"; prefixes are compared byte for byte unless said otherwise. No rule compares
// its result's length with the text's.

// A text under 50 bytes unchanged; else, by the sub-command of the echoed darcs command: "log" and
// "changes" compact_darcs_changes_lines, "amend", "rebase", "record", "status" and "whatsnew",
// "obliterate" their rules; any other text the generic filter.
std::string compact_darcs_subcommand_output(std::string_view text);

// Generic filter: the first line that begins with "darcs " kept (later ones go on); prompt lines
// dropped; lines with has_vcs_error_word as "!{line}"; the rest kept.
std::string compact_darcs_generic_lines(std::string_view text);

// "darcs record" lines kept; prompt lines dropped; the rest kept.
std::string compact_darcs_record_lines(std::string_view text);

// "darcs amend" lines kept; prompt lines dropped; "Old message:" and "New message:" lines dropped,
// and when both came, "AMEND:{old}->{new}" last.
std::string compact_darcs_amend_lines(std::string_view text);

// "darcs rebase" lines kept; "Rebasing from:" and "Rebasing to:" lines dropped (before the
// prompt test), and when both came, "REBASE:{from}->{to}" last; prompt lines dropped.
std::string compact_darcs_rebase_lines(std::string_view text);

// The first "darcs status" or "darcs whatsnew" line kept, every other "darcs " line dropped;
// "M ./a.c" (a letter of "MARD" and a blank) as "M:./a.c"; the rest kept (no prompt test).
std::string compact_darcs_status_lines(std::string_view text);

// "darcs obliterate" lines kept; prompt lines dropped; "Patch: Fix typo" (": " in the line, and
// before its first ":" at most 12 bytes of Unicode letters and digits) as "D:{line}"; the rest kept.
std::string compact_darcs_obliterate_lines(std::string_view text);

// darcs's questions, answers and progress, on the ASCII-lower-cased line: holds "about to
// delete", "really delete", "(yes/no)", "patch applied", "rebase in progress" or "rebasing in
// progress"; is "yes", "no changes!" or "no patches selected."; begins with "recording patch",
// "recording changes" or "amending patch"; or is at least 8 bytes and begins with "deleted ".
bool is_darcs_prompt_line(std::string_view line) noexcept;

}  // namespace brevora
