#pragma once
// GitHub CLI (gh) output compacted for a language model: the echoed command line, then the
// records of a sub-command renderer (gh_renderers.hpp) for the common sub-commands, or a
// generic line filter that drops tables and boilerplate, writes "key: value" lines as short
// tagged fields ("State: OPEN" as "ST:OPEN"), abbreviates hosting URLs and marks failures "!".

#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// The router's two entries; they behave alike: compact_gh_output, or the input when the
// result would be longer (guard_no_inflation).
std::string compact_gh_log_for_ai(std::string_view text);
std::string compact_gh_other_for_ai(std::string_view text);

// The body: a text under 50 bytes unchanged; else the renderer of the echoed command
// ("gh pr list", "gh api ...") or the generic filter. Output lines joined with "\n".
std::string compact_gh_output(std::string_view text);

// A "key: value" line as a field: a leading "- " dropped, the key lower-cased and tagged
// ("state" as "ST", "Title" as "title"), URL keys ("url", "web url", "html_url") written
// "URL:" with the value abbreviated. None without ":" or with an empty value.
std::optional<std::string> compact_gh_field_line(std::string_view line);

}  // namespace brevora
