/*
 * Tests how pytest output is claimed, shortened and restored. The claim is checked through
 * can_handle on small slices; the shortening mostly through compact_pytest, which folds a run into
 * one PYTEST count line, the names of its failures and a limited part of their reports.
 * RunsElsewhere tells a slice its place in the whole input, so that neighbouring slices do not
 * count or name the same tests twice. Test files may become $P references in a DictionaryManager,
 * which decompress or the rehydration pipeline expands again. The last tests feed large hostile
 * texts to the same calls to catch work that grows faster than the input.
 */
#include "plugins/pytest_plugin/pytest_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <iterator>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/whole_input.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "core/utils/lines.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"
#include "plugins/pytest_plugin/pytest_report.hpp"
#include "plugins/pytest_plugin/pytest_run_lines.hpp"

namespace brevora {
namespace {

using pytest_plugin::compact_pytest;
using pytest_plugin::RunsElsewhere;
using pytest_plugin::compact_test_node_id;
using testing_support::ClaimCase;
using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::read_fixture;
using testing_support::repeated_lines;

// Both lines end in a newline, so that cases can join them directly.
const std::string kHead = "============ test session starts ============\n";
// In a run without a closing line this result adds one to "passed" and then disappears, as passed
// tests are not named. Its directory, tests/unit, has ten bytes, enough to qualify for a
// reference.
const std::string kPassed = "tests/unit/test_cart.py::test_total PASSED   [ 50%]\n";

// pytest claims a slice on evidence one line pasted into other output cannot give: lines of two
// forms, or its lines as most of the slice (all of it where the slice is one line, as the marks
// of the default mode stand between blank lines). A line of its own inside another output, and
// lines that only look like its own, hand it nothing.
TEST(PytestDetection, ClaimsOnTheEvidenceOfARun) {
    // Two lines before and two after make a pasted pytest line one of five: a single form and far
    // from most of the slice, so neither kind of evidence is met.
    const std::string host_head = "Deploy notes for the billing service\nThe nightly job ran at nine.\n";
    const std::string host_tail = "Nothing else changed.\nerror: the mirror was down for a minute\n";
    // Each entry is a line that pytest could print by itself, including variants that are easy to
    // lose in a matcher: a parameter with blanks and commas inside the node id, a trailing blank
    // after an xdist result, a closing line with a clock time in brackets.
    const std::vector<std::string> own_lines = {
        "============ test session starts ============",
        "collected 6 items / 2 deselected / 4 selected",
        "==== short test summary info ====",
        "====== 2 failed, 1 passed, 1 skipped, 1 xfailed, 1 error in 0.03s ======",
        "===== 3 passed, 2 warnings in 61.45s (0:01:01) =====",
        "tests/test_geo.py::test_parse_point[ 3.5 , 4 -expected1] FAILED   [ 66%]",
        "FAILED tests/a.py::test_b - assert 0",
        "[gw0] [ 50%] PASSED tests/a.py::test_x ",
        "[gw1] linux Python 3.11.2 cwd: /tmp/app",
        "tests/unit/test_ops.py .FFsxE            [100%]",
        "____________________ test_parse ____________________",
        "platform linux -- Python 3.11.2, pytest-7.2.1, pluggy-1.0.0",
    };
    std::vector<ClaimCase> cases;
    // The twelve lines give three cases each, 36 in all. The same line is claimed alone and
    // refused inside the host text, so what decides is its share of the slice and not its wording.
    for (const std::string& line : own_lines) {
        // A paragraph of its own is all pytest's; the same line inside another output is no run.
        cases.push_back({line + "\n", true});
        cases.push_back({host_head + line + "\n" + host_tail, false});
        // Indentation, as in a quoted log, must not turn the single line into stronger evidence.
        cases.push_back({host_head + "    " + line + "\n" + host_tail, false});
    }
    // The bare count line shows how the evidence adds up: "1 failed, 99 passed in 1.20s" below a
    // row of marks makes a second form and the slice is claimed, while "3 passed in 0.02s" between
    // four host lines is refused.
    const std::vector<ClaimCase> more = {
        // Lines of two forms: a session framed by its header and closing line, the header and the
        // platform line, the collected line and results, marks and the bare count line after
        // them, the short summary and a count line with one "=" on each side.
        {"===== test session starts =====\n===== 1 passed in 0.10s =====\n", true},
        {"===== test session starts =====\nplatform linux -- Python 3.11.2, pytest-7.2.1, pluggy-1.0.0\n", true},
        {"collected 2 items\n\ntests/a.py::test_x PASSED    [ 50%]\n", true},
        {"$ pytest -q\n..F                                      [100%]\n1 failed, 99 passed in 1.20s\n", true},
        {"FAILED tests/a.py::test_b - assert 0\n= 1 failed in 0.10s =\n", true},
        {"________ test_b ________\nE   assert 0\n==== short test summary info ====\n", true},
        // pytest's lines as most of the slice: the results of a long run, node ids as
        // --collect-only lists them.
        {"tests/a.py::test_x PASSED  [ 50%]\ntests/a.py::test_y PASSED  [100%]\n", true},
        {"tests/unit/test_ops.py::TestCart::test_total\ntests/unit/test_ops.py::TestCart::test_empty\n", true},
        // The lines that let a slice in before: another tail, another letter case, one line among
        // others, a bare count line with nothing of pytest's beside it.
        {"collected 12 items from /var/spool/queue\n", false},
        {"collected 3 items in 0.02s (cache hit)\n", false},
        {"===== TEST SESSION STARTS =====\n", false},
        {host_head + "3 passed in 0.02s\n" + host_tail, false},
        {host_head + "======== 4 passed in 0.93s ========\n" + host_tail, false},
        {"The header reads\n    ============ test session starts ============\nand the results follow it.\n", false},
        // Another tool's output: cargo test's ids, pytest's own paths in a traceback, a workflow
        // that runs pytest, prose.
        {"test money::tests::test_parse_cents ... FAILED\n"
         "thread 'money::tests::test_parse_cents' panicked at src/lib.rs:21:9\n"
         "test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n", false},
        {"  File \"/usr/lib/python3/dist-packages/_pytest/main.py\", line 270, in wrap_session\n"
         "  File \"/venv/lib/python3.11/site-packages/pytest/__main__.py\", line 5, in <module>\n", false},
        {read_fixture("yaml/github_workflow.yml"), false},
        {"We use pytest for the unit tests; the session starts at nine.\n", false},
        {"the probe collected 3 items in 2s\n", false},
        {"collected 3 samples\ncollected 3 itemised\n[gw] idle\nx.py .F done [ 50%]\n", false},
        {"Build failed in 3s\n2 failed in the last run\nTests: 2 failed, 5 passed, 7 total\n", false},
        {"== 2 failed in the last run ==\nif a == b: [ 50%] done\n", false},
        {"tests/a.py::check_x\nmoney::tests::test_parse_cents\n[ 50%] Building CXX object a.o\n", false},
        {"", false},
        // An XML document is never a run's output, whatever it holds.
        {read_fixture("artifact_summary/pytest_junit.xml"), false},
        {read_fixture("artifact_summary/pytest_junit_oneline.xml"), false},
        {"\n  <testsuites>\n</testsuites>\n$ pytest -q\n1 passed in 0.10s\n", false},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    testing_support::expect_claims(PytestPlugin(), cases, 0.9f);
}

// A JUnit report of another runner beside a run is not pytest's output: a text that holds one is
// left to the plugin of such reports, so that pytest's report of a run does not drop it.
TEST(PytestDetection, LeavesOtherRunnersReportsAlone) {
    const std::string gtest = read_fixture("artifact_summary/gtest_report.xml");
    const std::string run = read_fixture("pytest/pytest_quiet.log");
    // The run is claimed alone first, which shows that the refusals come from the XML after it.
    // What matters is the name on the testsuite tag, not the one on the enclosing testsuites:
    // "all" around a suite named "pytest" is still claimed, even with a line break before the
    // attribute. Single quotes count like double ones, and a tag without its closing ">" is not
    // taken for a report.
    const std::vector<ClaimCase> cases = {
        {run, true},
        {run + gtest, false},
        {run + "<testsuites name=\"all\">\n<testsuite\n name=\"pytest\" tests=\"1\"/>\n</testsuites>\n", true},
        {"$ pytest -q\n.  [100%]\n1 passed in 0.10s\n<testsuite name='nightly'>", false},
        {"$ pytest -q\n.  [100%]\n1 passed in 0.10s\n<testsuite name=\"x\"", true},  // no tag, only its start
    };
    const PytestPlugin plugin;
    // Just the yes or no of the returned pair is compared here; the second value plays no part in
    // leaving a report to another plugin.
    for (const ClaimCase& c : cases) EXPECT_EQ(plugin.can_handle(make_slice(c.text)).first, c.matches) << c.text;
}

// The claim reads lines where they stand in the slice: it allocates nothing, on a run and on
// texts that hold its literals without being one.
// The rows of "_" of a test's report and the lines pytest marks in a traceback, as the plugins of
// other formats set them aside.
TEST(PytestLines, ReportRowsAndMarkedTracebackLines) {
    // Both predicates run on each line, so a case also shows that a row of "_" is not mistaken for
    // a marked traceback line, or the other way round.
    struct Case {
        std::string_view line;
        bool report_row;
        bool marked;
    };
    // The limits stand in pairs. "_ _ _" is a row and "_ _" is not. "E" alone or followed by three
    // blanks is marked, while two blanks are too few, which keeps ordinary text that begins with
    // "E" out. A ">" needs blanks and code after it, so a bare ">" and a quoted reply are refused.
    // A carriage return at the end of a row does no harm.
    const std::vector<Case> cases = {
        {"____ test_descend ____", true, false},
        {"_ test_title[<b>bold</b>] _\r", true, false},
        {"_ _ _ _ _ _ _ _ ", true, false},
        {"_ _ _", true, false},
        {"_ _", false, false},
        {"__ _ _", false, false},
        {"___", false, false},
        {"__init__ = 1", false, false},
        {"  ____ test_x ____", false, false},  // pytest writes its rows from the margin
        {"E       AssertionError: assert '<b>x</b>' == '<i>x</i>'", false, true},
        {"E   assert 5 == 6", false, true},
        {"E         ", false, true},
        {"E", false, true},
        {">       assert f(x)", false, true},
        {"E  two blanks", false, false},
        {"Error: x", false, false},
        {">", false, false},
        {">> quoted", false, false},
        {" E   indented", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pytest_plugin::is_report_row(c.line), c.report_row) << c.line;
        EXPECT_EQ(pytest_plugin::is_marked_traceback_line(c.line), c.marked) << c.line;
    }
}

TEST(PytestDetection, CanHandleCopiesNothing) {
    // The texts lead the claim along different paths: a real run, a workflow that names pytest
    // without being a run, and thirty lines that resemble count lines but fail to be any.
    const std::vector<std::string> texts = {
        read_fixture("pytest/pytest_verbose.log"), read_fixture("yaml/github_workflow.yml"),
        repeated_lines("Build failed in 3s while 2 failed in the last run", 30),
    };
    const PytestPlugin plugin;
    for (const std::string& text : texts) {
        // The slice is made before the measurement begins, so whatever it allocates is not charged
        // to can_handle.
        const Slice slice = make_slice(text);
        EXPECT_EQ(testing_support::allocations_once_warm([&] { plugin.can_handle(slice); }), 0u) << text.substr(0, 60);
    }
}

TEST(PytestReport, CountsFailuresAndInfoLines) {
    // Fourteen is more than the twelve details that a failure report may keep, so this text shows
    // that the limit does not apply to the names of failed tests.
    std::string fourteen;       // a run of fourteen failures and an error, without a short summary
    std::string fourteen_named;
    for (int i = 0; i < 14; ++i) {
        fourteen += fmt::format("tests/unit/test_cart.py::test_{} FAILED   [ {}%]\n", i, i);
        // Each expected name starts with its newline instead of ending in one, so the whole string
        // can follow the count line directly and the result has no newline at its end.
        fourteen_named += fmt::format("\nFAILED $P1/test_cart.py::test_{}", i);
    }
    std::string details;
    std::string twelve;
    for (int i = 0; i < 20; ++i) {
        details += fmt::format("E   assert {} == {}\n", i, i + 1);
        // Twenty "E" lines go in and the first twelve are expected, from "assert 0 == 1" to
        // "assert 11 == 12".
        if (i < 12) twelve += fmt::format("\nE   assert {} == {}", i, i + 1);
    }
    // The first line of a text stays as written, which is why many inputs open with a bare "x":
    // the marks "..F" survive as a first line but go below a command line. Counts come from the
    // closing line when there is one, with singular and plural added up: "1 error, 2 errors" gives
    // errors=3. A number that does not fit 64 bits adds nothing, so 99999999999999999999 passed
    // leaves passed=0. Without a duration the line is no closing line, and the text returns
    // unchanged.
    const std::vector<CompactCase> cases = {
        {"a verbose run: its closing line's counts where its results begin, each failure named once",
         kHead + "platform linux -- Python 3.11.2, pytest-7.2.1, pluggy-1.0.0\ncollected 3 items\n\n" + kPassed +
             "tests/unit/test_cart.py::test_empty FAILED   [ 75%]\ntests/test_io.py::test_read SKIPPED (no disk)\n"
             "tests/test_io.py::test_db ERROR\n\n=== short test summary info ===\n"
             "FAILED tests/unit/test_cart.py::test_empty - assert 1 == 2\n=== 1 failed, 1 passed, 1 skipped, 1 error in 0.2s ===\n",
         kHead.substr(0, kHead.size() - 1) + "\ncollected 3 items\n"
             "PYTEST: passed=1 failed=1 skipped=1 errors=1 xfail=0 xpass=0\nERROR tests/test_io.py::test_db\n"
             "FAILED tests/unit/test_cart.py::test_empty - assert 1 == 2"},
        {"fourteen failures and an error: every one named, as many as the count says",
         "$ pytest -v\n" + fourteen + "tests/unit/test_cart.py::test_db ERROR   [ 99%]\n=== 14 failed, 1 error in 1.10s ===\n",
         "$ pytest -v\nPYTEST: passed=0 failed=14 skipped=0 errors=1 xfail=0 xpass=0" + fourteen_named +
             "\nERROR $P1/test_cart.py::test_db"},
        {"a quiet run counts from its closing line, its warnings and deselected tests too",
         "..FFF.                     [100%]\n====== 3 failed, 10 passed, 2 warnings in 1.23s ======\n",
         "..FFF.                     [100%]\nPYTEST: passed=10 failed=3 skipped=0 errors=0 xfail=0 xpass=0 warnings=2"},
        {"deselected tests and one warning", "..F  [100%]\n1 failed, 2 passed, 1 deselected, 1 warning in 0.62s\n",
         "..F  [100%]\nPYTEST: passed=2 failed=1 skipped=0 errors=0 xfail=0 xpass=0 deselected=1 warnings=1"},
        {"the closing line needs a duration", "..F\n3 failed, 10 passed\nshort test summary info\n",
         "..F\n3 failed, 10 passed\nshort test summary info\n"},
        {"all kinds and a count beyond 64 bits",
         "x\n1 error, 2 errors, 3 xfailed, 4 xpassed, 5 skipped, 99999999999999999999 passed in 1s\n",
         "x\nPYTEST: passed=0 failed=0 skipped=5 errors=3 xfail=3 xpass=4"},
        {"reruns named, counted by the closing line",
         "x\ntests/a.py::test_flaky RERUN\ntests/a.py::test_flaky RERUN\n2 rerun in 0.1s\n",
         "x\nPYTEST: passed=0 failed=0 skipped=0 errors=0 xfail=0 xpass=0 reruns=2\nRERUN tests/a.py::test_flaky\n"
         "RERUN tests/a.py::test_flaky"},
        {"reruns from the closing line", "x\n1 passed, 2 reruns in 0.1s\n",
         "x\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0 reruns=2"},
        {"no tests ran: the closing line stays", "x\n===== no tests ran in 0.01s =====\n",
         "x\n===== no tests ran in 0.01s =====\n"},
        {"a run without its closing line counts its results; a node id runs to the outcome word",
         "x\ntests/g.py::test_p[ 3.5 , 4 -e1] FAILED   [ 25%]\ntests/g.py::test_p[-1 ,  2-e2] PASSED   [ 50%]\n"
         "tests/g.py::test_p[a FAILED b] PASSED [ 75%]\ntests/g.py::test_p[ 7] SKIPPED (slow) [100%]\n"
         "[gw0] [ 50%] FAILED tests/g.py::test_q[ 1 , 2 ] \n",
         "x\nPYTEST: passed=2 failed=2 skipped=1 errors=0 xfail=0 xpass=0\nFAILED tests/g.py::test_p[ 3.5 , 4 -e1]\n"
         "FAILED tests/g.py::test_q[ 1 , 2 ]"},
        {"the collected line once, also where it opens the text", "collected 2 items\n" + kPassed,
         "collected 2 items\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0"},
        {"a failure line that opens the text is not written twice",
         "FAILED tests/a.py::test_b - assert 0\n1 failed in 0.10s\n",
         "FAILED tests/a.py::test_b - assert 0\nPYTEST: passed=0 failed=1 skipped=0 errors=0 xfail=0 xpass=0"},
        {"xdist workers and results",
         "x\n[gw0] linux Python 3.11.2 cwd: /tmp/app\ncreated: 4/4 workers\nscheduling tests via LoadScheduling\n"
         "tests/unit/test_cart.py::test_total\n[gw0] [ 50%] PASSED tests/unit/test_cart.py::test_total\n"
         "[gw1] [100%] FAILED tests/a.py::test_b\n",
         "x\nXDIST: created: 4/4 workers\nXDIST: scheduling tests via LoadScheduling\n"
         "PYTEST: passed=1 failed=1 skipped=0 errors=0 xfail=0 xpass=0\nFAILED tests/a.py::test_b"},
        {"xdist expected failures and passes",
         "$ pytest -n 2 -v\n[gw0] [ 33%] PASSED tests/t.py::test_a \n[gw1] [ 66%] XFAIL tests/t.py::test_b \n"
         "[gw0] [100%] XPASS tests/t.py::test_c \n===== 1 passed, 1 xfailed, 1 xpassed in 0.50s =====\n",
         "$ pytest -n 2 -v\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=1 xpass=1"},
        {"the coverage table up to its TOTAL row, and its failure",
         "x\n" + kPassed + "---------- coverage: platform linux, python 3.11.2-final-0 -----------\n"
             "Name        Stmts   Miss  Cover\nledger.py     120     12    90%\nTOTAL      120     12    90%\n\n"
             "FAIL Required test coverage of 95% not reached.\n",
         "x\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0\nCOVERAGE: TOTAL 120 12 90%\n"
         "FAIL Required test coverage of 95% not reached."},
        {"the JUnit XML line inside its separator; the command line stays as it is",
         "$ pytest --junitxml=out.xml\n" + kPassed + "------ generated xml file: /ci/report.xml ------\n",
         "$ pytest --junitxml=out.xml\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0\n"
         "JUNITXML: ------ generated xml file: /ci/report.xml ------"},
        {"a failure section closed in the slice keeps its details, twelve at most, its E lines first",
         "$ pytest -q\n.F                 [100%]\n=== FAILURES ===\n___ test_db ___\n    def test_db(db):\n"
         ">       assert db.ready\n" + details + "tests/a.py:4: AssertionError\n=== short test summary info ===\n"
         "FAILED tests/a.py::test_db - assert 0 == 1\n1 failed, 1 passed in 0.10s\n",
         "$ pytest -q\nPYTEST: passed=1 failed=1 skipped=0 errors=0 xfail=0 xpass=0" + twelve +
             "\nFAILED tests/a.py::test_db - assert 0 == 1"},
        {"a failure section the slice does not close stays as written",
         "$ pytest -q\n.F                 [100%]\n=== FAILURES ===\n___ test_db ___\n    def test_db(db):\nE   assert 0\n",
         "$ pytest -q\n.F                 [100%]\n=== FAILURES ===\n___ test_db ___\n    def test_db(db):\nE   assert 0\n"},
        {"lines that are not pytest's stay in their places",
         "travis_fold:start:worker_info\nWorker information\ntravis_fold:end:worker_info\n$ python3 -m pytest -q\n"
         ".F                 [100%]\nFAILED t.py::test_add - assert -5 == -6\n1 failed, 1 passed in 0.02s\n"
         "The command \"python3 -m pytest -q\" exited with 1.\n",
         "travis_fold:start:worker_info\nWorker information\ntravis_fold:end:worker_info\n$ python3 -m pytest -q\n"
         "PYTEST: passed=1 failed=1 skipped=0 errors=0 xfail=0 xpass=0\nFAILED t.py::test_add - assert -5 == -6\n"
         "The command \"python3 -m pytest -q\" exited with 1."},
        {"a run cut short keeps its marks: the next run's closing line counts that run alone",
         "$ pytest -q\n.......F....  [ 60%]\n....Killed\n$ pytest -q -k 'not 7'\n........  [100%]\n"
         "8 passed, 1 deselected in 0.10s\n",
         "$ pytest -q\n.......F....  [ 60%]\n....Killed\n$ pytest -q -k 'not 7'\n........  [100%]\n"
         "PYTEST: passed=8 failed=0 skipped=0 errors=0 xfail=0 xpass=0 deselected=1"},
        {"a verbose run cut short: its failure named, the count line where the next run's closing line is",
         "$ pytest -v\ntests/a.py::test_x FAILED   [ 50%]\nKilled\n$ pytest -v -k 'not test_x'\n"
         "tests/a.py::test_y PASSED   [100%]\n=== 1 passed, 1 deselected in 0.10s ===\n",
         "$ pytest -v\nFAILED tests/a.py::test_x\nKilled\n$ pytest -v -k 'not test_x'\n"
         "PYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0 deselected=1"},
        {"the session header's lines up to the collected line go; without it they stay",
         kHead + "platform linux -- Python 3.11.2, pytest-7.2.1, pluggy-1.0.0\nrootdir: /tmp/app\ncollected 1 item\n" + kPassed +
             "=== 1 passed in 0.01s ===\n" + kHead + "rootdir: /tmp/app\n\n" + kPassed + "=== 1 passed in 0.01s ===\n",
         kHead.substr(0, kHead.size() - 1) + "\ncollected 1 item\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0\n"
             "rootdir: /tmp/app\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0"},
        {"only the first line: the text itself", "pytest\nnothing else\r\n", "pytest\nnothing else\r\n"},
        {"the lines after the run's closing line are another program's",
         "$ pytest -q\n..F    [100%]\nFAILED tests/a.py::test_b - KeyError: 'x'\n1 failed, 2 passed in 0.10s\n$ python3 crash.py\n"
         "Traceback (most recent call last):\n  File \"crash.py\", line 5, in <module>\nKeyError: 'stock_file'\n",
         "$ pytest -q\nPYTEST: passed=2 failed=1 skipped=0 errors=0 xfail=0 xpass=0\nFAILED tests/a.py::test_b - KeyError: 'x'\n"
         "$ python3 crash.py\nTraceback (most recent call last):\n  File \"crash.py\", line 5, in <module>\n"
         "KeyError: 'stock_file'"},
    };
    // One manager serves the whole table, so references carry over from case to case. A case that
    // registers another path ahead of the fourteen failures would shift the $P1 that their
    // expected text relies on.
    DictionaryManager manager;
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With a manager present, names built from result lines use references, while short
        // summary lines keep their paths: the fourteen failures read "$P1/test_cart.py", but the
        // first case still has "FAILED tests/unit/test_cart.py::test_empty - assert 1 == 2".
        EXPECT_EQ(compact_pytest(c.text, &manager), c.expected);
    }
    // The entry holds the directory without its final slash; the slash stays in the text after the
    // reference.
    EXPECT_EQ(manager.path_entries().find("$P1"), "tests/unit");
}

// A run cut into slices gets one count line, from the slice of its closing line; the slices
// before it fold their results into it and name only the failures no short summary names. A
// run whose closing line the input lacks is counted where its results are.
TEST(PytestReport, OneCountLinePerRunOverSlices) {
    // test_z fails but is missing from the short summary below, so the first slice is the one
    // place where its name can be kept. test_y is in both.
    const std::string results = "$ pytest -v\ncollected 3 items\ntests/a.py::test_x PASSED   [ 33%]\n"
                                "tests/a.py::test_y FAILED   [ 66%]\ntests/a.py::test_z FAILED   [100%]\n";
    const std::string summary = "=== short test summary info ===\nFAILED tests/a.py::test_y - assert 0\n"
                                "=== 2 failed, 1 passed in 0.10s ===\n";
    const std::string input = results + "\n" + summary;
    const WholeInput whole(input);
    // The second argument is the line, counted from one, at which the slice starts in the whole
    // input. It must match the text above, because it decides what lies before and after the
    // slice.
    const RunsElsewhere first(&whole, 1);
    const RunsElsewhere last(&whole, 7);
    // The closing line stands in a later slice, so this one writes no count. It drops the passed
    // test_x, leaves test_y to the later summary and names test_z.
    EXPECT_EQ(compact_pytest(results, nullptr, first), "$ pytest -v\ncollected 3 items\nFAILED tests/a.py::test_z");
    // The counts are read from the closing line, so this slice can report one pass and two
    // failures without having seen a single result. The separator row stays because it is the
    // first line of the slice.
    EXPECT_EQ(compact_pytest(summary, nullptr, last),
              "=== short test summary info ===\nFAILED tests/a.py::test_y - assert 0\n"
              "PYTEST: passed=1 failed=2 skipped=0 errors=0 xfail=0 xpass=0");
    // Without a closing line in the input, or in a slice of another text, the slice counts its own.
    const std::string counted = "$ pytest -v\ncollected 3 items\nPYTEST: passed=1 failed=2 skipped=0 errors=0 xfail=0 xpass=0\n";
    // With the results as the entire input, no closing line or summary exists anywhere. The slice
    // then has to count for itself and to name both failures, or they would be lost.
    const WholeInput cut(results);
    EXPECT_EQ(compact_pytest(results, nullptr, RunsElsewhere(&cut, 1)),
              counted + "FAILED tests/a.py::test_y\nFAILED tests/a.py::test_z");
    // The text is given the position of the summary, so the closing line no longer lies after it
    // and it counts its own results. test_y still goes unnamed, since the input's short summary
    // names it.
    EXPECT_EQ(compact_pytest(results, nullptr, RunsElsewhere(&whole, 7)), counted + "FAILED tests/a.py::test_z");
}

// A span goes only where its own closing line ends it in the slice, and of its lines only those
// of pytest's own forms: a test's report only inside a section of tests' reports, up to the next
// report's header or the section's end. Every other line between an opener and a closer stays.
TEST(PytestReport, DropsASpanOnlyWhereItsOwnLineClosesIt) {
    // The cases that share these numbers close with "1 failed, 2 passed", so a difference between
    // their results comes from the span under test and not from the count.
    const std::string counts = "PYTEST: passed=2 failed=1 skipped=0 errors=0 xfail=0 xpass=0";
    // Two lines of a foreign crash report, placed inside one kind of span after another. They have
    // none of pytest's forms and must survive even where the lines around them are dropped.
    const std::string host = "FATAL: backup aborted\n    #0 0x7f3cacc602c9 in __interceptor_strcpy\n";
    std::string long_diff;  // a report whose details pass the twelve that stay
    std::string long_kept;
    for (int i = 0; i < 13; ++i) {
        long_diff += fmt::format("E         - line {}\n", i);
        if (i < 12) long_kept += fmt::format("E         - line {}\n", i);
    }
    // An "E" followed by nothing but blanks is still a detail, so the empty line of a diff stays
    // between its neighbours and the diff remains readable.
    const std::string short_diff = "E         - line 2\nE         ?      ^\nE         \nE         + line two\n";
    // Where the marks "..F" stand below the command, the count line takes their place; the -rN run
    // and the failed collection have no marks, so it comes where the closing line was. A report's
    // "___ test_x ___" header is dropped when a short summary names the test and kept otherwise,
    // as the failure would then have no name. Details are limited for each report separately:
    // test_a loses its thirteenth line and test_b, with five, loses none.
    const std::vector<CompactCase> cases = {
        {"a report's header outside a section of tests' reports drops nothing",
         "$ pytest -q\n..F  [100%]\n___ test_x ___\n" + host +
             "=== short test summary info ===\nFAILED tests/a.py::test_x - assert 0\n1 failed, 2 passed in 0.10s\n",
         "$ pytest -q\n" + counts + "\n___ test_x ___\n" + host + "FAILED tests/a.py::test_x - assert 0"},
        {"a section's row and its end with no report between them",
         "$ pytest -q\n..F  [100%]\n=== FAILURES ===\n" + host + "=== 1 failed, 2 passed in 0.10s ===\n",
         "$ pytest -q\n" + counts + "\n" + host.substr(0, host.size() - 1)},
        {"each report keeps twelve details of its own, blanks and all; without a short summary its header names it",
         "$ pytest -q\n..F  [100%]\n=== FAILURES ===\n___ test_a ___\n\n    def test_a():\n>       assert a == b\n" +
             long_diff + "\ntests/a.py:3: AssertionError\n___ test_b ___\n>       assert banner(3) == b\n" +
             short_diff + "=== 1 failed, 2 passed in 0.10s ===\n",
         "$ pytest -q\n" + counts + "\n___ test_a ___\n" + long_kept +
             "___ test_b ___\n>       assert banner(3) == b\n" + short_diff.substr(0, short_diff.size() - 1)},
        {"a short summary line inside a report that a bare count line closes stays",
         "$ pytest -q -rN\n=== FAILURES ===\n___ test_x ___\n    def test_x():\nE   assert 0\n"
         "FAILED tests/a.py::test_x - assert 0\n1 failed in 0.10s\n",
         "$ pytest -q -rN\n___ test_x ___\nE   assert 0\nFAILED tests/a.py::test_x - assert 0\n"
         "PYTEST: passed=0 failed=1 skipped=0 errors=0 xfail=0 xpass=0"},
        {"with a short summary the headers go",
         "$ pytest -q\n..F  [100%]\n=== FAILURES ===\n___ test_x ___\n    def test_x():\nE   assert 0\n"
         "=== short test summary info ===\nFAILED tests/a.py::test_x - assert 0\n1 failed, 2 passed in 0.10s\n",
         "$ pytest -q\n" + counts + "\nE   assert 0\nFAILED tests/a.py::test_x - assert 0"},
        {"the session header up to the collected line drops its own lines only",
         "$ make check\n===== test session starts =====\n" + host + "rootdir: /tmp/app\ncollected 3 items\n"
         "..F  [100%]\n=== 1 failed, 2 passed in 0.10s ===\n",
         "$ make check\n" + host + "collected 3 items\n" + counts},
        {"the warnings summary drops its places and their indented warnings only",
         "$ pytest -q\n..F  [100%]\n=== warnings summary ===\ntests/a.py::test_x\n  /tmp/a.py:8: UserWarning: deep\n"
         "    warnings.warn(x)\n" + host + "\n-- Docs: https://docs.pytest.org/en/stable/how-to/capture-warnings.html\n"
         "=== 1 failed, 2 passed, 1 warning in 0.10s ===\n",
         "$ pytest -q\n" + counts + " warnings=1\n" + host.substr(0, host.size() - 1)},
        {"the coverage table drops its own rows only",
         "$ pytest -q --cov\n..F  [100%]\n---------- coverage: platform linux, python 3.11.2-final-0 -----------\n"
         "Name        Stmts   Miss  Cover\n" + host + "ledger.py     120     12    90%\nTOTAL      120     12    90%\n"
         "1 failed, 2 passed in 0.10s\n",
         "$ pytest -q --cov\n" + counts + "\n" + host + "COVERAGE: TOTAL 120 12 90%"},
        {"the durations drop their own lines only",
         "$ pytest -q --durations=3\n..F  [100%]\n=== slowest 3 durations ===\n0.51s call     tests/a.py::test_x\n" + host +
             "(2 durations < 0.005s hidden.  Use -vv to show these durations.)\n=== 1 failed, 2 passed in 0.60s ===\n",
         "$ pytest -q --durations=3\n" + counts + "\n" + host.substr(0, host.size() - 1)},
        {"a collection that errors stops: each errored module and the interruption stay",
         "$ pytest -q\n=== ERRORS ===\n___ ERROR collecting tests/io/test_shp.py ___\n"
         "ImportError while importing test module '/tmp/tiles/tests/io/test_shp.py'.\n"
         "E   ModuleNotFoundError: No module named 'tiles.shp'\n=== short test summary info ===\n"
         "ERROR tests/io/test_shp.py\n!!!! Interrupted: 1 error during collection !!!!\n1 error in 0.13s\n",
         "$ pytest -q\nE   ModuleNotFoundError: No module named 'tiles.shp'\nERROR tests/io/test_shp.py\n"
         "!!!! Interrupted: 1 error during collection !!!!\nPYTEST: passed=0 failed=0 skipped=0 errors=1 xfail=0 xpass=0"},
        {"a run quoted in a commit message is no run", read_fixture("foreign/git_log_pytest.txt"),
         read_fixture("foreign/git_log_pytest.txt")},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact_pytest(c.text, nullptr), c.expected);
    }
    // The claim is tested as well as the compaction: the quoted run must neither be rewritten when
    // it reaches compact_pytest nor be taken from the plugin that handles such logs.
    EXPECT_FALSE(PytestPlugin().can_handle(make_slice(read_fixture("foreign/git_log_pytest.txt"))).first);
}

// A report of more than twelve details keeps its "E" lines first, then the last of its other
// details, those of the frames nearest the error; the short summary keeps what the count line
// cannot tell (why a test was skipped, or failed as expected) and drops the passed tests.
TEST(PytestReport, KeepsTheErrorFirstAndWhatTheCountCannotTell) {
    // The upper bound is left out, so frames(6, 14) gives step_6 to step_13, eight lines. The
    // numbers in the text show which end of a long report was kept.
    const auto frames = [](int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i) text += fmt::format(">       step_{}()\n", i);
        return text;
    };
    // Numbered like the frames, so that the expected text can tell the first "E" lines from the
    // last.
    const auto errors = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += fmt::format("E       assert {} == {}\n", i, i + 1);
        return text;
    };
    // Wraps a report and a summary in the same quiet run with one failure. The row of the short
    // summary closes the section, without which the report would stay as written.
    const auto run = [](const std::string& report, const std::string& summary) {
        return "$ pytest -q\n..F  [100%]\n=== FAILURES ===\n___ test_x ___\n    def test_x():\n" + report +
               "=== short test summary info ===\n" + summary + "1 failed, 2 passed in 0.10s\n";
    };
    const std::string counts = "$ pytest -q\nPYTEST: passed=2 failed=1 skipped=0 errors=0 xfail=0 xpass=0\n";
    const std::string failed = "FAILED tests/a.py::test_x - assert 0 == 1\n";
    const std::string where = "tests/a.py:9: AssertionError\n";
    // The first case has eighteen details: fourteen frames, three "E" lines and the location. The
    // "E" lines take three of the twelve places and the last nine of the fifteen others fill the
    // rest, which are step_6 to step_13 and the location. Their order in the report is kept.
    // Thirteen "E" lines use up all twelve places, so the frame goes too. Five frames, six "E"
    // lines and the location make exactly twelve and nothing is lost.
    const std::vector<CompactCase> cases = {
        {"fourteen frames and three E lines: the E lines and the last nine others",
         run(frames(0, 14) + errors(3) + where, failed), counts + frames(6, 14) + errors(3) + where + failed},
        {"thirteen E lines after a frame: the first twelve E lines alone",
         run(frames(0, 1) + errors(13), failed), counts + errors(12) + failed},
        {"twelve details or fewer all stay", run(frames(0, 5) + errors(6) + where, failed),
         counts + frames(0, 5) + errors(6) + where + failed},
        {"a short summary of every outcome keeps all but the passed tests",
         run(errors(1),
             "PASSED tests/a.py::test_y\nSKIPPED [1] tests/a.py:16:  needs a browser\n"
             "XFAIL tests/a.py::test_q - quotes are kept\nXPASS tests/a.py::test_r\n" + failed),
         counts + errors(1) + "SKIPPED [1] tests/a.py:16: needs a browser\nXFAIL tests/a.py::test_q - quotes are kept\n"
             "XPASS tests/a.py::test_r\n" + failed},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected texts are joined from whole lines and so end in a newline, which
        // compact_pytest leaves off; the last character is cut before comparing.
        EXPECT_EQ(compact_pytest(c.text, nullptr), c.expected.substr(0, c.expected.size() - 1));
    }
    // A run with -rA and long tracebacks: a failure fifteen frames deep keeps its six E lines.
    const std::string report = compact_pytest(read_fixture("pytest/pytest_report_all.log"), nullptr);
    // The two kinds are counted apart, since a total alone would not show whether frames had
    // pushed out "E" lines.
    std::size_t e_lines = 0;
    std::size_t frame_lines = 0;
    for (const std::string_view line : lines_inclusive(report)) {
        if (line.starts_with("E   ")) ++e_lines;
        if (line.starts_with(">")) ++frame_lines;
    }
    EXPECT_EQ(e_lines, 6u) << report;
    EXPECT_EQ(frame_lines, 5u) << report;
    // The frame that holds the failing assertion is the nearest to the error and therefore among
    // those kept. A choice of the first frames instead of the last would lose it.
    EXPECT_NE(report.find(">           assert escape(\"fish & chips\")"), std::string::npos) << report;
    EXPECT_NE(report.find("SKIPPED [1] tests/test_markup.py:16: needs a browser\n"), std::string::npos) << report;
    // The count line writes "passed=" in lower case, so this search finds nothing but result or
    // summary lines of passed tests that should have been dropped.
    EXPECT_EQ(report.find("PASSED "), std::string::npos) << report;
}

