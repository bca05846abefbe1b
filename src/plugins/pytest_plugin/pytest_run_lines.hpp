#pragma once
// pytest's own lines as pytest writes them (its headers, the collected line, results, progress
// marks, the short summary, failure sections, xdist's worker lines, the closing count line), and
// the claim that the lines of a slice make together.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/utils/line_table.hpp"

namespace brevora::pytest_plugin {

// The forms of pytest's own lines.
enum class RunLineKind : std::uint8_t {
    None,             // no line of pytest's
    SessionHeader,    // "==== test session starts ===="
    Platform,         // "platform linux -- Python 3.11.2, pytest-7.2.1, pluggy-1.0.0", below the header
    SectionBar,       // "==== FAILURES ====", "==== short test summary info ====" (section_title)
    Closing,          // "==== 2 failed, 1 passed in 0.03s ====", or bare as -q writes it
    Collected,        // "collected 6 items / 2 deselected", "collecting ... collected 6 items"
    Result,           // "tests/a.py::test_x PASSED [ 50%]", "[gw0] [ 50%] PASSED tests/a.py::test_x"
    Progress,         // ".F.sx   [ 50%]", "tests/a.py .F   [100%]"
    Summary,          // "FAILED tests/a.py::test_x - assert 0", "SKIPPED [1] tests/a.py:3: slow"
    FailureHeader,    // "____ test_x ____", "____ ERROR at setup of test_db ____"
    Worker,           // "[gw1] linux Python 3.11.2 cwd: /tmp/app", "gw0 I / gw1 I"
    WorkerCollected,  // "gw0 [6] / gw1 [6]": what each xdist worker collected
    XdistInfo,        // "created: 4/4 workers", "scheduling tests via LoadScheduling"
    NodeId,           // "tests/a.py::TestCart::test_total": a test named alone
    Interrupted,      // "!!!! Interrupted: 3 errors during collection !!!!", before the closing line
};

// A result line's node id and outcome word.
struct VerboseResult {
    std::string_view test;
    std::string_view status;
};

// The form of a line without its surrounding white space. Letter case, the rows around titles
// and the tails of lines are read as pytest writes them: "collected 12 items from /var/spool" and
// "===== TEST SESSION STARTS =====" are no lines of pytest's.
RunLineKind run_line_kind(std::string_view line);

// The form of a line as a text holds it (without its line break): pytest writes its own lines
// from the margin, so a line indented by blanks or tabs (a run quoted in a commit message, a
// listing) is none of pytest's; any other line is read by run_line_kind without its surrounding
// white space (a "\r" that xdist writes before a worker's line included).
RunLineKind line_kind(std::string_view line);

// Whether a line (without its break) is a row of "_" that pytest writes from the margin in a
// test's report: its header ("____ test_x ____") or the row of "_ " between two frames of a long
// traceback, blanks at its end aside.
bool is_report_row(std::string_view line);

// Whether a line (without its break) is one that pytest marks from the margin in a failure's
// traceback: an "E" line of the error and its explanation ("E       assert 5 == 6") or the ">"
// line of the source where a frame stopped (">       assert f(x)"), the mark followed by three
// blanks or more; or an "E" line holding blanks only.
bool is_marked_traceback_line(std::string_view line);

// The outcome marks a progress line shows: 4 for ".F.sx    [ 50%]" and for "tests/a.py .F.s   [100%]",
// one a test's outcome (a test that errors in its teardown shows a second); 0 for any other line.
std::size_t progress_marks(std::string_view line);

// The title of a row of "=" ("==== FAILURES ====" gives "FAILURES"); empty for any other line.
std::string_view bar_title(std::string_view line);

// Whether a row of "=" with this title opens a section of tests' reports, each under its own
// header row of "_" (FAILURES, ERRORS, PASSES, XFAILURES, XPASSES).
bool opens_test_reports(std::string_view title);

// Whether a row of "=" with this title opens the short summary, which names the failed and
// erroring tests ("short test summary info").
bool opens_short_summary(std::string_view title);

// Whether a line of this form ends a section: a row of "=" or the closing count line.
bool ends_section(RunLineKind kind);

// A result line's node id and outcome word (PASSED, FAILED, SKIPPED, ERROR, XFAIL, XPASS, RERUN):
// 'tests/a.py::test_point[ 3.5 , 4 -expected1] FAILED  [ 66%]', the node id running from the
// line's start, its first word holding "file.py::", to the outcome word, so that its parameters
// may hold blanks (the first outcome word that ends the line or stands before the progress
// "[ 66%]" or the reason "(slow)"); or an xdist worker's '[gw0] [ 50%] FAILED tests/a.py::test_x',
// the node id running to the line's end.
std::optional<VerboseResult> result_line(std::string_view line);

// The literals without one of which no line of a text is read by the claim (byte for byte).
std::span<const std::string_view> run_line_literals() noexcept;

// Whether a text shows a pytest run, on evidence one line pasted into other output cannot give:
// lines of two different forms (a session header and its closing count line, results and the
// collected line, progress marks and the count line after them, a failure section's header and
// the short summary ...), or pytest's lines as more than half of the first four lines that are
// not blank (the results of a long run cut into slices; a slice of one line, as the marks of the
// default mode stand between blank lines). Only the lines that hold one of run_line_literals are
// read, each once, and the line after a progress, summary or interruption line, where -q writes
// its bare count line; a line indented by blanks or tabs is none of pytest's. Allocates nothing.
// `table`: the text's line table, where it has one.
bool shows_run(std::string_view text, LineTable* table = nullptr);

}  // namespace brevora::pytest_plugin
