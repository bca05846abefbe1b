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
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"
#include "plugins/pytest_plugin/pytest_report.hpp"

namespace brevora {
namespace {

using pytest_plugin::compact_pytest;
using pytest_plugin::compact_test_node_id;
using testing_support::ClaimCase;
using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::read_fixture;
using testing_support::repeated_lines;

const std::string kHead = "============ test session starts ============\n";
const std::string kPassed = "tests/unit/test_cart.py::test_total PASSED   [ 50%]\n";

// pytest claims a text by its own lines, at a line start behind white space; a word of it inside
// another tool's output, a path or an XML report does not.
TEST(PytestDetection, ClaimsItsOwnLinesOnly) {
    const std::vector<ClaimCase> cases = {
        // The session header, the collected line and the short summary header.
        {"============ test session starts ============\n", true},
        {"platform linux\n   collected 3 items\n", true},
        {"collected 1 item\r\n", true},
        {"collected 6 items / 2 deselected / 4 selected\n", true},
        {"==== short test summary info ====\n", true},
        // The closing count line, with its rows of "=", and a run of -q: marks and the bare count.
        {"====== 2 failed, 1 passed, 1 skipped, 1 xfailed, 1 error in 0.03s ======\n", true},
        {"===== 3 passed, 2 warnings in 61.45s (0:01:01) =====\n", true},
        {"===== no tests ran in 0.01s =====\n", true},
        {"..F                                      [100%]\n1 failed, 99 passed in 1.20s\n", true},
        // Result lines with a node id, which runs to the outcome word.
        {"tests/test_geo.py::test_parse_point[ 3.5 , 4 -expected1] FAILED   [ 66%]\n", true},
        {"tests/a.py::TestCart::check_total PASSED\n", true},
        {"FAILED tests/a.py::test_b - assert 0\n", true},
        {"ERROR tests/a.py::test_db - ConnectionError\n", true},
        {"PASSED tests/a.py::test_x\n", true},
        // xdist's worker lines, a node id alone (--collect-only -q), the marks of a run.
        {"[gw0] [ 50%] PASSED tests/a.py::test_x \n", true},
        {"[gw1] linux Python 3.11.2 cwd: /tmp/app\n", true},
        {"tests/unit/test_ops.py::TestCart::test_total\n", true},
        {".F.sxE                                   [100%]\n", true},
        {"tests/unit/test_ops.py .FFsxE            [100%]\n", true},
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
        {"===== TEST SESSION STARTS =====\n", false},
        {"Build failed in 3s\n2 failed in the last run\nTests: 2 failed, 5 passed, 7 total\n", false},
        {"== 2 failed in the last run ==\nif a == b: [ 50%] done\n", false},
        {"tests/a.py::check_x\nmoney::tests::test_parse_cents\n[ 50%] Building CXX object a.o\n", false},
        {"", false},
        // An XML document is never a run's output, whatever it holds.
        {read_fixture("artifact_summary/pytest_junit.xml"), false},
        {read_fixture("artifact_summary/pytest_junit_oneline.xml"), false},
        {"\n  <testsuites>\n</testsuites>\n$ pytest -q\n1 passed in 0.10s\n", false},
    };
    testing_support::expect_claims(PytestPlugin(), cases, 0.9f);
}

// A JUnit report of another runner beside a run is not pytest's output: a text that holds one is
// left to the plugin of such reports, so that pytest's report of a run does not drop it.
TEST(PytestDetection, LeavesOtherRunnersReportsAlone) {
    const std::string gtest = read_fixture("artifact_summary/gtest_report.xml");
    const std::string run = read_fixture("pytest/pytest_quiet.log");
    const std::vector<ClaimCase> cases = {
        {run, true},
        {run + gtest, false},
        {run + "<testsuites name=\"all\">\n<testsuite\n name=\"pytest\" tests=\"1\"/>\n</testsuites>\n", true},
        {"$ pytest -q\n.  [100%]\n1 passed in 0.10s\n<testsuite name='nightly'>", false},
        {"$ pytest -q\n.  [100%]\n1 passed in 0.10s\n<testsuite name=\"x\"", true},  // no tag, only its start
    };
    const PytestPlugin plugin;
    for (const ClaimCase& c : cases) EXPECT_EQ(plugin.can_handle(make_slice(c.text)).first, c.matches) << c.text;
}

// The claim reads lines where they stand in the slice: it allocates nothing, on a run and on
// texts that hold its literals without being one.
TEST(PytestDetection, CanHandleCopiesNothing) {
    const std::vector<std::string> texts = {
        read_fixture("pytest/pytest_verbose.log"), read_fixture("yaml/github_workflow.yml"),
        repeated_lines("Build failed in 3s while 2 failed in the last run", 30),
    };
    const PytestPlugin plugin;
    for (const std::string& text : texts) {
        const Slice slice = make_slice(text);
        EXPECT_EQ(testing_support::allocations_once_warm([&] { plugin.can_handle(slice); }), 0u) << text.substr(0, 60);
    }
}

TEST(PytestReport, CountsFailuresAndInfoLines) {
    std::string details;
    for (int i = 0; i < 20; ++i) details += fmt::format("E   assert {} == {}\n", i, i + 1);
    std::string twelve = "PYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0\n";
    for (int i = 0; i < 12; ++i) twelve += fmt::format("E assert {} == {}\n", i, i + 1);
    const std::vector<CompactCase> cases = {
        {"a verbose run: the failure twice, once from its result line",
         kHead + "collecting ... done\n   collected   3 items  \n" + kPassed +
             "tests/unit/test_cart.py::test_empty FAILED   [ 75%]\ntests/test_io.py::test_read SKIPPED (no disk)\n"
             "tests/test_io.py::test_new XFAIL\ntests/test_io.py::test_old XPASS\ntests/test_io.py::test_db ERROR\n"
             "FAILED tests/unit/test_cart.py::test_empty - assert 1 == 2\n=== 1 failed, 1 passed in 0.2s ===\n",
         kHead.substr(0, kHead.size() - 1) + "\ncollected 3 items\n"
             "PYTEST: passed=1 failed=1 skipped=1 errors=1 xfail=1 xpass=1\nFAILED $P1/test_cart.py::test_empty\n"
             "ERROR tests/test_io.py::test_db\nFAILED tests/unit/test_cart.py::test_empty - assert 1 == 2"},
        {"a quiet run counts from its closing line", "..FFF.\n====== 3 failed, 10 passed, 2 warnings in 1.23s ======\n",
         "..FFF.\nPYTEST: passed=10 failed=3 skipped=0 errors=0 xfail=0 xpass=0"},
        {"the closing line needs a duration", "..F\n3 failed, 10 passed\nshort test summary info\n",
         "..F\n3 failed, 10 passed\nshort test summary info\n"},
        {"all kinds and a count beyond 64 bits",
         "x\n1 error, 2 errors, 3 xfailed, 4 xpassed, 5 Skipped, 99999999999999999999 passed in 1s\n",
         "x\nPYTEST: passed=0 failed=0 skipped=5 errors=3 xfail=3 xpass=4"},
        {"reruns alone, counted once", "x\ntests/a.py::test_flaky RERUN\ntests/a.py::test_flaky RERUN\n2 rerun in 0.1s\n",
         "x\nPYTEST: passed=0 failed=0 skipped=0 errors=0 xfail=0 xpass=0 reruns=2\nRERUN tests/a.py::test_flaky\n"
         "RERUN tests/a.py::test_flaky"},
        {"reruns from the closing line", "x\n1 passed, 2 reruns in 0.1s\n",
         "x\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0 reruns=2"},
        {"at most twelve failure lines", "x\n" + kPassed + details + "FAILED tests/a.py::test_late - boom\n",
         "x\n" + twelve.substr(0, twelve.size() - 1)},
        {"a node id runs to the outcome word, blanks in its parameters and all; every result counts",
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
         "x\n[gw0] [ 50%] PASSED tests/unit/test_cart.py::test_total\n[gw1] [100%] FAILED tests/a.py::test_b\n"
         "created: 4/4 workers\nscheduling tests via  LoadScheduling\n",
         "x\nPYTEST: passed=1 failed=1 skipped=0 errors=0 xfail=0 xpass=0\nXDIST: created: 4/4 workers\n"
         "XDIST: scheduling tests via LoadScheduling\nFAILED tests/a.py::test_b"},
        {"xdist expected failures and passes",
         "$ pytest -n 2 -v\n[gw0] [ 33%] PASSED tests/t.py::test_a \n[gw1] [ 66%] XFAIL tests/t.py::test_b \n"
         "[gw0] [100%] XPASS tests/t.py::test_c \n===== 1 passed, 1 xfailed, 1 xpassed in 0.50s =====\n",
         "$ pytest -n 2 -v\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=1 xpass=1"},
        {"coverage rows and failures",
         "x\n" + kPassed + "TOTAL      120     12    90%\nTOTAL      120     12\nFAIL Required test coverage of 95% not reached.\n",
         "x\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0\nCOVERAGE: TOTAL 120 12 90%\n"
         "FAIL Required test coverage of 95% not reached."},
        {"the JUnit XML line inside its separator, and a command line asking for it",
         "$ pytest --junitxml=out.xml\n" + kPassed + "------ generated xml file: /ci/report.xml ------\n",
         "$ pytest --junitxml=out.xml\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0\n"
         "JUNITXML: $ pytest --junitxml=out.xml\nJUNITXML: ------ generated xml file: /ci/report.xml ------"},
        {"detail lines", "x\n> assert a == b\nModuleNotFoundError: No module named 'ledger'\nfixture 'db' not found\n",
         "x\n> assert a == b\nModuleNotFoundError: No module named 'ledger'"},
        {"only the first line: the text itself", "pytest\nnothing else\r\n", "pytest\nnothing else\r\n"},
        {"the lines after the run's closing line are another program's",
         "$ pytest -q\n..F\nFAILED tests/a.py::test_b - KeyError: 'x'\n1 failed, 2 passed in 0.10s\n$ python3 crash.py\n"
         "Traceback (most recent call last):\n  File \"crash.py\", line 5, in <module>\nKeyError: 'stock_file'\n",
         "$ pytest -q\nPYTEST: passed=2 failed=1 skipped=0 errors=0 xfail=0 xpass=0\nFAILED tests/a.py::test_b - KeyError: 'x'\n"
         "$ python3 crash.py\nTraceback (most recent call last):\n  File \"crash.py\", line 5, in <module>\n"
         "KeyError: 'stock_file'"},
    };
    DictionaryManager manager;
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact_pytest(c.text, &manager), c.expected);
    }
    EXPECT_EQ(manager.path_entries().find("$P1"), "tests/unit");
}