// A slice cut from inside a section of tests' reports folds the reports it holds whole, as the
// input's census tells where the section began; where the input's last row before the slice opens
// another section, a report's header there is none.
TEST(PytestReport, ReportsFoldInsideTheirSectionAcrossSlices) {
    const std::string head = "$ pytest -q\n..F  [100%]\n=== FAILURES ===\n___ test_a ___\n";
    const std::string tail = "    def test_a():\nE   assert 0\n___ test_b ___\n    def test_b():\nE   assert 1\n"
                             "=== short test summary info ===\nFAILED tests/a.py::test_a - assert 0\n"
                             "FAILED tests/a.py::test_b - assert 1\n2 failed, 1 passed in 0.10s\n";
    const std::string input = head + "\n" + tail;
    const WholeInput whole(input);
    EXPECT_EQ(compact_pytest(tail, nullptr, RunsElsewhere(&whole, 6)),
              "    def test_a():\nE   assert 0\nE   assert 1\nFAILED tests/a.py::test_a - assert 0\n"
              "FAILED tests/a.py::test_b - assert 1\nPYTEST: passed=1 failed=2 skipped=0 errors=0 xfail=0 xpass=0");
    const std::string other = "$ pytest -q\n..F  [100%]\n=== warnings summary ===\n-- Docs: x\n\n" + tail;
    const WholeInput elsewhere(other);
    // The last row before the slice opens the warnings summary, so "___ test_b ___" is ordinary
    // text here and stays together with the source line below it. The summary and the closing line
    // are still read as before.
    EXPECT_EQ(compact_pytest(tail, nullptr, RunsElsewhere(&elsewhere, 6)),
              "    def test_a():\nE   assert 0\n___ test_b ___\n    def test_b():\nE   assert 1\n"
              "FAILED tests/a.py::test_a - assert 0\nFAILED tests/a.py::test_b - assert 1\n"
              "PYTEST: passed=1 failed=2 skipped=0 errors=0 xfail=0 xpass=0");
    // A report's header goes where the input's short summary, in a later slice, names the test;
    // without one the header stays, as what names it.
    const std::string reports = "$ pytest -q\n..F  [100%]\n=== FAILURES ===\n___ test_a ___\nE   assert 0\n"
                                "___ test_b ___\nE   assert 1\n";
    // The summary is cut out of the tail from its first "===", which is the row of the short
    // summary, and placed in the part of the input after the slice.
    const WholeInput summarised(reports + "\n" + tail.substr(tail.find("===")));
    // The header of test_a goes because the later summary names the test. That of test_b stays
    // although the summary names it too, since its report is still open at the end of the slice.
    // The marks are left to the count line of the later slice.
    EXPECT_EQ(compact_pytest(reports, nullptr, RunsElsewhere(&summarised, 1)),
              "$ pytest -q\n=== FAILURES ===\nE   assert 0\n___ test_b ___\nE   assert 1");
    // Here a closing line follows but no summary. The marks still go, as the counts will come
    // later, while the header of test_a is now the only thing that names the failure.
    const WholeInput unsummarised(reports + "\n2 failed, 1 passed in 0.10s\n");
    EXPECT_EQ(compact_pytest(reports, nullptr, RunsElsewhere(&unsummarised, 1)),
              "$ pytest -q\n=== FAILURES ===\n___ test_a ___\nE   assert 0\n___ test_b ___\nE   assert 1");
}

