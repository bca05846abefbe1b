#pragma once
// Bitbucket CLI (bitbucket) output compacted for a language model: escape sequences removed,
// pull-request and issue listings as one-line records ("#12 ST:OPEN OW:@dev1 Fix login"), a
// pull-request view as one line of fields and one "DESC:" line, a creation as its "SRC:" and
// "Created PR #" lines, anything else through a line filter that marks failures "!". No length
// guard: a result may be longer than its input.

#include <string>
#include <string_view>

namespace brevora {

// The router's two entries; they behave alike and return compact_bitbucket_output.
std::string compact_bitbucket_log_for_ai(std::string_view text);
std::string compact_bitbucket_other_for_ai(std::string_view text);

// The body: strip_ansi, then a text under 50 bytes as it is; else the renderer of
// "bitbucket pr list|view|create" or "bitbucket issue list", or the generic filter.
std::string compact_bitbucket_output(std::string_view text);

// Renderers, each on the whole text with its escape sequences removed.
std::string compact_bitbucket_pr_list(std::string_view text);
std::string compact_bitbucket_pr_view(std::string_view text);
std::string compact_bitbucket_pr_create(std::string_view text);
std::string compact_bitbucket_issue_list(std::string_view text);

}  // namespace brevora