TEST(PytestReport, ATextThatOnlyNamesPytestIsNoRun) {
    const std::string workflow = read_fixture("yaml/github_workflow.yml");
    const std::string script = "#!/bin/sh\nset -e\npip install -e .\npytest -n 2 --cov=src --junitxml=reports/junit.xml tests/\n"
                               "echo \"scheduling tests via LoadScheduling\"\n";
    const std::vector<CompactCase> cases = {
        {"a workflow whose step runs pytest with a JUnit XML report", workflow, workflow},
        {"a shell script naming the xdist, coverage and JUnit XML options", script, script},
        {"a run with those options is still summarised",
         "$ pytest --junitxml=out.xml\ncollected 1 item\n" + kPassed + "=== 1 passed in 0.1s ===\n",
         "$ pytest --junitxml=out.xml\ncollected 1 item\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0\n"
         "JUNITXML: $ pytest --junitxml=out.xml"},
        {"a collected line alone is a run", "$ pytest -q --junitxml=a.xml\ncollected 0 items\n",
         "$ pytest -q --junitxml=a.xml\ncollected 0 items\nJUNITXML: $ pytest -q --junitxml=a.xml"},
        {"a short summary line alone is a run", "$ pytest --junitxml=a.xml\nFAILED tests/a.py::test_b - assert 0\n",
         "$ pytest --junitxml=a.xml\nJUNITXML: $ pytest --junitxml=a.xml\nFAILED tests/a.py::test_b - assert 0"},
    };
    const PytestPlugin plugin;
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact_pytest(c.text, nullptr), c.expected);
        if (c.expected == c.text) EXPECT_EQ(compress_to_text(plugin, c.text), c.text);
    }
}