TEST(PytestReport, ATextThatOnlyNamesPytestIsNoRun) {
    const std::string workflow = read_fixture("yaml/github_workflow.yml");
    // The last line prints the very words of an xdist message. Quoted inside an echo command they
    // are part of a script and must not produce an XDIST line.
    const std::string script = "#!/bin/sh\nset -e\npip install -e .\npytest -n 2 --cov=src --junitxml=reports/junit.xml tests/\n"
                               "echo \"scheduling tests via LoadScheduling\"\n";
    // Lines are recognised in pytest's exact spelling. The indented "collected   0 items" and the
    // "FAILED" with two blanks stay as they are, while the exact summary line below has its inner
    // blanks reduced to one. In both cases the missing final newline shows that the text was
    // treated as a run.
    const std::vector<CompactCase> cases = {
        {"a workflow whose step runs pytest with a JUnit XML report", workflow, workflow},
        {"a shell script naming the xdist, coverage and JUnit XML options", script, script},
        {"a run with those options is still summarised",
         "$ pytest --junitxml=out.xml\ncollected 1 item\n" + kPassed + "=== 1 passed in 0.1s ===\n",
         "$ pytest --junitxml=out.xml\ncollected 1 item\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0"},
        {"a collected line alone is a run", "$ pytest -q --junitxml=a.xml\n  collected   0 items\ncollected 0 items\n",
         "$ pytest -q --junitxml=a.xml\n  collected   0 items\ncollected 0 items"},
        {"a short summary line alone is a run",
         "$ pytest --junitxml=a.xml\nFAILED  tests/a.py::test_b -  assert 0\nFAILED tests/a.py::test_b -  assert 0\n",
         "$ pytest --junitxml=a.xml\nFAILED  tests/a.py::test_b -  assert 0\nFAILED tests/a.py::test_b - assert 0"},
    };
    const PytestPlugin plugin;
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact_pytest(c.text, nullptr), c.expected);
        // Where nothing was summarised, the complete path through the plugin must also return the
        // text unchanged, final newline included.
        if (c.expected == c.text) {
            EXPECT_EQ(compress_to_text(plugin, c.text), c.text);
        }
    }
}

