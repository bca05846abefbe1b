#pragma once
// pytest's own lines: whether a text shows a run (the session header, the collected line, the
// closing count line, result lines with their node ids), and the reading of a verbose result line.

#include <optional>
#include <span>
#include <string_view>

namespace brevora::pytest_plugin {

// A verbose result line's node id and outcome word.
struct VerboseResult {
    std::string_view test;
    std::string_view status;
};

// 'tests/a.py::test_point[ 3.5 , 4 -expected1] FAILED  [ 66%]' (a line without its surrounding
// white space): the node id runs from the line's start, its first word holding "::" with a byte
// before it and one after it, to the outcome word (PASSED, FAILED, SKIPPED, ERROR, XFAIL, XPASS,
// RERUN), so its parameters may hold blanks. The outcome word is the first that ends the line or
// stands before the progress ("[ 66%]") or the reason ("(slow)"), so that such a word inside the
// parameters is not taken for it. One pass over the words of the line.
std::optional<VerboseResult> verbose_result(std::string_view line);

// The literals without one of which no line of a text is a run line (byte for byte).
std::span<const std::string_view> run_line_literals() noexcept;

// Whether a line of the text, behind its leading white space, is one of pytest's own:
//   "==== test session starts ====", "==== short test summary info ====";
//   "collected 6 items" (and "collected 1 item / 1 error");
//   the closing count line, "==== 2 failed, 1 passed in 0.03s ====", "=== no tests ran in 0.01s ===";
//   a verbose result line of a "file.py::" node id that PASSED, FAILED or ERROR (verbose_result),
//   or a line of the short summary, "PASSED tests/a.py::test_x";
//   a line of an xdist worker: "[gw0] [ 50%] PASSED tests/a.py::test_x", "[gw1] linux Python
//   3.11.2 cwd: /tmp/app";
//   a test node id, 'tests/a.py::TestCart::test_total' ("::test_" after a "file.py::");
//   a progress line of marks, ".F.sx   [ 50%]" (as -q writes it, before its bare closing count
//   line), after its file in the default mode ("tests/a.py .F   [100%]").
// Only the lines that hold one of run_line_literals are read, each once; allocates nothing.
bool holds_run_line(std::string_view text);

}  // namespace brevora::pytest_plugin
