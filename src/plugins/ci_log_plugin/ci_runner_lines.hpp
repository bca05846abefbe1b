#pragma once
// The lines a CI runner writes, read in the forms the runners write them (letter case as written,
// tails checked, where a line begins), and the evidence that a text is a CI run, which no pasted or
// echoed line gives alone, nor a pair of them: several runner lines of different kinds.
//
//   read_runner_line("section_start:1714557602:step_script\r\x1b[0KExecuting")
//       == {RunnerLineKind::Opening, FrameFamily::GitlabSection, "step_script"}
//   read_runner_line("### Step: configure the database").kind == RunnerLineKind::None

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/utils/lines.hpp"

namespace brevora {

// What a runner line is to its run. Lines of different kinds are the run's evidence.
enum class RunnerLineKind : std::uint8_t {
    None,            // no runner line
    Opening,         // opens a frame: "::group::", "##[section]Starting: ", "section_start:", "[Pipeline] {" ...
    Closing,         // closes one: "::endgroup::", "section_end:", "[Pipeline] }", "travis_fold:end:" ...
    Annotation,      // a workflow command or log command: "::error::", "##[error]", "##[command]" ...
    Verdict,         // the runner's word on the job: "Finished: FAILURE", "Job succeeded" ...
    Banner,          // "Running with gitlab-runner 16.11.0", "Current runner version: '2.316.1'"
    PipelineStep,    // a Jenkins step: "[Pipeline] sh", "[Pipeline] // stage"
    ServiceMessage,  // TeamCity's "##teamcity[...]"
    AgentCommand,    // "buildkite-agent" as the command of a line
    CustomRunner,    // the home-grown runners' "[ZOZO-CI] " and "[ci] step:" lines
};
inline constexpr std::size_t kRunnerLineKinds = 10;

// The runners' frames: an opening line is closed by a closing line of its family (and its key).
enum class FrameFamily : std::uint8_t {
    None,
    GithubGroup,    // "::group::" or "##[group]" ... "::endgroup::" or "##[endgroup]"
    AzureSection,   // "##[section]Starting: X" ... "##[section]Finishing: X"
    GitlabSection,  // "section_start:T:X" ... "section_end:T:X"
    JenkinsBlock,   // "[Pipeline] {" or "[Pipeline] { (X)" ... "[Pipeline] }"
    TeamcityBlock,  // "blockOpened name='X'" ... "blockClosed name='X'", and the like
    TravisFold,     // "travis_fold:start:X" ... "travis_fold:end:X"
    TravisTime,     // "travis_time:start:X" ... "travis_time:end:X:..."
};

struct RunnerLine {
    RunnerLineKind kind = RunnerLineKind::None;
    FrameFamily family = FrameFamily::None;  // of an opening or closing line
    std::string_view key;                    // the name that pairs them; empty where the family has none

    explicit operator bool() const noexcept { return kind != RunnerLineKind::None; }
    // Whether `closing` closes the frame that this opening line opens.
    bool closed_by(const RunnerLine& closing) const noexcept {
        return kind == RunnerLineKind::Opening && closing.kind == RunnerLineKind::Closing &&
               family == closing.family && key == closing.key;
    }
};

// The length of what a runner puts in front of a line's content: terminal sequences ("\x1b[0K")
// and a CI time stamp, bare ("2024-05-01T10:00:00.1234567Z ") or bracketed as a time stamper
// writes it ("[2024-05-01T10:00:00.123Z] ").
std::size_t runner_prefix_length(std::string_view line) noexcept;

// The runner line that `line` (one line without its line feed; a "\r" at its end is allowed) is.
// Its content begins at the line's first byte, behind a CI time stamp (bare or bracketed) and
// terminal sequences ("\x1b[0K"): an indented line is no runner line. Letter case is the runner's,
// and each form is checked to its end: "Finished: FAILURE" alone on its line, "ERROR: Job failed:
// exit code N", a workflow command as "::name::" or "::name <attributes>::", "[Pipeline] " with
// a step word, a brace or "// stage", "##teamcity[...]" closed by its bracket, "buildkite-agent"
// as the first word or behind a "$ ", "% " or "+ " prompt (a "# " is a comment). A
// Markdown heading "### Step:", a REPL line ">>> [x]" and "Run x" are no runner lines. Reads the
// line once; allocates nothing.
RunnerLine read_runner_line(std::string_view line) noexcept;

// Whether the text is a CI run, on evidence that one pasted or echoed line cannot give, nor two
// (an opening and a closing line pasted apart into another tool's output frame no step of a run):
//   - three runner lines or more of at least two kinds (a step's opening and closing lines and
//     one more runner line);
//   - or three runner lines or more that make a quarter or more of the text's non-blank lines.
// Reads only the lines that hold one of runner_line_literals(), each once, and counts the
// non-blank lines only when the last rule decides; allocates nothing.
bool holds_ci_run(std::string_view text);
// The same, with the text's pieces between line feeds (lf_pieces) as given (read from a slice's
// line table).
bool holds_ci_run(std::string_view text, const LineRange& text_pieces);

// The literals without one of which a line is no runner line (exact case).
std::span<const std::string_view> runner_line_literals() noexcept;

}  // namespace brevora