TEST(PytestReport, TestFilesBecomeReferences) {
    // The manager is shared, so the third case gets $P2 after the $P1 of the first. The two
    // between and after them must register nothing, or the numbers would move.
    DictionaryManager manager;
    // A directory is replaced when it is long enough: "tests/unit" qualifies and "tests" does not.
    // A file without a directory is replaced by its whole name. The part from "::" on, parameters
    // included, is left alone, and a path without "::" is no node id.
    const std::vector<CompactCase> cases = {
        {"a directory of ten bytes", "tests/unit/test_a.py::test_x[1-2]", "$P1/test_a.py::test_x[1-2]"},
        {"a short directory stays", "tests/test_a.py::test_x", "tests/test_a.py::test_x"},
        {"a long file without a directory", "test_everything.py::Suite::test_x", "$P2::Suite::test_x"},
        {"no ::", "tests/unit/test_a.py", "tests/unit/test_a.py"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact_test_node_id(c.text, &manager), c.expected);
        // Without a manager there is nowhere to record a path, so the id must come back as it was.
        EXPECT_EQ(compact_test_node_id(c.text, nullptr), c.text);
    }
}

TEST(PytestPlugin, KeepsAnErrorLineAndNeverGrows) {
    const PytestPlugin plugin;
    // Escapes go before the report is made; a report without any error word gets the input's
    // first error line.
    const std::string colored = "\x1b[1m===== test session starts =====\x1b[0m\ncollected 0 items\n"
                                "INTERNALERROR> fatal: conftest failed to import\nbye\n";
    EXPECT_EQ(compress_to_text(plugin, colored),
              "===== test session starts =====\ncollected 0 items\nINTERNALERROR> fatal: conftest failed to import\nbye\n");
    // The count line with its six zero or one fields has 60 bytes and the whole input 27, so a
    // summary would make the text longer and the input is returned instead.
    EXPECT_EQ(compress_to_text(plugin, "pytest -q\n1 passed in 0.1s\n"), "pytest -q\n1 passed in 0.1s\n");
    Dictionary dictionary;
    // A single entry is defined, so $P9 in the text below is unknown and has to stay as written.
    // The carriage return and the missing newline at the end must also survive the expansion.
    dictionary.paths["$P1"] = "tests/unit";
    EXPECT_EQ(plugin.decompress("FAILED $P1/test_a.py::test_x\r\nkept $P9", dictionary),
              "FAILED tests/unit/test_a.py::test_x\r\nkept $P9");
}

