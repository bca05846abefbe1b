#pragma once
// GitLab CLI (glab) output compacted for a language model: merge requests and issues (list,
// view, create) as one-line records ("!42 ST:opened OW:@dev Fix build", "#7 ST:open OW:@dev
// Crash LB:bug"), views as one line of fields and one "DESC:" line, anything else through a
// line filter that drops tables, metadata and bare addresses and marks failures "!".

#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// The router's two entries; they behave alike: compact_glab_output, or the input when the
// result would be longer (guard_no_inflation).
std::string compact_glab_log_for_ai(std::string_view text);
std::string compact_glab_other_for_ai(std::string_view text);

// The body: a text under 50 bytes unchanged; else the renderer of "glab mr|issue
// list|view|create" or the generic filter.
std::string compact_glab_output(std::string_view text);

// Renderers, each on the whole text.
std::string compact_glab_mr_list(std::string_view text);
std::string compact_glab_mr_view(std::string_view text);
std::string compact_glab_mr_create(std::string_view text);
std::string compact_glab_issue_list(std::string_view text);
std::string compact_glab_issue_view(std::string_view text);
std::string compact_glab_issue_create(std::string_view text);

// "error", "fatal", "panic", "exception" or "uncaught" in any ASCII case.
bool is_glab_failure_word_line(std::string_view line);

// Without a failure word: begins with "created:", "updated:", "milestone:", "due:",
// "labels:", "participants:" or "comments:" (any ASCII case).
bool is_glab_metadata_line(std::string_view line);

// Without a failure word: "steps to reproduce:" or "changes:", or begins with "expected:" or
// "actual:" (any ASCII case).
bool is_glab_section_heading(std::string_view line);

// Three capital words, or three of the table header words ("title", "author", ...).
bool is_glab_table_header_line(std::string_view line) noexcept;

// "!42 ..." as "!42" (the number as written); none unless the first word is "!" and an
// unsigned 32-bit number.
std::optional<std::string> parse_glab_mr_reference(std::string_view line);

// "status", "author", "source", "web url", "assignee" and "reviewers" lines as "ST:", "OW:@",
// "BR:", "URL:", "AS:@" and "RV:" fields; none for other keys, no ":" or an empty value.
std::optional<std::string> compact_glab_field_line(std::string_view line);

}  // namespace brevora
