#pragma once
// Where the markers of CI runners count: in the forms the runners write them, at the start of a
// line, and not as words inside the text of other tools (a Rust path "std::error::Error", a commit
// subject "[ci] bump", a REPL line ">>> [1, 2]", a path ".circleci/config.yml").

#include <optional>
#include <span>
#include <string_view>

namespace brevora {

// Whether the text holds a line that a runner writes: a marker in its line form, in any ASCII
// case, at the start of a line (behind white space, a CI time stamp, bare or bracketed as a time
// stamper writes it, and an erase-line sequence "\x1b[0K"): a workflow command "::error::" or
// "::error <attributes>::", "::group::", "::endgroup::", "##[error]", "##[section]",
// "section_start:" or "section_end:" followed by a digit, "[Pipeline]", "##teamcity[",
// "travis_fold:", "travis_time:", "Running with gitlab-runner", "ERROR: Job failed",
// "Finished: FAILURE", "Finished: UNSTABLE", "### Step:", "[ci] step:", "[zozo-ci]",
// "Process completed with exit code N.", CircleCI's "Exited with code exit status N" and
// "CircleCI received exit code N", a line that is only ">>> [name]", or "buildkite-agent" as the
// command word of a line (behind a shell prompt "$ ", "+ " ...). A provider's name elsewhere
// ("the CircleCI cache", ".circleci/config.yml", "Pinned buildkite-agent") is no such line. One
// scan that ends at the first such marker; allocates nothing.
bool holds_ci_marker(std::string_view text);

// Whether the line begins, in any ASCII case, with the workflow command "::error::" or
// "::error <attributes>::".
bool is_error_workflow_command(std::string_view line) noexcept;

// The literals without one of which holds_ci_marker is false, in any ASCII case.
std::span<const std::string_view> ci_marker_literals() noexcept;

// The provider whose words the text holds first in table order ("github_actions", "gitlab_ci",
// "jenkins", "azure_pipelines", "circleci", "buildkite", "act", "teamcity", "travis_ci",
// "custom_ci"), any ASCII case; "ci" when none. A runner's marker among the words counts only in
// its line form, as for holds_ci_marker ("section_start:", "[pipeline]", "[ci]" at the start of
// a line), the workflow commands "::group::" and "::error" also as a step's script echoes them
// but not inside a path of names ("std::error::Error"); "circleci" and "buildkite-agent" where
// no "/" or "." stands right before them; the other words ("jenkins", "github actions",
// "buildkite" ...) anywhere.
std::string_view detect_provider(std::string_view text);

}  // namespace brevora
