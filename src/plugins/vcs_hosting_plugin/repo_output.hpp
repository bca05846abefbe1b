#pragma once
// Output of the multi-repository tool repo compacted for a language model: by the echoed
// command a sync summary ("PRJ:name @rev"), a status summary ("PRJ:name BR:branch (state)",
// "M:file") or an upload summary ("PRJ:name: HEAD -> refs/for/main"); any other text, such
// as a diff over several projects, through a line pass that drops progress and set-up noise,
// writes diffs short ("D:path", "@@-1,2->+1,3@@", "+added") and marks failures "!". Escape
// sequences stay; no length guard.

#include <string>
#include <string_view>

namespace brevora {

// The router's two entries; both return compact_repo_output.
std::string compact_repo_status_for_ai(std::string_view text);
std::string compact_repo_other_for_ai(std::string_view text);

// The body: a text under 50 bytes as it is; else the summary of "repo sync", "repo status"
// or "repo upload", or the generic pass.
std::string compact_repo_output(std::string_view text);

std::string compact_repo_sync(std::string_view text);
std::string compact_repo_status(std::string_view text);
std::string compact_repo_upload(std::string_view text);

}  // namespace brevora
