#pragma once
// The lines bazel writes itself in a build or test run, read as it writes them: letter case as
// written, whole forms with their tails checked, behind the "(hh:mm:ss) " stamp of --show_timestamps.

#include <cstdint>
#include <string_view>

namespace brevora {

// The forms of a line that only a bazel build or test run prints; the claim counts their kinds.
enum class BazelForm : std::uint8_t {
    none,
    analysis,    // "INFO: Analyzed 6 targets (42 packages loaded, 611 targets configured)."
    found,       // "INFO: Found 3 targets and 3 test targets..."
    elapsed,     // "INFO: Elapsed time: 0.375s, Critical Path: 0.06s"
    completion,  // "INFO: Build completed successfully, 3 total actions", "FAILED: Build did NOT complete successfully"
    target,      // "Target //orders:receipt up-to-date:", "Target //orders:ledger failed to build"
    executed,    // "Executed 3 out of 3 tests: 2 tests pass and 1 fails locally."
};

// The form of `t`, a line behind its stamp with the white space around it removed.
BazelForm bazel_run_form(std::string_view t) noexcept;

// Whether bazel wrote `line` (a line behind its stamp): one of its run forms, a bazel command
// typed at a prompt, its progress lines in their own forms ("Loading: 3 packages loaded",
// "Analyzing: target //a:b (4 packages loaded, 0 targets configured)", "[12 / 40] ..."), its
// "INFO:" messages, its errors, warnings and debug lines at a location ("ERROR: /ws/BUILD:3:8:
// ..."), target labels alone, test verdicts and the paths of their logs, version lines and its
// closing advice.
bool is_bazel_own_line(std::string_view line) noexcept;
// The same for `t`, `line` trimmed.
bool is_bazel_own_trimmed_line(std::string_view t, std::string_view line) noexcept;

// The line behind the time stamp that --show_timestamps puts before it ("(10:02:03) INFO: ...");
// the line itself when it has none.
std::string_view behind_time_stamp(std::string_view line) noexcept;

// "==================== Test output for //orders:ledger_test:", which opens the output of a test
// that bazel shows; a row of 80 "=" alone closes it.
bool opens_test_output(std::string_view t) noexcept;
bool closes_test_output(std::string_view t) noexcept;

}  // namespace brevora
