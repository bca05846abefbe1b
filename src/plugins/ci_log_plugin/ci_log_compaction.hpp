#pragma once
// The compaction of one CI run's console log into at most nine lines: the first line, a
// "CI|SUMMARY|" record, up to six "CI|STEP|" records and one "!CI|ERROR|" record.
//
//   compact_ci_log("Run tests\n::error::boom\n")
//   == "Run tests\nCI|SUMMARY|provider=github_actions status=failed steps=1 errors=1 ...\n"
//      "CI|STEP|n=tests st=failed l=1 e=1 w=0\n!CI|ERROR|s=tests msg=boom"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/utils/sharded_map.hpp"
#include "plugins/ci_log_plugin/ci_log_lines.hpp"

namespace brevora {

// One step of a run: a named group, or "job" for lines outside any group.
struct CiStep {
    std::string name;
    std::uint64_t lines = 0;  // non-empty lines, headers and group ends not counted
    std::uint64_t errors = 0;
    std::uint64_t warnings = 0;
    std::uint64_t tests_passed = 0;  // of the step's last test-result line
    std::uint64_t tests_failed = 0;
    bool failed = false;  // an error line, failed tests or a failure status line
};

// The steps of a run in order of first appearance, found by name through an index.
class CiSteps {
public:
    // The index of the step of that name, appended when the run has none yet.
    std::size_t push_step(std::string_view name);
    CiStep& operator[](std::size_t index) { return steps_[index]; }
    const std::vector<CiStep>& steps() const noexcept { return steps_; }

private:
    std::vector<CiStep> steps_;
    std::unordered_map<std::string, std::size_t, TransparentStringHash, std::equal_to<>> index_;
};

// The last run of ASCII digits before the first occurrence of `keyword` that fits 64 bits;
// none when the keyword does not occur or no such run precedes it.
std::optional<std::uint64_t> parse_count_before_keyword(std::string_view text, std::string_view keyword);

// The passed and failed counts of a "test result:" line (any case): passed before the first
// "passed", failed before the first "failed" that has a count before it (0 when none), so that
// "test result: FAILED. 10 passed; 2 failed" reads (10, 2). None without the marker or a
// passed count.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_test_results(std::string_view line);

// The status of a whole CI run as its lines tell it ("failed", "success", "unstable", "canceled"):
// the runner's own last verdict (runner_verdict: "Finished: SUCCESS", "Job succeeded" ...) where
// the run has one, "failed" when it also shows a strong sign of failure (is_strong_failure_sign,
// or a failed test). Without a verdict, the last line that tells the run unstable or canceled
// decides; without one, a run that holds an error line (is_ci_error_line) or a failed test
// (outside step headers and group ends) failed, and any other succeeded. Lines are read behind
// their CI time stamps and without terminal escapes. One scan of the text finds the lines that
// can tell anything; only they are read.
std::string ci_run_status(std::string_view text);

// The compact form of a CI log: its first line and its records, in which a step failed when it
// shows an error line (is_ci_error_line) or a test result with failures; the text unchanged when
// it has no non-empty line. The summary
// gives `run_status` when given (the status of the whole input that the text is part of), else
// the status the text's own lines tell.
std::string compact_ci_log(std::string_view text, std::optional<std::string_view> run_status = std::nullopt);

// The compact form of a slice of a CI log whose lines `lines` are (settle_ci_line_fates):
// compact_ci_log of the text, then every line that stays as written, in its order and with its
// own line end, except the first non-empty line, which the compact form opens with: trimmed where
// it is a runner line, as written (its blanks kept) where it is another tool's. It ends in a line
// feed where the text does; the text unchanged when it has no non-empty line.
std::string compact_ci_log_keeping(std::string_view text, std::span<const CiLogLine> lines,
                                   std::optional<std::string_view> run_status);

// The summary of a peeled log: compact_ci_log of its outline (the outline lines joined by "\n":
// its first line, as written where it is another tool's line, the lines that are no Kept lines
// and the Kept lines that name a step, parse_step_name), in which the body lines (the other Kept
// lines), read in their places, count as lines of the step they stand in and for what they tell
// of failure: an error line or a failed test counts in the errors of that step, and the first of
// them gives the error record when no outline line does. The summary gives `run_status`, the
// status of the whole log (ci_run_status).
std::string compact_ci_outline(std::string_view outline, std::span<const CiLogLine> lines,
                               std::string_view run_status);

}  // namespace brevora
