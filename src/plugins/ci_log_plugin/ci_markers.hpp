#pragma once
// The CI provider that a log names by its runners' markers and words, where they count: a marker
// in its line form at the start of a line, a workflow command also as a step's script echoes it,
// and not as words inside the text of other tools (a Rust path "std::error::Error", a path
// ".circleci/config.yml").

#include <string_view>

namespace brevora {

// Whether the line begins, in any ASCII case, with the workflow command "::error::" or
// "::error <attributes>::".
bool is_error_workflow_command(std::string_view line) noexcept;

// The provider whose words the text holds first in table order ("github_actions", "gitlab_ci",
// "jenkins", "azure_pipelines", "circleci", "buildkite", "act", "teamcity", "travis_ci",
// "custom_ci"), any ASCII case; "ci" when none. A runner's marker among the words counts only in
// its line form ("section_start:", "[pipeline]", "[ci]" at the start of a line, behind white
// space, a CI time stamp and terminal sequences), the workflow commands "::group::" and "::error"
// also as a step's script echoes them but not inside a path of names ("std::error::Error");
// "circleci" and "buildkite-agent" where no "/" or "." stands right before them; the other words
// ("jenkins", "github actions", "buildkite" ...) anywhere.
std::string_view detect_provider(std::string_view text);

}  // namespace brevora
