#pragma once
// The first step of the rust_go plugin: runs of cargo "Compiling" lines, cargo and rustc warning
// blocks, cargo test runs and go test runs (go_test_run.hpp) folded into "[CARGO]", "[TEST]" and
// "[GO TEST]" records; every other line passes through. Every line of the result ends in "\n".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plugins/rust_go_plugin/go_test_run.hpp"

namespace brevora {

class Regex;

// The folded text (see above). A go test run's tests whose verdicts the text does not hold keep
// their lines as `elsewhere` tells (go_test_run.hpp).
std::string apply_advanced_compression(std::string_view text, const GoTestsElsewhere& elsewhere = {});

// 'running 3 tests' or 'running 1 test ...': "running ", a decimal count, then "test" or "tests"
// as the next word.
bool is_running_tests_line(std::string_view line);

// The (passed, failed, ignored) counts of a cargo 'test result:' line; nothing when the line
// holds none or a count does not fit 64 bits.
struct TestResultCounts {
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t ignored = 0;
};
std::optional<TestResultCounts> parse_test_result_counts(std::string_view line);

// Whether a trimmed line is the compact progress output of a test runner ("....F.. 7/9").
bool is_dot_progress(std::string_view trimmed);

// 'test tests::adds ... ok', 'test b ... FAILED', 'test c ... ignored': a cargo test's outcome.
bool is_cargo_test_outcome_line(std::string_view line);

// Whether an error word in the line can only be part of a name: a go test's start, verdict or
// package line ("=== RUN   TestErrorPath", "ok  \texample.com/errors\t0.01s"), a cargo test's
// outcome or a crate's Compiling line. The folds drop such lines of passed tests and built crates,
// and their records say how those went.
bool names_an_error_only(std::string_view line);

}  // namespace brevora
