#pragma once
// Step headers and group ends of CI runners (GitHub Actions, Azure, Jenkins, GitLab, TeamCity,
// Travis and home-grown "### Step:" styles), and the short clean step names taken from them.
//
// Every test here compares bytes exactly: nothing is lower-cased.

#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// The step name when the trimmed line is a step header, tried rule by rule: "::group::",
// "##[group]", "##[section]Starting:", "##[section]", "--- ", "+++ ", "[Pipeline] { (",
// "section_start:", TeamCity "blockOpened" and "compilationStarted", "travis_fold:start:",
// "### Step:", "[ci] step:", "[ZOZO-CI] STEP ", ">>> [name]" and "Run " (lines under 120 bytes).
// None for any other line.
std::optional<std::string> parse_step_name(std::string_view line);

// A raw name with blank runs collapsed, quotes, brackets, parentheses and colons stripped from
// both ends, cut to 64 characters; "step" when nothing is left.
std::string clean_step_name(std::string_view raw);

// Whether the trimmed line closes a group: exactly "::endgroup::" or "[Pipeline] }", or a line
// beginning with "section_end:", "##teamcity[blockClosed", "##teamcity[compilationFinished",
// "travis_fold:end:", "##[endgroup]" or "##[section]Finishing:".
bool is_ci_group_end_line(std::string_view line);

// Texts of more than 64 characters become their first 61 characters and "...".
std::string truncate_ci_text(std::string_view text);

// The value of a TeamCity attribute: the text between "key='" and the next "'"; none when the
// attribute is absent or its quote never closes.
std::optional<std::string> extract_service_value(std::string_view text, std::string_view key);

}  // namespace brevora
