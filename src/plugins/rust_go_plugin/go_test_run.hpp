#pragma once
// The runs of `go test -v` that the rust_go plugin folds: one "[GO TEST]" record counting the
// run's passed, failed and skipped tests (sub-tests too), then the lines of each failed test as go
// printed them (its "=== RUN" line, its output and its "--- FAIL:" verdict with the duration) and
// the skip verdicts, in their order; the lines of passed tests go.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace brevora {

class WholeInput;

// Tells whether the lines of a go test whose verdict a slice does not hold are kept: its verdict
// stands in another slice of the input, or nowhere.
class GoTestsElsewhere {
public:
    // The slice is all there is: every such test is kept.
    GoTestsElsewhere() = default;
    explicit GoTestsElsewhere(const WholeInput* input) noexcept : input_(input) {}

    // Whether the test failed somewhere in the input or got no verdict in it (go_tests_to_keep).
    bool keeps(std::string_view name) const;

private:
    const WholeInput* input_ = nullptr;
};

// The names of the go tests of a text that failed ("--- FAIL:" at any depth) or started and got no
// verdict, sorted, each followed by "\n"; derived once per input.
std::string go_tests_to_keep(std::string_view text);

// Whether a line opens or continues a go test run: an "=== RUN", "=== PAUSE", "=== CONT" or
// "=== NAME" line, or a "--- PASS:", "--- FAIL:" or "--- SKIP:" verdict at any depth.
bool is_go_test_line(std::string_view line) noexcept;

// A block of lines folded: its records and kept lines, each ending in "\n", and the number of
// lines it took.
struct FoldedRun {
    std::string text;
    std::size_t lines = 0;
};

// The fold of the go test run that begins at `lines[start]` (a line is_go_test_line takes). The
// run goes on over its test lines, blank lines and output indented by four blanks; a "PASS" or
// "FAIL" line, or the package's "ok  \t" line, is its last; any other line ends it before. A
// test's output is the lines in go's forms between its start line ("=== RUN", "=== CONT", ...)
// and its verdict: its log lines ("    calc_test.go:13: ..."), the deeper lines that continue them
// and blank lines. Any other indented line stays as it stands.
FoldedRun fold_go_test_run(std::span<const std::string_view> lines, std::size_t start,
                            const GoTestsElsewhere& elsewhere);

}  // namespace brevora
