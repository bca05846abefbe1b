#pragma once
// A CI run's own verdict on itself ("Finished: SUCCESS", "Job succeeded", "Process completed with
// exit code 1.") and the signs of failure that outweigh it (a failure status line, an error
// annotation, a process that a signal ended).

#include <optional>
#include <span>
#include <string_view>

namespace brevora {

// The verdict that a runner's own status line gives, read from the trimmed line without its
// time stamp and escapes, any ASCII case: "success", "failed", "unstable" or "canceled".
//   Jenkins   "Finished: SUCCESS|FAILURE|UNSTABLE|ABORTED"
//   GitLab    "Job succeeded", "ERROR: Job failed..."
//   GitHub    "Process completed with exit code N." (also behind "##[error]" or "Error: "),
//             "The operation was canceled." (likewise)
//   CircleCI  "Exited with code exit status N", "CircleCI received exit code N"
//   Travis    "Done. Your build exited with N."
//   TeamCity  "##teamcity[buildStatus" with status='SUCCESS' or status='FAILURE'
// An exit code 0 is a success, any other a failure. None for every other line.
std::optional<std::string_view> runner_verdict(std::string_view line);

// Whether the trimmed line is a sign of failure that no verdict of success outweighs: a runner's
// failure verdict, an error annotation in its line form ("##[error]...", "::error::..."), a
// command that Travis reports "exited with N" for a non-zero N, or a shell's report of a process
// that a signal ended (is_signal_report).
bool is_strong_failure_sign(std::string_view line);

// Whether the trimmed line is what a shell or make reports of a process that a signal ended:
// "Segmentation fault", "Bus error" or "Illegal instruction" opening the line, "Killed" or
// "Aborted" alone (or with a signal number), any of them after the script, line and process
// number ("run.sh: line 3: 4242 Killed    ./app") or a make target, zsh's forms ("zsh: killed
// ./app"), or a line that says "(core dumped)"; not the words inside prose.
bool is_signal_report(std::string_view line);

// The lower-case literals without one of which, in any ASCII case, a line gives no verdict and
// is no strong sign of failure.
std::span<const std::string_view> ci_verdict_literals() noexcept;

}  // namespace brevora