TEST(PytestPlugin, FillsItsRegistrySlot) { testing_support::expect_registry_slot("pytest", 97, typeid(PytestPlugin)); }

TEST(PytestPlugin, TheDispatcherGivesEachFixtureToIt) {
    // No map of exceptions is passed, so the pytest fixtures are expected to reach this plugin
    // without one being assigned to another.
    testing_support::expect_fixtures_dispatched_to("pytest", "pytest");
}

// The failures of a run printed without its short summary (-rN) are named by their result lines,
// their test files by reference.
TEST(PytestPlugin, TestFilesComeBackThroughThePipelines) {
    std::string log;
    for (const std::string_view line : lines_inclusive(read_fixture("pytest/pytest_xdist.log"))) {
        // Results from xdist workers start with "[gw", so they pass this filter and become the
        // sole source of the failures' names.
        if (!line.starts_with("FAILED ") && !line.starts_with("ERROR ")) log += line;
    }
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    const CompressionOutput output = pipeline.compress(log);
    // Exactly one path is expected, shared by the failures of the same directory. More entries
    // would mean that one directory was registered twice or that a path too short to pay off was
    // taken.
    EXPECT_EQ(output.dictionary.paths.size(), 1u);
    const RehydrationPipeline restoring(output.dictionary, default_plugins(), false, 1 << 24);
    // The first check shows that the reference was expanded to the right directory, the second
    // that no other reference was left behind anywhere in the restored text.
    const std::string restored = restoring.run(output);
    EXPECT_NE(restored.find("FAILED tests/unit/test_ops.py::test_parse\n"), std::string::npos) << restored;
    EXPECT_EQ(restored.find("$P"), std::string::npos) << restored;
}