TEST(PytestReport, TestFilesBecomeReferences) {
    DictionaryManager manager;
    const std::vector<CompactCase> cases = {
        {"a directory of ten bytes", "tests/unit/test_a.py::test_x[1-2]", "$P1/test_a.py::test_x[1-2]"},
        {"a short directory stays", "tests/test_a.py::test_x", "tests/test_a.py::test_x"},
        {"a long file without a directory", "test_everything.py::Suite::test_x", "$P2::Suite::test_x"},
        {"no ::", "tests/unit/test_a.py", "tests/unit/test_a.py"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact_test_node_id(c.text, &manager), c.expected);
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
              "===== test session starts =====\ncollected 0 items\nINTERNALERROR> fatal: conftest failed to import\n");
    EXPECT_EQ(compress_to_text(plugin, "pytest -q\n1 passed in 0.1s\n"), "pytest -q\n1 passed in 0.1s\n");
    Dictionary dictionary;
    dictionary.paths["$P1"] = "tests/unit";
    EXPECT_EQ(plugin.decompress("FAILED $P1/test_a.py::test_x\r\nkept $P9", dictionary),
              "FAILED tests/unit/test_a.py::test_x\r\nkept $P9");
}

TEST(PytestPlugin, FillsItsRegistrySlot) { testing_support::expect_registry_slot("pytest", 97, typeid(PytestPlugin)); }

