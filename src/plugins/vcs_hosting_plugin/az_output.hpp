#pragma once
// Azure DevOps CLI (az) output compacted for a language model, above all "az repos": escape
// sequences removed, the echoed command line kept, repository listings, views, creations and
// deletions as short records ("PRJ:p REPO:r ID:1 BR:main", "A:repo URL:az:org/p/_git/repo",
// "D:1234"), anything else through a line filter that marks failures "!" before it writes
// "key: value" lines as tagged fields. No length guard: a result may be longer than its input.

#include <string>
#include <string_view>

namespace brevora {

// The router's two entries; they behave alike and return compact_az_output.
std::string compact_az_log_for_ai(std::string_view text);
std::string compact_az_other_for_ai(std::string_view text);

// The body: strip_ansi, then a text under 50 bytes as it is; else the renderer of
// "az repos list|show|create|delete" or the generic filter.
std::string compact_az_output(std::string_view text);

// The first line, then the first repository of a JSON listing as "PRJ:{} REPO:{} ID:{} BR:{}"
// (the fields found, in this order), then the body's failure lines.
std::string compact_az_repos_list(std::string_view text);

// One repository: from "key: value" lines the fields "URL:", "SS:", "BR:" (other keys dropped,
// lines without ":" written "PRJ:{}"), joined on one line after the echoed command and the
// failure lines; from JSON (az's default) the listing's record with " URL:{}" of "remoteUrl".
std::string compact_az_repos_show(std::string_view text);

// "Repository created: <url>" as "A:{name} URL:{url}" (the name after "/_git/"), or "A:{rest}".
std::string compact_az_repos_create(std::string_view text);

// "Repository deleted: 1234" as "D:1234".
std::string compact_az_repos_delete(std::string_view text);

}  // namespace brevora