TEST(PytestHostileInput, LargeInputsStayLinear) {
    constexpr std::size_t kLines = 100000;
    // Each line lies in a directory of its own, so no reference is ever reused and the dictionary
    // is offered a new path for each failure. A search through all earlier paths would show here
    // as quadratic time.
    const auto ids = [](std::size_t lines) {
        std::string text;
        for (std::size_t i = 0; i < lines; ++i) text += fmt::format("tests/pkg{}/test_mod.py::test_{} FAILED\n", i, i);
        return text;
    };
    // A run of failures whose reports hold ten lines of diff each, in one slice.
    const auto diffs = [](std::size_t failures) {
        std::string text = "$ pytest -q\n=== FAILURES ===\n";
        for (std::size_t i = 0; i < failures; ++i) {
            fmt::format_to(std::back_inserter(text), "___ test_{0} ___\n\n    def test_{0}():\n>       assert banner({0}) == b\n", i);
            // The index walks through "-", "+" and "?" in turn, which gives the line starts of a
            // real diff.
            for (int d = 0; d < 10; ++d) fmt::format_to(std::back_inserter(text), "E         {} line {}\n", "-+?"[d % 3], d);
            fmt::format_to(std::back_inserter(text), "\ntests/test_{}.py:9: AssertionError\n", i);
        }
        return text + fmt::format("=== {} failed in 1.00s ===\n", failures);
    };
    // Openers of each span whose closing line stands many lines after them, or never comes.
    const auto openers = [](std::string_view opener, std::string_view closer, std::size_t count, std::size_t gap) {
        std::string text = "$ pytest -q\n..F  [100%]\n";
        for (std::size_t i = 0; i < count; ++i) {
            text.append(opener).append(fmt::format(" {}\n", i));
            // With a gap of 1000 the closer follows the openers numbered 999, 1999 and so on. If
            // each opener searched ahead for its closer anew, a thousand of them would read the
            // same lines again.
            if (gap != 0 && i % gap == gap - 1) text.append(closer).append("\n");
        }
        return text + "1 failed, 2 passed in 0.10s\n";
    };
    // The sizes pass through "scale", so the helper can ask for the same shapes in another size
    // and compare.
    const auto texts = [&](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        // Where a block already holds about a thousand lines, the number of blocks is divided by
        // 1000 to keep the total near the other texts. Unclosed openers are the hardest shape,
        // since a search for the closer runs to the end of the text each time. The text with a NUL
        // byte is given its length of 19, because a string made from the bare literal would stop
        // at the NUL.
        return {
            {"failures with ten-line diffs", diffs(scale(kLines))},
            {"unclosed report headers", "=== FAILURES ===\n" + repeated_lines("____ test_x ____\nwarning: odd", scale(kLines))},
            {"report headers outside a section", openers("____ test_x ____\nhost line", "=== short test summary info ===", scale(kLines), 0)},
            {"report headers closed 10^3 lines later",
             "=== FAILURES ===\n" + openers("____ test_x ____\n" + repeated_lines("body", 999), "=== ERRORS ===", scale(kLines) / 1000, 1)},
            {"session headers, 10^3 before each collected line",
             openers("=== test session starts ===\nrootdir: /tmp", "collected 2 items", scale(kLines), 1000)},
            {"session headers never closed", openers("=== test session starts ===\nrootdir: /tmp", "", scale(kLines), 0)},
            {"coverage tables, 10^3 before each TOTAL row",
             openers("---- coverage: platform linux ----\nName  Stmts  Miss  Cover", "TOTAL  9  1  89%", scale(kLines), 1000)},
            {"warnings summaries, 10^3 places each",
             openers("=== warnings summary ===\n" + repeated_lines("tests/a.py::test_x\n  UserWarning: x", 1000) + "-- Docs:",
                     "=== 1 passed in 0.1s ===", scale(kLines) / 1000, 1)},
            {"detail lines", repeated_lines("E   assert 1 == 2", scale(kLines))},
            {"distinct failing tests", ids(scale(kLines))},
            {"count lines beyond 64 bits", repeated_lines("99999999999999999999 passed 1 failed in 1s", scale(kLines))},
            {"lines that look like counts without a duration", repeated_lines("1 passed 2 failed", scale(kLines))},
            {"a 1 MB line", "pytest " + std::string(scale(1 << 20), ':') + "\n"},
            {"NUL bytes and invalid UTF-8", repeated_lines(std::string("\xff::test_\0 PASSED \xe2\x82", 19), scale(kLines))},
        };
    };
    const PytestPlugin plugin;
    // The callback expands each result as well, so restoring a text full of references is
    // exercised on the same inputs as shortening it.
    testing_support::expect_each_handled_fast(plugin, texts, [&](const std::string&, const std::string& out, DictionaryManager& manager) {
        plugin.decompress(out, export_dictionary(manager));
    });
}

