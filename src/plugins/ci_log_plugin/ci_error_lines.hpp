#pragma once
// The error lines of a CI log: lines in an error form of the runner or of the tool a step runs,
// where that form stands (mostly where the line begins), not an error word inside a test's name,
// "xfailed", "0 failed" or a warning.

#include <span>
#include <string_view>

namespace brevora {

// Whether the trimmed line (read behind its CI time stamp, without escapes) is an error line:
//   - an annotation or runner failure: "##[error]...", "::error::...", "ERROR: Job failed: ...",
//     "Finished: FAILURE", a non-zero exit ("Process completed with exit code 1.", "exit status 2",
//     "web-1 exited with code 1", 'The command "make" exited with 2.'), a process that a signal
//     ended (is_signal_report);
//   - an error form at the line's start, letter case as the tools write it: "Error:", "error:",
//     "ERROR:", "ERROR ", "error[E0308]:", "[ERROR]", "fatal:", "FATAL", "Fatal error", "panic:",
//     "PANIC", "npm ERR!", "make: *** ", "FAIL", "--- FAIL:", "FAILED", "Failed ", "Traceback
//     (most recent call last):", "Exception in thread ", "failed to ", a Rust panic ("thread 'main' panicked
//     at"), an exception's name and message ("KeyError: 'x'", "java.io.IOException: closed");
//   - a test verdict at its end ("test_parse ... FAILED", "... ERROR", CTest's "***Failed"), a
//     compiler's diagnostic ("src/a.c:3:5: error: ...", "a.ts(1,7): error TS2322: ..."),
//     TeamCity's "buildProblem" and "testFailed";
//   - a count of failures that is not zero: "1 failed", "3 errors", "Failures: 2".
// A warning ("WARNING: ...", "warning:", "WARN ", "##[warning]") is no error line, whatever it
// quotes; nor is "=== RUN   TestFailureCount", "3 passed, 1 xfailed" or "0 failed, 0 errors".
bool is_ci_error_line(std::string_view line);

// The lower-case literals without one of which, in any ASCII case, a line is no error line.
std::span<const std::string_view> ci_error_literals() noexcept;

}  // namespace brevora
