#pragma once
// The renderers of the common gh sub-commands: each takes the whole text (as a rule headed by
// the echoed command) and returns the echoed line and one-line records, such as
// "#12 ST:OPEN OW:@alice Fix typo", "MRG:#12" or "A:#7". Lines a renderer does not read are
// dropped, except those that report a failure (keep_gh_failure_line): they stay, marked "!", in
// input order, after the record of a renderer that writes its record at the end.

#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// Listings: the echoed "gh pr list" ("gh issue list") line, then a parse_gh_list_row per row;
// rows of gh's table layouts (is_gh_table_row) stay as they are.
std::string compact_gh_pr_list(std::string_view text);
std::string compact_gh_issue_list(std::string_view text);

// "✓ Merged pull request #42 (Fix)" as "MRG:#42 (Fix)", "✓ Deleted branch x" as "D:x"; gh's
// report of a merge that failed ("X Pull request #12 is not mergeable: ...") stays, marked "!".
std::string compact_gh_pr_merge(std::string_view text);

// "Created pull request ..." ("Created issue ...") as "A:" and the reference; the "Labeled as"
// lines as one closing "LB:ui,docs".
std::string compact_gh_pr_create(std::string_view text);
std::string compact_gh_issue_create(std::string_view text);

// Runs, blocks of "key: value" lines between blank lines, one line of fields each; the rows of
// gh's run table (cut by tabs when gh writes to a pipe, by runs of blanks on a terminal) stay as
// they are, without the terminal table's header.
std::string compact_gh_run_list(std::string_view text);

// One run: the echoed line, then all its unindented fields on one line, then, marked "!", the
// lines behind gh's failure mark "X" (a failed job or step, an annotation), indented or not, and
// the other lines that report a failure.
std::string compact_gh_run_view(std::string_view text);

// A JSON answer: its first line, then "NM:", "ID:", "FN:", "DESC:", "URL:" of the fields found.
std::string compact_gh_api(std::string_view text);

// The login status: "OW:@name", "ACC:name" and the other field lines.
std::string compact_gh_auth(std::string_view text);

// A listing row "#12 owner/repo [OPEN] Fix typo alice 2024-05-01" as
// "#12 ST:OPEN OW:@alice CR:2024-05-01 Fix typo"; none for fewer than four words or a first
// word without "#".
std::optional<std::string> parse_gh_list_row(std::string_view line);

// A listing row in one of gh's own table layouts, which the listings keep as it is: cells cut
// by tabs ("12\tFix typo\tfix-typo\tOPEN\t2024-05-01T10:00:00Z", gh writing to a pipe) or by
// runs of two or more blanks ("#12  Fix typo  alice:fix-typo  about 2 days ago", gh writing to
// a terminal), the first cell a number with or without "#". Such a row names no owner.
bool is_gh_table_row(std::string_view line) noexcept;

// A line a renderer keeps although it reads no record from it: a failure line of
// keep_failure_line, or gh's report of a call that never got its answer (no login:
// "To get started with GitHub CLI, please run:  gh auth login", "You are not logged into any
// GitHub hosts"; no connection: "connection refused", "could not resolve host"; an HTTP status
// 4xx or 5xx), marked "!" the same way. So a failed command never reads as an empty result.
std::optional<std::string> keep_gh_failure_line(std::string_view line);

// The pull request or issue a confirmation names: the text from its last "#", else "#" and
// the last path piece of its URL, else the whole text.
std::string extract_gh_reference(std::string_view text);

// The value of `key` in a flattened JSON text: after the first "\"key\"", its ":" and white
// space, the quoted text (no escapes; unclosed gives none) or the bare text up to "," or "}",
// trimmed (empty gives none). A quoted key never matches inside a longer key.
std::optional<std::string_view> extract_gh_json_field(std::string_view body, std::string_view key);

// az reads its JSON with the same rule.
inline constexpr auto& extract_az_json_field = extract_gh_json_field;

}  // namespace brevora