// Texts made of the claim's words that are no run, answered in linear time: one line of 10 MB
// holding every trigger word between distinct items is not claimed; 10^5 lines of a node id
// are (as --collect-only lists tests) but hold no result, so they come back unchanged.
TEST(PytestHostileInput, TriggerWordsAloneAreNoRun) {
    // No newline is ever written, so the result is one line whatever its size. The counter gives
    // each round new numbers, which keeps the items distinct, and the line may exceed the
    // requested size by part of one round.
    const auto words = [](std::size_t bytes) {
        std::string line;
        for (std::size_t i = 0; line.size() < bytes; ++i) {
            fmt::format_to(std::back_inserter(line),
                           "test session starts collected {0} items short test summary info t{0}.py::test_{0} PASSED "
                           "[gw{0}] {0}%] no tests ran {0} passed, {0} failed in {0}s ",
                           i);
        }
        return line;
    };
    const PytestPlugin plugin;
    // The size given is a quarter of the 10 MB named above. The expectation sits inside the
    // measured call, so the refusal is checked at each size that is timed.
    EXPECT_TRUE(testing_support::grows_linearly(2'500'000, words, [&](const std::string& line) {
        EXPECT_FALSE(plugin.can_handle(make_slice(line)).first);
    }));
    const auto ids = [](std::size_t lines) { return repeated_lines("a.py::test_x", lines); };
    // Node ids are one form only, but they make up the whole slice, and that is enough for the
    // claim. The next check needs this: the text reaches the compaction and is still returned as
    // it was.
    EXPECT_TRUE(plugin.can_handle(make_slice(ids(100000))).first);
    EXPECT_TRUE(testing_support::grows_linearly(25000, ids, [&](const std::string& text) {
        // An id without an outcome word adds to no count and names no failure. Dropping the
        // repeated ids would lose the list that such a run was started to print.
        EXPECT_EQ(compress_to_text(plugin, text), text);
    }));
}

}  // namespace
}  // namespace brevora
