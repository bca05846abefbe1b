#pragma once
// The line rules behind the CVS compactors: one per sub-command whose output they shorten
// (update and checkout, status and edit, tag, log, commit, unedit), the generic rule for the
// rest, the diff rule, and the line tests they share.

#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// Every rule reads the lines trimmed (Unicode White_Space), skips blank ones and joins the lines
// it keeps with "\n". The first line that begins with "cvs " is kept as it is (the echoed
// command); each rule says what becomes of later ones. Where a rule drops a line that
// has_vcs_failure_word finds (a later command line, a noise line, a line the tag or commit rule
// does not know), it keeps it as "!{line}" instead, so that "cvs [commit aborted]: …" survives.

// A text under 30 bytes unchanged; else, by the sub-command of the echoed cvs command: "update"
// and "checkout" the update rule, "status" and "edit" compact_cvs_status_lines, "tag", "log",
// "commit" and "unedit" their rules; any other text the generic rule.
std::string compact_cvs_subcommand_output(std::string_view text);

// Generic rule: later command lines go on; noise and "=" rulings dropped; status-letter lines
// as "ST:"; RCS header lines dropped; lines with has_vcs_error_word as "!{line}"; every other
// line through collapse_cvs_line_spaces.
std::string compact_cvs_generic_lines(std::string_view text);

// Update rule: later command lines and noise dropped; status-letter lines as "ST:"; the rest kept.
std::string compact_cvs_update_lines(std::string_view text);

// Later command lines, "=" rulings and noise dropped; status-letter lines as "ST:"; a line with
// ":" collapsed and abbreviated ("Working revision:" "WR:", "Repository revision:" "RR:",
// "Sticky Tag:" "Tag:", "Sticky Date:" "Date:", "Sticky Options:" "Opts:", "Locally Modified"
// "M", "Up-to-date" "OK", "Needs Patch" "NP"); a line without ":" that begins with "v", "HEAD"
// or "release" collapsed; the rest kept.
std::string compact_cvs_status_lines(std::string_view text);

// Later command lines and noise dropped; "T a.c" as "ST:T a.c"; status-letter lines as "ST:";
// every other line dropped.
std::string compact_cvs_tag_lines(std::string_view text);

// Later command lines, "-" rulings and noise dropped; status-letter lines as "ST:"; revision
// lines ("RCS file:", "commit ", "revision ", "date:", "author:", "state:", "lines:",
// "branches:") collapsed; RCS header lines dropped; the rest kept ("=" rulings too).
std::string compact_cvs_log_lines(std::string_view text);

// "Checking in {file};" makes the file pending, a line of at least 3 digits and dots its
// revision; the next other line gives "CM:{file}@{revision or ?} {line}". A file replaced by
// the next "Checking in" line, or still pending at the end, gives "CM:{file}@{revision or ?}".
// Later command lines, noise and lines without a pending file are dropped.
std::string compact_cvs_commit_lines(std::string_view text);

// "You have no outstanding edits to {file}" as "No edits: {file}"; other noise dropped; the rest
// kept (later command lines too).
std::string compact_cvs_unedit_lines(std::string_view text);

// Diff rule: lines under 4 bytes kept; later command lines and "=" rulings dropped; "Index: "
// lines kept, and of the "--- " and "+++ " lines after one the first is dropped; hunk content is
// kept whatever it looks like; the rest kept.
std::string compact_cvs_diff_lines(std::string_view text);

// On the ASCII-lower-cased line: holds "updating "; is "done"; begins with "checking in",
// "cvs tag: tagging", "new directory", "annotations for" or "you have no outstanding edits";
// or ends with "files updated".
bool is_cvs_noise_line(std::string_view line) noexcept;

// "ST:{letter} {rest}" for a line of one of "?ACMPRU", a blank and a rest that is not blank.
std::optional<std::string> compact_cvs_status_letter_line(std::string_view line);

// On the ASCII-lower-cased line of 5 bytes or more: begins with "head:", "branch:", "locks:",
// "access list:", "symbolic names:", "keyword substitution:", "total revisions:",
// "description:" or "working file:".
bool is_rcs_header_line(std::string_view line) noexcept;

// Tabs as blanks, each run of blanks as one, then trimmed; other white space stays.
std::string collapse_cvs_line_spaces(std::string_view line);

}  // namespace brevora
