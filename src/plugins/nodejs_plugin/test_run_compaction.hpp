#pragma once
// Test runs of the nodejs line driver: a Jest or Vitest run becomes one "[JEST]" or "[VITEST]"
// line of totals, the failed suites or tests, and every line of the failure blocks; passing
// tests vanish.

#include <string_view>

#include "plugins/nodejs_plugin/node_compactor.hpp"

namespace brevora::nodejs_plugin {

// "PASS " and "FAIL " suites, the failure blocks after "FAIL " lines, up to the "Test Suites:"
// line; then the "Tests:", "Snapshots:", "Time:" and "Ran all" lines within the next five.
// Declines without the "Tests:" line, whose totals the record states.
CompactorResult compress_jest_output(RemainingLines lines);

// "✓ ", "✗ " and "↓ " marks, "FAIL  " blocks, up to the "Test Files" line; then the "Test
// Files", "Tests", "Duration" and "FAIL ... Tests failed" lines within the next ten. Declines
// without a passed or failed mark, and without the "Tests" line, whose totals the record states.
CompactorResult compress_vitest_output(RemainingLines lines);

// A per-test count line such as '✓ 12 tests passed': a check mark or a ballot cross, a blank and,
// after any further white space, an ASCII digit.
bool is_test_mark_line(std::string_view line) noexcept;

}  // namespace brevora::nodejs_plugin
