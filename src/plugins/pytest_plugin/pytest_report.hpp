#pragma once
// The report the pytest plugin makes of a slice of a run: pytest's own lines folded into a
// "PYTEST: passed=..." count line, the failed and erroring tests named once, the collected line,
// xdist, JUnit XML and coverage lines and up to twelve lines of failure details; every line that
// is not pytest's stays as written, in its place among them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "plugins/pytest_plugin/pytest_run_census.hpp"

namespace brevora {
class DictionaryManager;
}  // namespace brevora

namespace brevora::pytest_plugin {

// The report of a slice (escape sequences already removed), its lines joined by "\n", in the
// order of the lines they stand for:
// - the first line that is not blank, trimmed, also where it is pytest's;
// - the count line of a run in the place of its first result, progress or closing line, with
//   the counts of its closing line ('2 failed, 1 passed, 1 deselected, 2 warnings in 0.03s':
//   "deselected=" and "warnings=" follow where it counts them), or, for a run whose closing
//   line the input lacks, of its result lines; none in a slice whose run closes in a later
//   slice (`elsewhere`), and none where the counts are all 0 (the closing line then stays);
//   where the progress marks and result lines before a closing line show more outcomes than it
//   counts, some are of a run cut short before it (killed, crashed): its marks stay and the count
//   line stands in the closing line's place;
// - "FAILED tests/a.py::test_x" (the test file by reference) for a failed or erroring result
//   line whose test no short summary line of the input names, "RERUN ..." for each rerun;
// - the short summary's lines (failures, errors, skips with their reasons, expected failures
//   and unexpected passes; not the passed tests and reruns the count line stands for) and the
//   collected lines, runs of blanks collapsed;
// - "XDIST: ", "JUNITXML: " and "COVERAGE: " before xdist's lines of workers and scheduling, the
//   "generated xml file" line and the "TOTAL" row of coverage (at most eight);
// - a span goes only where its own closing line ends it in the slice, and of its lines only
//   those of pytest's own forms: the session header's lines up to its collected line; a test's
//   report inside a section of tests' reports ("==== FAILURES ====", opened in the slice or,
//   as the input tells, before it), from its header row of "_" to the next such header, row of
//   "=" or count line, of which only its "E   " and ">" lines, its lines naming AssertionError,
//   ModuleNotFoundError or FixtureLookupError and the coverage failures stay, as written and
//   at most twelve (of more, its "E   " lines first, then the last of the others, those of the
//   frames nearest the error), and its short summary lines (its header too where the input
//   holds no short summary, as with -rN: the header is what names the test); the warnings
//   summary's places and warnings and the durations up to the next row of "="; the coverage
//   table's rows up to its "TOTAL";
// - pytest's other lines go: the session header, the platform line, headers of closed
//   sections, passing results, progress marks a count line stands for, xdist's worker lines;
//   a line indented by blanks or tabs is none of pytest's;
// - blank lines go; every other line stays as written.
// The text itself when it holds one line that is not blank, when it shows no run (no collected,
// result, count, progress or summary line), or when the report would hold its first line only
// and no count line elsewhere stands for what it drops. `feeds`: the offsets of the text's line
// feeds where a slice's line table holds them, else empty.
std::string compact_pytest(std::string_view text, DictionaryManager* manager, const RunsElsewhere& elsewhere = {},
                           std::span<const std::uint32_t> feeds = {});

// 'tests/unit/test_a.py::test_x[1]' with the part before the first "::" in reference form (with
// a manager); an identifier without "::" as it is.
std::string compact_test_node_id(std::string_view node_id, DictionaryManager* manager);

}  // namespace brevora::pytest_plugin
