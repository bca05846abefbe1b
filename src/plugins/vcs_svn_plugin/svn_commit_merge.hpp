#pragma once
// Summaries of "svn commit" and "svn merge", which print progress lines rather than records.

#include <string>
#include <string_view>

namespace brevora {

// The commit body: "Sending x" as "M x", "Adding x" as "A x", "Deleting x" as "D x",
// "Committed revision 42." as "r42", and the client's "svn: " error and warning lines as they
// stand, joined by "\n"; other lines dropped. The text unchanged when no line was kept.
std::string compact_svn_commit_lines(std::string_view text);

// The merge summary: the first line, then, when the text names a range, updated paths or
// conflicts, "[MERGE] {r10-r15 or merge}: {n} updated, {n} conflicts" and the conflict lines as
// they stand, then the client's "svn: " lines; trimmed. A path line counts by its status
// columns (one to three of "ACDEGRU" before white space): as a conflict when they hold "C",
// else as an update.
std::string compress_merge(std::string_view text);

// compress_merge through guard_no_inflation.
std::string compact_svn_merge_enhanced(std::string_view text);

}  // namespace brevora
