#pragma once
// The line rules behind the fossil compactors: the choice by sub-command, one rule per
// sub-command whose output they shorten (timeline, status, undo, sync, merge, stash), the
// generic pass for the rest, and the line tests they share.

#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// Every rule reads the lines trimmed (Unicode White_Space), drops blank ones and joins what it
// keeps with "\n"; prefixes are compared byte for byte unless said otherwise.

// A text under 50 bytes unchanged; else, by the sub-command of the echoed fossil command: "log"
// and "timeline" compact_fossil_timeline_output, "status" and "changes"
// compact_fossil_status_output, "undo", "sync", "stash" and "merge" their rules; any other text
// the generic pass.
std::string compact_fossil_subcommand_output(std::string_view text);

// Generic pass: the first line that begins with "fossil " kept (later ones go on); noise and
// header lines dropped; lines with has_vcs_error_word as "!{line}"; status-word lines as "ST:";
// the rest kept.
std::string compact_fossil_generic_output(std::string_view text);

// The first "fossil timeline" or "fossil log" line kept, every other "fossil " line dropped;
// "user:" lines dropped; "[hash] date time [user] comment" as "@{hash} {date} {time} OW:@{user}
// {comment}"; "date user hash comment…" (a 10-byte date with "-" as its fifth byte) as
// "@{hash} {date} OW:@{user} {comment}"; the rest kept.
std::string compact_fossil_timeline_output(std::string_view text);

// The first "fossil status" or "fossil changes" line kept, every other "fossil " line dropped;
// header lines dropped; status-word lines as "ST:"; "M a.c" (a letter of "ADMR" and white space)
// as "M:a.c"; the rest kept ("MISSING a.c" too).
std::string compact_fossil_status_output(std::string_view text);

// "fossil undo" lines kept; a line holding "version " as "REVERT:@{what follows it}"; lines with
// has_vcs_failure_word as "!{line}"; the rest dropped.
std::string compact_fossil_undo_output(std::string_view text);

// "fossil sync" lines kept; "Pull:" and "Push:" lines kept; lines with has_vcs_failure_word as
// "!{line}"; the rest dropped (noise among them).
std::string compact_fossil_sync_output(std::string_view text);

// Every line kept but noise lines ("fossil merge" / "fossil stash" lines kept as they are).
std::string compact_fossil_merge_output(std::string_view text);
std::string compact_fossil_stash_output(std::string_view text);

// On the ASCII-lower-cased line: begins with "undo successful", "sync with", "pulling from" or
// "stash changes:", or is "done.".
bool is_fossil_noise_line(std::string_view line) noexcept;

// On the ASCII-lower-cased line: begins with "repository:", "local-root:", "checkout:", "tags:"
// or "comment:".
bool is_fossil_header_line(std::string_view line) noexcept;

// "ST:{code} {rest}" of a line that begins with "EDITED " (M), "MODIFIED " (M), "ADDED " (A),
// "DELETED " (D), "RENAMED " (R) or "CONFLICT " (!).
std::optional<std::string> compact_fossil_status_word_line(std::string_view line);

}  // namespace brevora