TEST(PytestPlugin, TheDispatcherGivesEachFixtureToIt) {
    testing_support::expect_fixtures_dispatched_to("pytest", "pytest");
}

TEST(PytestPlugin, TestFilesComeBackThroughThePipelines) {
    const std::string log = read_fixture("pytest/pytest_xdist.log");
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    const CompressionOutput output = pipeline.compress(log);
    EXPECT_EQ(output.dictionary.paths.size(), 1u);
    const RehydrationPipeline restoring(output.dictionary, default_plugins(), false, 1 << 24);
    const std::string restored = restoring.run(output);
    EXPECT_NE(restored.find("FAILED tests/unit/test_ops.py::test_parse\n"), std::string::npos) << restored;
    EXPECT_EQ(restored.find("$P"), std::string::npos) << restored;
}

TEST(PytestHostileInput, LargeInputsStayLinear) {
    constexpr std::size_t kLines = 100000;
    const auto ids = [](std::size_t lines) {
        std::string text;
        for (std::size_t i = 0; i < lines; ++i) text += fmt::format("tests/pkg{}/test_mod.py::test_{} FAILED\n", i, i);
        return text;
    };
    const auto texts = [&](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        return {
            {"detail lines", repeated_lines("E   assert 1 == 2", scale(kLines))},
            {"distinct failing tests", ids(scale(kLines))},
            {"count lines beyond 64 bits", repeated_lines("99999999999999999999 passed 1 failed in 1s", scale(kLines))},
            {"lines that look like counts without a duration", repeated_lines("1 passed 2 failed", scale(kLines))},
            {"a 1 MB line", "pytest " + std::string(scale(1 << 20), ':') + "\n"},
            {"NUL bytes and invalid UTF-8", repeated_lines(std::string("\xff::test_\0 PASSED \xe2\x82", 22), scale(kLines))},
        };
    };
    const PytestPlugin plugin;
    testing_support::expect_each_handled_fast(plugin, texts, [&](const std::string&, const std::string& out, DictionaryManager& manager) {
        plugin.decompress(out, export_dictionary(manager));
    });
}

// Texts made of the claim's words that are no run, answered in linear time: one line of 10 MB
// holding every trigger word between distinct items is not claimed; 10^5 lines of a node id
// are (as --collect-only lists tests) but hold no result, so they come back unchanged.
TEST(PytestHostileInput, TriggerWordsAloneAreNoRun) {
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
    EXPECT_TRUE(testing_support::grows_linearly(2'500'000, words, [&](const std::string& line) {
        EXPECT_FALSE(plugin.can_handle(make_slice(line)).first);
    }));
    const auto ids = [](std::size_t lines) { return repeated_lines("a.py::test_x", lines); };
    EXPECT_TRUE(plugin.can_handle(make_slice(ids(100000))).first);
    EXPECT_TRUE(testing_support::grows_linearly(25000, ids, [&](const std::string& text) {
        EXPECT_EQ(compress_to_text(plugin, text), text);
    }));
}

}  // namespace
}  // namespace brevora
