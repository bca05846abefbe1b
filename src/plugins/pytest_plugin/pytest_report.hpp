#pragma once
// The report the pytest plugin makes of a run: its first line, the "collected" line, one
// "PYTEST: passed=..." line of outcome counts, up to eight lines about xdist workers, JUnit XML
// and coverage, and up to twelve lines about failures and errors, the test files of verbose
// result lines as dictionary references.

#include <string>
#include <string_view>

namespace brevora {
class DictionaryManager;
}  // namespace brevora

namespace brevora::pytest_plugin {

// The report of a run (escape sequences already removed), its lines joined by "\n"; the text
// itself when the report would hold its first line only, or when the text shows no run (no
// "collected" line, no outcome count and no failure line, whatever info lines it holds). The
// lines after the run's closing count line follow the report as they stand.
std::string compact_pytest(std::string_view text, DictionaryManager* manager);

// 'tests/unit/test_a.py::test_x[1]' with the part before the first "::" in reference form (with
// a manager); an identifier without "::" as it is.
std::string compact_test_node_id(std::string_view node_id, DictionaryManager* manager);

}  // namespace brevora::pytest_plugin
