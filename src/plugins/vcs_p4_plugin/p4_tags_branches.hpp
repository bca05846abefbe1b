#pragma once
// p4 tag, label and branch listings: "Tag rel1 marked on //depot/a.c#3." as "TAG:rel1
// N://depot/a.c#3", "Label rel1 2024/03/01 'First cut'" as "LB:rel1 20240301 'First cut'",
// "Branch b1 2024/03/01 …" as "BR:b1 20240301 …", "View: …" as "V:…"; every other line kept
// trimmed, the echoed command line put back in front when the result lost it.

#include <string>
#include <string_view>

namespace brevora {

// Tag listings: the echoed "p4 …" lines are dropped (the first comes back in front).
std::string compact_p4_tag_for_ai(std::string_view text);

// Branch and label listings and forms ("p4 branch -o"): the echoed "p4 …" lines stay in place.
// A "View:" line keeps its depot paths as written.
std::string compact_p4_branch_label_for_ai(std::string_view text);

// The two line compactors with the header (the echoed command line) read from `header_source`
// and the lines from `body_source`; the body source unchanged when no line is left.
std::string compact_p4_tag_lines(std::string_view header_source, std::string_view body_source);
std::string compact_p4_branch_label_lines(std::string_view header_source, std::string_view body_source);

}  // namespace brevora
