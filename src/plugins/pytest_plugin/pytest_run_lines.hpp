#pragma once
// Whether a text shows a pytest run: one of pytest's own lines at a line start (the session
// header, the collected line, the short summary header, the closing count line, a result line).

#include <span>
#include <string_view>

namespace brevora::pytest_plugin {

// The literals without one of which no line of a text is a run line (byte for byte).
std::span<const std::string_view> run_line_literals() noexcept;

// Whether a line of the text, behind its leading white space, is one of pytest's own:
//   "==== test session starts ====", "==== short test summary info ====";
//   "collected 6 items" (and "collected 1 item / 1 error");
//   the closing count line, "==== 2 failed, 1 passed in 0.03s ====", or bare as -q writes it
//   ("1 failed, 99 passed in 1.20s"), or "no tests ran in 0.01s";
//   a result line with a node id: 'tests/a.py::test_x[ 1 , 2 ] FAILED  [ 50%]' (the node id runs
//   to the outcome word), "PASSED tests/a.py::test_x" (short summary);
//   a line of an xdist worker: "[gw0] [ 50%] PASSED tests/a.py::test_x", "[gw1] linux Python
//   3.11.2 cwd: /tmp/app";
//   a test node id, 'tests/a.py::TestCart::test_total' ("::test_" after a "file.py::");
//   a progress line of marks, ".F.sx   [ 50%]", after its file in the default mode
//   ("tests/a.py .F   [100%]").
// Only the lines that hold one of run_line_literals are read, each once; allocates nothing.
bool holds_run_line(std::string_view text);

}  // namespace brevora::pytest_plugin
