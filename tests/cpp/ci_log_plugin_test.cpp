#include "plugins/ci_log_plugin/ci_log_plugin.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "allocation_counter.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "fixtures.hpp"
#include "core/plugin_dispatcher/whole_input.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/ci_log_plugin/ci_envelope.hpp"
#include "plugins/ci_log_plugin/ci_error_lines.hpp"
#include "plugins/ci_log_plugin/ci_log_compaction.hpp"
#include "plugins/ci_log_plugin/ci_log_lines.hpp"
#include "plugins/ci_log_plugin/ci_markers.hpp"
#include "plugins/ci_log_plugin/ci_runner_lines.hpp"
#include "plugins/ci_log_plugin/ci_step_recognition.hpp"

namespace brevora {
namespace {

using testing_support::allocation_count;
using testing_support::ClaimCase;
using testing_support::compress_to_text;
using testing_support::grows_linearly;
using testing_support::make_slice;
using testing_support::random_pieces;
using testing_support::read_fixture;
using testing_support::repeated;
using testing_support::repeated_lines;
using testing_support::TestContext;

const std::optional<std::string> kNone;

// The line of `text` that begins with `prefix`, or "<none>".
std::string line_starting(std::string_view text, std::string_view prefix) {
    for (const std::string_view line : lines(text)) {
        if (line.starts_with(prefix)) return std::string(line);
    }
    return "<none>";
}

std::string summary_of(std::string_view log) { return line_starting(compact_ci_log(log), "CI|SUMMARY|"); }

TEST(CiStepRecognition, StepNamesByRule) {
    const std::string seventy(70, 'x');
    const std::string run119 = "Run " + std::string(115, 'a');
    const std::string run120 = "Run " + std::string(116, 'a');
    const struct {
        std::string line;
        std::optional<std::string> name;
    } cases[] = {
        {"::group::Run tests", "Run tests"},
        {"  ##[group]Run tests  ", "Run tests"},
        {"::group::", "step"},
        {"::group:", kNone},
        {"##[section]Starting: Build", "Build"},
        {"##[section]Finishing: Build", "Finishing: Build"},
        {"--- Running the tests", "Running the tests"},
        // go test's verdicts on single tests open no group.
        {"--- FAIL: TestAdd (0.00s)", kNone},
        {"    --- PASS: TestAdd/small (0.00s)", kNone},
        {"--- SKIP: TestSlow (0.00s)", kNone},
        {"+++ b/src/main.rs", "b/src/main.rs"},
        {"[Pipeline] { (Unit tests))", "Unit tests"},
        {"[Pipeline] }", kNone},
        {"section_start:1714557600:build_script[collapsed=true]\r\x1b[0KBuild the app", "\x1b[0KBuild the app"},
        {"section_start:1714557600:build_script[collapsed=true]", "build_script"},
        // A marker alone on its line reads as one with an empty header: the section's name.
        {"section_start:1714557600:prepare_executor", "prepare_executor"},
        // Without options the header is what the line shows: the text after its carriage return.
        {"section_start:1714557602:step_script\r\x1b[0KExecuting \"step_script\" stage",
         "\x1b[0KExecuting \"step_script\" stage"},
        {"section_start:1714557602:step_script\rExecuting \"step_script\" stage", "Executing \"step_script\" stage"},
        {"section_start:" + seventy, kNone},
        {"section_start:]", kNone},
        {"##teamcity[blockOpened name='Compile sources' flowId='1']", "Compile sources"},
        {"##teamcity[blockOpened flowId='1']", kNone},
        {"##teamcity[compilationStarted compiler='javac']", "compile javac"},
        {"##teamcity[compilationStarted]", "compile"},
        {"travis_fold:start:install.1", "install.1"},
        {"=== ### Step:   \"Deploy app\"", "Deploy app"},
        {"### Step: \"::\"", "step"},
        {"### Step:", "step"},
        {"[ci] step: lint", "lint"},
        {"[ZOZO-CI] STEP package", "package"},
        {">>> [build] compiling", "build"},
        {">>> [build compiling", kNone},
        {"Run Run cargo test", "cargo test"},
        {run119, std::string(61, 'a') + "..."},
        {run120, kNone},
        {"running 3 tests", kNone},
        {"", kNone},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_step_name(c.line), c.name) << c.line;
}

TEST(CiStepRecognition, GroupEnds) {
    for (std::string_view line : {"::endgroup::", "  [Pipeline] }", "section_end:1714557601:build_script",
                                  "##teamcity[blockClosed name='x']", "##teamcity[compilationFinished compiler='x']",
                                  "travis_fold:end:install.1", "##[endgroup] anything", "##[section]Finishing: Build"}) {
        EXPECT_TRUE(is_ci_group_end_line(line)) << line;
    }
    for (std::string_view line : {"::endgroup:: more", "[Pipeline] } x", "::group::x", "", "endgroup"}) {
        EXPECT_FALSE(is_ci_group_end_line(line)) << line;
    }
}

TEST(CiStepRecognition, NamesAreCleanedAndCutToSixtyFourCharacters) {
    const std::string sixty_four(64, 'n');
    const std::string accented = std::string(60, 'a') + "\u00e9\u00e9\u00e9\u00e9\u00e9";  // 65 characters
    EXPECT_EQ(clean_step_name("  \"[build]\"  "), "build");
    EXPECT_EQ(clean_step_name("a \t  b"), "a b");
    EXPECT_EQ(clean_step_name(":'()[]\""), "step");
    EXPECT_EQ(truncate_ci_text(sixty_four), sixty_four);
    EXPECT_EQ(truncate_ci_text(std::string(70, 'n')), std::string(61, 'n') + "...");
    EXPECT_EQ(truncate_ci_text(accented), std::string(60, 'a') + "\u00e9...");
}

TEST(CiStepRecognition, ServiceValues) {
    EXPECT_EQ(extract_service_value("##teamcity[message text='disk full' status='ERROR']", "text"), "disk full");
    EXPECT_EQ(extract_service_value("x name='' y", "name"), "");
    EXPECT_EQ(extract_service_value("x name='open", "name"), kNone);
    EXPECT_EQ(extract_service_value("x name=\"q\"", "name"), kNone);
}

TEST(CiLogCompaction, CountBeforeKeyword) {
    const struct {
        std::string_view text;
        std::string_view keyword;
        std::optional<std::uint64_t> count;
    } cases[] = {
        {"ok. 12 passed; 0 failed", "passed", 12},
        {"ok. 12 passed; 0 failed", "failed", 0},
        {"failed. 10 passed; 2 failed", "failed", std::nullopt},  // the first "failed" has no digits before it
        {"no keyword here 5", "passed", std::nullopt},
        {"a1b22c passed", "passed", 22},
        {"99999999999999999999 7 x 18446744073709551616 passed", "passed", 7},  // runs beyond 64 bits are skipped
        {"18446744073709551615 passed", "passed", 18446744073709551615u},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_count_before_keyword(c.text, c.keyword), c.count) << c.text;
}

TEST(CiLogCompaction, TestResults) {
    using Result = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
    const struct {
        std::string_view line;
        Result result;
    } cases[] = {
        {"test result: ok. 12 passed; 0 failed; 0 ignored", std::pair{12u, 0u}},
        {"test result: FAILED. 10 passed; 2 failed; 0 ignored; 0 measured", std::pair{10u, 2u}},
        {"Test Result: FAILED. 10 passed", std::pair{10u, 0u}},
        {"test result: ok. 3 passed", std::pair{3u, 0u}},
        {"test result: ok.", std::nullopt},
        {"12 passed; 1 failed", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_test_results(c.line), c.result) << c.line;
}

TEST(CiLogCompaction, Providers) {
    const struct {
        std::string_view text;
        std::string_view provider;
    } cases[] = {
        {"section_start:1:x\n::error::boom", "github_actions"},  // the table order decides, not the text's
        {"Running with gitlab-runner 16.11.0", "gitlab_ci"},
        {"[Pipeline] stage", "jenkins"},
        {"##[section]Starting: Build", "azure_pipelines"},
        {"CircleCI received exit code 1", "circleci"},
        {"~~~ Running buildkite-agent", "buildkite"},
        {"Note: the CircleCI cache was restored", "circleci"},  // a name names the provider, claiming nothing
        {"[build/test] Run", "act"},
        {"##teamcity[progressMessage 'x']", "teamcity"},
        {"travis_fold:start:install", "travis_ci"},
        {"### Step: build", "custom_ci"},
        {"gcc -c main.c", "ci"},
        // A workflow command that a step's script echoes names its runner...
        {"##[group]Run cargo test || echo \"::error file=src/lib.rs::failed\"\n##[error]boom", "github_actions"},
        // ... a word inside another tool's text does not.
        {"INFO ledger::api::error: retrying\nsection_start:1714557600:build", "gitlab_ci"},
        {"ActionView::Template::Error (undefined method)\n[Pipeline] sh", "jenkins"},
        {"web-1 | std::group::Group\n##[error]boom", "azure_pipelines"},
        {"cat .circleci/config.yml\n##teamcity[buildStatus status='FAILURE']", "teamcity"},
        {"a1b2c3d [ci] bump\n>>> [1, 2]\ntravis_fold:start:x", "travis_ci"},
        {"[ci] deploy", "custom_ci"},
        {"ledger::api::error\n.circleci/config.yml", "ci"},
    };
    for (const auto& c : cases) EXPECT_EQ(detect_provider(c.text), c.provider) << c.text;
}

TEST(CiLogCompaction, GithubRunWithAnnotations) {
    const std::string log =
        "Run actions/checkout@v4\n"
        "::group::Run tests\n"
        "running 3 tests\n"
        "warning: unused variable\n"
        "::error file=src/lib.rs,line=3::assertion failed\n"
        "Error: Process completed with exit code 1.\n"
        "::endgroup::\n";
    EXPECT_EQ(compact_ci_log(log),
              "Run actions/checkout@v4\n"
              "CI|SUMMARY|provider=github_actions status=failed steps=2 errors=2 warn=1 art=0 cache=0 retry=0\n"
              "CI|STEP|n=Run tests st=failed l=4 e=2 w=1\n"
              "!CI|ERROR|s=Run tests msg=error file=src/lib.rs,line=3::assertion failed");
}

TEST(CiLogCompaction, BlankTextsComeBackUnchanged) {
    for (std::string_view text : {"", "\n\n", "  \t\n \r\n"}) EXPECT_EQ(compact_ci_log(text), text);
}

TEST(CiLogCompaction, LinesOutsideStepsBelongToTheJob) {
    EXPECT_EQ(compact_ci_log("compiling a\ncompiling b\n\ndone\n"),
              "compiling a\n"
              "CI|SUMMARY|provider=ci status=success steps=1 errors=0 warn=0 art=0 cache=0 retry=0\n"
              "CI|STEP|n=job st=ok l=3 e=0 w=0");
}

TEST(CiLogCompaction, FailedTestResultsMakeTheErrorRecord) {
    const std::string failed = compact_ci_log("### Step: Test\ntest result: ok. 10 passed; 2 failed\n");
    EXPECT_EQ(line_starting(failed, "CI|STEP|"), "CI|STEP|n=Test st=failed l=1 e=0 w=0 t=10 f=2");
    EXPECT_EQ(line_starting(failed, "!CI|ERROR|"), "!CI|ERROR|s=Test msg=test failed: passed=10 failed=2");
    EXPECT_EQ(line_starting(failed, "CI|SUMMARY|"),
              "CI|SUMMARY|provider=custom_ci status=failed steps=1 errors=1 warn=0 art=0 cache=0 retry=0");
    // The runner's status word before the counts does not hide the failures.
    const std::string cargo = compact_ci_log("### Step: Test\ntest result: FAILED. 10 passed; 2 failed; 0 ignored\n");
    EXPECT_EQ(line_starting(cargo, "CI|STEP|"), "CI|STEP|n=Test st=failed l=1 e=0 w=0 t=10 f=2");
    EXPECT_EQ(line_starting(cargo, "!CI|ERROR|"), "!CI|ERROR|s=Test msg=test failed: passed=10 failed=2");
    const std::string passed = compact_ci_log("### Step: Test\ntest result: ok. 10 passed; 0 failed\n");
    EXPECT_EQ(line_starting(passed, "CI|STEP|"), "CI|STEP|n=Test st=ok l=1 e=0 w=0 t=10 f=0");
    EXPECT_EQ(line_starting(passed, "!CI|ERROR|"), "<none>");
}

// A count of failures is an error line when it counts more than none; a count of none is no
// failure, and neither word sets the status.
TEST(CiLogCompaction, CountsOfFailuresAboveZeroAreErrorLines) {
    const struct {
        std::string_view line;
        std::string_view summary;
    } cases[] = {
        {"5 passed, 0 failed", "status=success steps=1 errors=0"},
        {"Failures: 0, Errors: 0 (build failure report)", "status=success steps=1 errors=0"},
        {"10 failed, 3 passed", "status=failed steps=1 errors=1"},
        {"20 failures", "status=failed steps=1 errors=1"},
        {"Tests: 100 errors, build failure", "status=failed steps=1 errors=1"},
        {"failures: 01", "status=failed steps=1 errors=1"},
        {"failed: 0", "status=success steps=1 errors=0"},
        {"failed: 00", "status=success steps=1 errors=0"},
        {"10 failed, 0 failed", "status=failed steps=1 errors=1"},
        {"Tests run: 4, Failures: 1, Errors: 0", "status=failed steps=1 errors=1"},
        {"3 passed, 1 xfailed in 0.12s", "status=success steps=1 errors=0"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(contains(summary_of(c.line), c.summary)) << c.line << " -> " << summary_of(c.line);
    }
}

TEST(CiLogCompaction, PanicsFatalLinesAndFailedTestsAreErrors) {
    const struct {
        std::string_view line;
        std::string_view record;
    } cases[] = {
        {"thread 'main' panicked at src/main.rs:14:55:",
         "!CI|ERROR|s=job msg=thread 'main' panicked at src/main.rs:14:55:"},
        {"FATAL: database unreachable", "!CI|ERROR|s=job msg=FATAL: database unreachable"},
        {"fatal: not a git repository", "!CI|ERROR|s=job msg=fatal: not a git repository"},
        {"PANIC:  out of memory", "!CI|ERROR|s=job msg=PANIC: out of memory"},
        // go test's verdict on a failed test.
        {"    --- FAIL: TestAddNegative (0.00s)", "!CI|ERROR|s=job msg=--- FAIL: TestAddNegative (0.00s)"},
    };
    for (const auto& c : cases) {
        const std::string out = compact_ci_log(c.line);
        EXPECT_EQ(line_starting(out, "!CI|ERROR|"), c.record) << c.line;
        EXPECT_TRUE(contains(summary_of(c.line), "status=failed steps=1 errors=1 ")) << summary_of(c.line);
    }
}

// What a shell reports of a process that a signal ended is an error line; the words in prose
// are not, nor is a process that exited with code 0.
TEST(CiLogCompaction, SignalReportsAreErrorLines) {
    const struct {
        std::string_view line;
        bool error;
    } cases[] = {
        {"Segmentation fault (core dumped)", true},
        {"Segmentation fault", true},
        {"Aborted (core dumped)", true},
        {"Aborted", true},
        {"Killed", true},
        {"Killed: 9", true},
        {"/home/runner/work/_temp/1a2b.sh: line 3:  4242 Killed                  ./app --serve", true},
        {"bash: line 1: 77 Aborted                 (core dumped) ./fuzz", true},
        {"zsh: killed     ./app", true},
        {"zsh: abort      ./fuzz", true},
        {"zsh: illegal hardware instruction  ./app", true},
        {"make: *** [Makefile:3: test] Killed", true},
        {"Bus error (core dumped)", true},
        {"Illegal instruction (core dumped)", true},
        {"web-1 exited with code 1", true},
        {"Killed the stale workers before the deploy", false},
        {"3 workers were killed by the scheduler", false},
        {"Aborted!", false},
        {"abort the deploy when the gate fails", false},
        {"web-1 exited with code 0", false},
    };
    for (const auto& c : cases) {
        const std::string log = "::group::Run ./app\n" + std::string(c.line) + "\n::endgroup::\n";
        const std::string out = compact_ci_log(log);
        EXPECT_EQ(line_starting(out, "CI|STEP|").starts_with("CI|STEP|n=Run ./app st=failed l=1 e=1 "), c.error)
            << c.line << " -> " << out;
        EXPECT_EQ(contains(out, " status=failed "), c.error) << c.line << " -> " << out;
        EXPECT_EQ(contains(out, "\n!CI|ERROR|s=Run ./app msg="), c.error) << out;
    }
}

// The runner's own verdict on a run stands unless the run also shows a strong sign of failure (a
// failure status line, an error annotation, a failed test, a process that a signal ended); an
// ordinary error line ("exception" in a test's name, "error:" in a tool's output) does not
// outweigh it. Without a verdict, a run that holds an error line or a failed test is no success,
// whatever status line follows; other status lines override each other. ci_run_status reads a
// whole text as compact_ci_log does: behind time stamps and escapes, without step headers and
// group ends.
TEST(CiLogCompaction, TheRunnersVerdictStandsUnlessAStrongSignOfFailure) {
    const std::string maven = "[Pipeline] sh\n+ mvn test\nRunning com.acme.api.ExceptionMapperTest\n"
                              "Tests run: 4, Failures: 0, Errors: 0, Skipped: 0, Time elapsed: 0.1 s\n";
    const struct {
        std::string log;
        std::string_view status;
    } cases[] = {
        // Verdicts of success that stand.
        {maven + "[Pipeline] End of Pipeline\nFinished: SUCCESS\n", "success"},
        {"step failed\nJob succeeded\n", "success"},
        {"$ make\nWARN retrying after an exception in the cache client\n\x1b[32;1mJob succeeded\x1b[0;m\n", "success"},
        {"Job succeeded\nBuild was cancelled\n", "success"},
        {"error: x\nKilled the stale workers before the deploy\nFinished: SUCCESS\n", "success"},
        {"npm ERR! exception in a postinstall script\nCircleCI received exit code 0\n", "success"},
        {"The command \"npm test\" exited with 0.\nerror: a fixture\nDone. Your build exited with 0.\n", "success"},
        {"panic: test\n##teamcity[buildStatus status='SUCCESS' text='Tests passed: 4']\n", "success"},
        {"2024-05-01T10:00:00.1234567Z error: one\r\n2024-05-01T10:00:01.1234567Z Finished: SUCCESS\r\n", "success"},
        {"fatal: no tags\nFinished: UNSTABLE\n", "unstable"},
        {"ERROR: deploy skipped\nFinished: ABORTED\n", "canceled"},
        {"##[error]The operation was canceled.\n", "canceled"},
        // Strong signs of failure outweigh them.
        {maven + "Finished: FAILURE\n", "failed"},
        {"### Step: Test\ntest result: FAILED. 10 passed; 2 failed\nFinished: SUCCESS\n", "failed"},
        {"Segmentation fault (core dumped)\nJob succeeded\n", "failed"},
        {"/tmp/run.sh: line 3:  4242 Killed    ./app\nFinished: UNSTABLE\n", "failed"},
        {"##[error]Process completed with exit code 1.\nFinished: SUCCESS\n", "failed"},
        {"::error file=a.py,line=2::bad rounding\nJob succeeded\n", "failed"},
        {"Exited with code exit status 2\nCircleCI received exit code 0\n", "failed"},
        {"The command \"make test\" exited with 2.\nDone. Your build exited with 0.\n", "failed"},
        {"Bus error\nFinished: ABORTED\n", "failed"},
        {"##teamcity[buildStatus status='FAILURE' text='Tests failed: 1']\n", "failed"},
        {"Job succeeded\nERROR: Job failed: exit code 1\n", "failed"},
        {"Finished: SUCCESS\nFinished: FAILURE\n", "failed"},
        // Without a verdict.
        {"error: linking failed\nSuccessfully installed demo-1.0\n", "failed"},
        {"The command \"npm test\" exited with 0.\nerror: a fixture\n", "failed"},
        {"error: x\nBuild was cancelled\n", "canceled"},
        {"Finished: UNSTABLE\n", "unstable"},
        {"Build was cancelled\nJob succeeded\n", "success"},
        {"::group::Run failed-tests suite\nall 4 passed\n::endgroup::\n", "success"},
        {"2024-05-01T10:00:00.1234567Z ##[group]Run failed-tests\ncompiled\r\n", "success"},
        {"\x1b[31mfai\x1b[0mled to link\n", "failed"},
        {"0 errors, 0 failures\n", "success"},
        {"", "success"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ci_run_status(c.log), c.status) << c.log;
        if (!trim(c.log).empty()) {
            EXPECT_TRUE(contains(summary_of(strip_ansi(unwrap_ci_envelope(c.log).value_or(std::string(c.log)))),
                                 " status=" + std::string(c.status) + " "))
                << c.log;
        }
    }
}

// A warning counts as a warning, whatever it quotes: it is no error line.
TEST(CiLogCompaction, OneLineMayCountInSeveralClasses) {
    EXPECT_EQ(summary_of("Restoring cache and uploading artifacts, retrying\nWARNING: step Failed\n"),
              "CI|SUMMARY|provider=ci status=success steps=1 errors=0 warn=1 art=1 cache=1 retry=1");
    EXPECT_EQ(summary_of("Restoring cache and uploading artifacts, retrying\nerror: step failed\n"),
              "CI|SUMMARY|provider=ci status=failed steps=1 errors=1 warn=0 art=1 cache=1 retry=1");
}

TEST(CiLogCompaction, OnlyTheFirstErrorIsRecorded) {
    const std::string out = compact_ci_log("error: first\nerror: second\nerror: third\n");
    EXPECT_EQ(line_starting(out, "!CI|ERROR|"), "!CI|ERROR|s=job msg=error: first");
    EXPECT_TRUE(contains(out, "errors=3"));
}

TEST(CiLogCompaction, ErrorMessagesAreCleaned) {
    const struct {
        std::string_view line;
        std::string_view record;
    } cases[] = {
        {"##[error]Bash exited with code '1'.", "!CI|ERROR|s=job msg=Bash exited with code '1'."},
        {"##teamcity[message text='disk   full' status='ERROR']", "!CI|ERROR|s=job msg=disk full"},
        {"::error file=a.py,line=2::boom", "!CI|ERROR|s=job msg=error file=a.py,line=2::boom"},
        {"::error::Process completed with exit code 2.", "!CI|ERROR|s=job msg=Process completed with exit code 2."},
        {"ERROR: Job failed: exit code 1", "!CI|ERROR|s=job msg=Job failed: exit code 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(line_starting(compact_ci_log(c.line), "!CI|ERROR|"), c.record) << c.line;
}

TEST(CiLogCompaction, StatusLinesOverrideEachOther) {
    EXPECT_TRUE(contains(summary_of("Build was cancelled\nJob succeeded\n"), "status=success"));
    EXPECT_TRUE(contains(summary_of("all good\n"), "status=success"));
    EXPECT_TRUE(contains(summary_of("Build was cancelled\n"), "status=canceled"));
    EXPECT_TRUE(contains(summary_of("Finished: UNSTABLE\n"), "status=unstable"));
}

TEST(CiLogCompaction, AtMostSixStepsNotableOnesFirst) {
    std::string plain;
    std::string two_notable;
    for (int i = 1; i <= 8; ++i) {
        plain += "### Step: s" + std::to_string(i) + "\nworking\n";
        two_notable += "### Step: s" + std::to_string(i) + (i == 3 || i == 7 ? "\nwarning: w\n" : "\nworking\n");
    }
    std::vector<std::string> steps;
    for (const std::string_view line : lines(compact_ci_log(plain))) {
        if (line.starts_with("CI|STEP|")) steps.emplace_back(line);
    }
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps.front(), "CI|STEP|n=s1 st=ok l=1 e=0 w=0");
    EXPECT_EQ(steps.back(), "CI|STEP|n=s6 st=ok l=1 e=0 w=0");
    EXPECT_TRUE(contains(compact_ci_log(plain), "steps=8"));
    const std::string notable = compact_ci_log(two_notable);
    EXPECT_TRUE(contains(notable, "CI|STEP|n=s3 st=ok l=1 e=0 w=1\nCI|STEP|n=s7 st=ok l=1 e=0 w=1"));
    EXPECT_FALSE(contains(notable, "n=s1 "));
}

TEST(CiLogCompaction, RepeatedHeadersReopenTheirStep) {
    EXPECT_EQ(compact_ci_log("### Step: a\nx\n### Step: b\ny\n### Step: a\nz\n"),
              "### Step: a\n"
              "CI|SUMMARY|provider=custom_ci status=success steps=2 errors=0 warn=0 art=0 cache=0 retry=0\n"
              "CI|STEP|n=a st=ok l=2 e=0 w=0\n"
              "CI|STEP|n=b st=ok l=1 e=0 w=0");
}

// The stamps come off the runner's own lines in a CI run (several runner lines of different
// kinds): the lines whose stamp has a form that the stamps of its runner lines show.
TEST(CiEnvelope, StampsComeOffTheLinesOfACiRun) {
    // A run stamped "2024-05-01T10:00:0NZ " around a line `inside`.
    const auto run = [](std::string_view inside) {
        return "2024-05-01T10:00:01Z ::group::a\n" + std::string(inside) + "2024-05-01T10:00:02Z ::endgroup::\n" +
               "2024-05-01T10:00:03Z Process completed with exit code 0.\n";
    };
    const auto unstamped = [](std::string_view inside) {
        return "::group::a\n" + std::string(inside) + "::endgroup::\nProcess completed with exit code 0.\n";
    };
    const struct {
        std::string text;
        std::optional<std::string> unwrapped;
    } cases[] = {
        {"2024-05-01T10:00:00.1234567Z ##[group]Run tests\n2024-05-01T10:00:00.2234567Z make\n"
         "2024-05-01T10:00:00.3234567Z ##[endgroup]\n2024-05-01T10:00:00.4234567Z ##[error]Process completed "
         "with exit code 2.",
         "##[group]Run tests\nmake\n##[endgroup]\n##[error]Process completed with exit code 2."},
        {"2024-05-01T10:00:00.1234567Z ##[group]Run tests\r\n2024-05-01T10:00:00.1234567Z make\r\n"
         "2024-05-01T10:00:00.1234567Z ##[endgroup]\r\n2024-05-01T10:00:00.1234567Z ##[group]Run lint\r\n",
         "##[group]Run tests\r\nmake\r\n##[endgroup]\r\n##[group]Run lint\r\n"},
        {"2024-05-01T10:00:00.5Z [Pipeline] sh\r\n2024-05-01T10:00:00.5Z [Pipeline] echo\r\nhi\r\n"
         "2024-05-01T10:00:01.5Z Finished: SUCCESS\r\n",
         "[Pipeline] sh\r\n[Pipeline] echo\r\nhi\r\nFinished: SUCCESS\r\n"},
        // Other stamp forms too; lines without a stamp stay as they are.
        {run("2024-05-01T10:00:05Z b\nc\n"), unstamped("b\nc\n")},
        // Bytes, not characters, and invalid ones.
        {"2024-\xC3\xA9T\xFFZ ::group::a\n2024-\xC3\xA9T\xFFZ rest\xE2\x82\n2024-\xC3\xA9T\xFFZ ::endgroup::\n"
         "2024-\xC3\xA9T\xFFZ Job succeeded",
         "::group::a\nrest\xE2\x82\n::endgroup::\nJob succeeded"},
        // No stamps: a blank instead of the "T", no blank after the "Z", a "T" far from the "Z".
        {run("2024-05-01 10:00:00Z b\n"), unstamped("2024-05-01 10:00:00Z b\n")},
        {run("2024-05-01T10:00:00Z\n"), unstamped("2024-05-01T10:00:00Z\n")},
        {run("2024-05-01 is a date, and here T is far away from the last Z x\n"),
         unstamped("2024-05-01 is a date, and here T is far away from the last Z x\n")},
        // Stamps in another form than the runner lines' are another program's, and stay.
        {run("2024-05-01T10:00:05.012431Z  INFO ledger: starting\n"),
         unstamped("2024-05-01T10:00:05.012431Z  INFO ledger: starting\n")},
        // A run whose runner lines bear no stamp: the stamps are its tools' own (this row asserted
        // once that they came off).
        {"::group::a\n2024-05-01T10:00:00Z b\nc\n::endgroup::\nJob succeeded\n", kNone},
        {"::group::a\r\n2024-05-01T10:00:00Z b\r\nc\r\n::endgroup::\r\nJob succeeded", kNone},
        // Two runner lines are no CI run.
        {"2024-05-01T10:00:00.1234567Z ##[group]Run tests\n2024-05-01T10:00:00.1234567Z make\n"
         "2024-05-01T10:00:00.1234567Z ##[endgroup]",
         kNone},
        {"1234-", kNone},
        {"", kNone},
        {"plain build log\nwith lines\n", kNone},
    };
    for (const auto& c : cases) EXPECT_EQ(unwrap_ci_envelope(c.text), c.unwrapped) << c.text;
}

// Other texts keep their stamps: those in the runner's own form too (.NET writes its round-trip
// time in that form), a text with one runner line, and one that names a CI service or quotes a
// workflow command.
TEST(CiEnvelope, OtherLogsKeepTheirTimeStamps) {
    const std::string dotnet =
        "2024-05-01T10:00:00.1234567Z INFO the billing job 0 finished\n"
        "2024-05-01T10:00:01.2345678Z INFO the billing job 1 finished\n"
        "2024-05-01T10:00:02.3456789Z ERROR the billing job 2 failed: timeout\n"
        "2024-05-01T10:00:03.4567890Z INFO the billing job 3 finished\n"
        "2024-05-01T10:00:04.5678901Z INFO the billing job 4 finished\n";
    for (const std::string& text : {
             dotnet,
             replace_all_literal(dotnet, "\n", "\r\n"),
             dotnet + "the GitHub Actions runner and the Jenkins agent share this host\n",
             dotnet + "2024-05-01T10:00:05.1234567Z deploy via buildkite-agent and travis job 7 queued\n",
             std::string("2024-05-01T10:00:02Z ERROR disk full on volume data"),
             std::string("2024-05-01T10:00:01Z INFO starting\r\n2024-05-01T10:00:02Z ERROR disk full on volume data\r\n"),
             std::string("2024-05-01T10:11:12.123456Z 0 [System] [MY-010116] [Server] mysqld starting"),
             std::string("2024-05-01T10:00:02.1234567Z ##[group]Run tests"),
             std::string("2024-05-01T10:00:02Z + make test\n2024-05-01T10:00:09Z Finished: FAILURE\n"),
             std::string("2024-05-01T10:00:01Z $ buildkite-agent pipeline upload\n"),
             std::string("2024-05-01T10:00:01.012431Z INFO start\nThe travis job for this branch is still queued.\n"),
             std::string("2024-05-01T10:00:01.012431Z INFO start\nSee the [Pipeline] section of the Jenkinsfile.\n"),
             std::string("2024-05-01T10:00:01.012431Z INFO start\n    The CircleCI job runs flake8 already.\n"),
             std::string("2024-05-01T10:00:01.012431Z INFO start\n      - run: echo \"::error file=a.py::bad\"\n"),
             std::string("2024-05-01T10:00:01.012431Z INFO start\n+  echo \"::group::Install\"\n"),
         }) {
        EXPECT_EQ(unwrap_ci_envelope(text), kNone) << text;
    }
}

// Jenkins' prefixes stay at every size: "[Pipeline] { (Test)" opens a stage, "[Pipeline] }" ends it.
TEST(CiEnvelope, JenkinsPrefixesStay) {
    EXPECT_EQ(unwrap_ci_envelope("[Pipeline] { (Test)\n+ make test\n[Pipeline] }\n"), kNone);
    EXPECT_EQ(unwrap_ci_envelope("2024-05-01T10:00:00.1234567Z [Pipeline] { (Test)\r\n"
                                 "2024-05-01T10:00:00.5234567Z + make test\r\n"
                                 "2024-05-01T10:00:01.1234567Z [Pipeline] }\r\n"
                                 "2024-05-01T10:00:01.2234567Z [Pipeline] // stage"),
              "[Pipeline] { (Test)\r\n+ make test\r\n[Pipeline] }\r\n[Pipeline] // stage");
}

TEST(CiEnvelope, KeepsTheLineCount) {
    const std::string log = read_fixture("ci_log/github_actions_raw.log");
    const std::optional<std::string> unwrapped = unwrap_ci_envelope(log);
    ASSERT_TRUE(unwrapped.has_value());
    EXPECT_EQ(std::count(unwrapped->begin(), unwrapped->end(), '\n'), std::count(log.begin(), log.end(), '\n'));
    EXPECT_FALSE(contains(*unwrapped, "Z ##["));
    EXPECT_EQ(unwrap_ci_envelope(*unwrapped), kNone);
}

TEST(CiEnvelope, AllocatesNothingWithoutAnEnvelope) {
    std::string log;
    std::string app_log;  // stamped, but no CI log
    for (int i = 0; i < 2000; ++i) {
        log += "2024 was a year of " + std::to_string(i) + " builds, Z and T included\n";
        app_log += "2024-05-01T10:00:02Z INFO request " + std::to_string(i) + " served\n";
    }
    const CiLogPlugin plugin;
    holds_ci_run("");  // builds the process-wide table
    const std::size_t before = allocation_count();
    const bool none = !unwrap_ci_envelope(log).has_value() && !plugin.unwrap_envelope(log).has_value() &&
                      !plugin.unwrap_envelope(app_log).has_value();
    const std::size_t allocations = allocation_count() - before;
    EXPECT_TRUE(none);
    EXPECT_EQ(allocations, 0u);
}

// The runner lines in the forms the runners write them: letter case as written, tails checked,
// at the line's start (behind a CI time stamp and terminal sequences, not behind white space).
TEST(CiRunnerLines, FormsAsTheRunnersWriteThem) {
    using K = RunnerLineKind;
    using F = FrameFamily;
    const struct {
        std::string_view line;
        RunnerLineKind kind;
        FrameFamily family = F::None;
        std::string_view key = {};
    } cases[] = {
        {"::group::Run tests", K::Opening, F::GithubGroup},
        {"::group::", K::Opening, F::GithubGroup},
        {"##[group]Run actions/checkout@v4", K::Opening, F::GithubGroup},
        {"::endgroup::", K::Closing, F::GithubGroup},
        {"::endgroup::  \r", K::Closing, F::GithubGroup},
        {"##[endgroup]", K::Closing, F::GithubGroup},
        {"::error::boom", K::Annotation},
        {"::error file=src/lib.rs,line=3::assertion failed", K::Annotation},
        {"::warning::deprecated", K::Annotation},
        {"##[error]Process completed with exit code 1.", K::Annotation},
        {"##[command]cargo test -q", K::Annotation},
        {"##[section]Starting: Test", K::Opening, F::AzureSection, "Test"},
        {"##[section]Finishing: Test", K::Closing, F::AzureSection, "Test"},
        {"section_start:1714557602:step_script\r\x1b[0KExecuting", K::Opening, F::GitlabSection, "step_script"},
        {"section_start:1714557600:build[collapsed=true]\r\x1b[0KBuild", K::Opening, F::GitlabSection, "build"},
        {"section_end:1714557605:step_script\r\x1b[0K", K::Closing, F::GitlabSection, "step_script"},
        {"\x1b[0Ksection_end:1714557605:step_script", K::Closing, F::GitlabSection, "step_script"},
        {"[Pipeline] {", K::Opening, F::JenkinsBlock},
        {"[Pipeline] { (Unit tests)", K::Opening, F::JenkinsBlock},
        {"[Pipeline] }", K::Closing, F::JenkinsBlock},
        {"[Pipeline] sh", K::PipelineStep},
        {"[Pipeline] withCredentials", K::PipelineStep},
        {"[Pipeline] // stage", K::PipelineStep},
        {"[Pipeline] Start of Pipeline", K::PipelineStep},
        {"##teamcity[blockOpened name='go test' flowId='1']", K::Opening, F::TeamcityBlock, "go test"},
        {"##teamcity[blockClosed name='go test' flowId='1']", K::Closing, F::TeamcityBlock, "go test"},
        {"##teamcity[compilationStarted compiler='javac']", K::Opening, F::TeamcityBlock, "javac"},
        {"##teamcity[buildStatus status='FAILURE' text='Tests failed']", K::ServiceMessage},
        {"travis_fold:start:worker_info", K::Opening, F::TravisFold, "worker_info"},
        {"travis_fold:end:worker_info", K::Closing, F::TravisFold, "worker_info"},
        {"travis_time:start:0b5d2e1c", K::Opening, F::TravisTime, "0b5d2e1c"},
        {"travis_time:end:0b5d2e1c:start=1714557600,finish=1714557603", K::Closing, F::TravisTime, "0b5d2e1c"},
        {"Running with gitlab-runner 16.11.0 (91a27b2a)", K::Banner},
        {"Current runner version: '2.316.1'", K::Banner},
        {"Finished: FAILURE", K::Verdict},
        {"Finished: SUCCESS", K::Verdict},
        {"Job succeeded", K::Verdict},
        {"\x1b[32;1mJob succeeded\x1b[0;m", K::Verdict},
        {"ERROR: Job failed: exit code 1", K::Verdict},
        {"ERROR: script returned exit code 1", K::Verdict},
        {"Process completed with exit code 2.", K::Verdict},
        {"Error: Process completed with exit code 1.", K::Verdict},
        {"Exited with code exit status 1", K::Verdict},
        {"CircleCI received exit code 1", K::Verdict},
        {"The command \"python3 -m pytest -q\" exited with 1.", K::Verdict},
        {"Done. Your build exited with 1.", K::Verdict},
        {"The operation was canceled.", K::Verdict},
        {"buildkite-agent artifact upload \"dist/*\"", K::AgentCommand},
        {"$ buildkite-agent pipeline upload\r", K::AgentCommand},
        {"+ buildkite-agent meta-data get release", K::AgentCommand},
        {"[ZOZO-CI] STEP package", K::CustomRunner},
        {"[ci] step: lint", K::CustomRunner},
        {"2024-05-01T10:00:00.1234567Z ::group::Build", K::Opening, F::GithubGroup},
        {"[2024-05-01T10:00:00.123Z] [Pipeline] sh", K::PipelineStep},
        // Letter case, tails and places that no runner writes.
        {"[pipeline] stage 2/5 transform: 1204 rows written", K::None},
        {"[Pipeline] stage 2/5 transform: 1204 rows written", K::None},
        {"Finished: failure (2 of 14 checks failed)", K::None},
        {"Finished: FAILURE (2 of 14 checks failed)", K::None},
        {"FINISHED: FAILURE", K::None},
        {"error: job failed to acquire lock /var/lock/backup.lock", K::None},
        {"ERROR: Job failed to acquire lock /var/lock/backup.lock", K::None},
        {"RUNNING WITH GITLAB-RUNNER 16.11.0", K::None},
        {"### Step: configure the database", K::None},
        {">>> [user.email]", K::None},
        {">>> [build]", K::None},
        {"    ::error::report(ctx, code);", K::None},
        {"\t##[error]boom", K::None},
        {"  [Pipeline] sh", K::None},
        {"# buildkite-agent start --token xyz", K::None},
        {"> buildkite-agent start", K::None},
        {"Pinned buildkite-agent to 3.62", K::None},
        {"$buildkite-agent start", K::None},
        {"::endgroup:: more", K::None},
        {"::errors are counted", K::None},
        {"foo::group::bar()", K::None},
        {"echo \"::error::boom\"", K::None},
        {"##[x]", K::None},
        {"##teamcity[blockOpened name='open'", K::None},
        {"section_start:x", K::None},
        {"section_start:1714557600:", K::None},
        {"travis_fold:start:", K::None},
        {"Process completed with exit code", K::None},
        {"Process completed with exit code 1", K::None},
        {"Job succeeded after 3 retries", K::None},
        {"Run cargo test", K::None},
        {"--- Running the tests", K::None},
        {"a1b2c3d [ci] bump the runner image", K::None},
        {"", K::None},
        {":", K::None},
    };
    for (const auto& c : cases) {
        const RunnerLine line = read_runner_line(c.line);
        EXPECT_EQ(line.kind, c.kind) << testing::PrintToString(c.line);
        EXPECT_EQ(line.family, c.family) << testing::PrintToString(c.line);
        EXPECT_EQ(line.key, c.key) << testing::PrintToString(c.line);
        // Every runner line holds one of the literals the dispatcher's scan looks for, and the
        // claim's reading of line starts meets it: three of them make a CI run of four lines.
        if (line) {
            EXPECT_TRUE(ClaimLiterals::any_of(runner_line_literals()).occur_in(c.line)) << c.line;
        }
        const std::string three = std::string(c.line) + "\nmake\n" + std::string(c.line) + "\n" + std::string(c.line);
        EXPECT_EQ(holds_ci_run(three), static_cast<bool>(line)) << testing::PrintToString(c.line);
    }
}

// The claim needs a CI run's evidence: three runner lines of two kinds or more, or three that make
// a quarter of the non-blank lines. One line, however exact, or two, never claim: a step's opening
// and closing lines around other lines are two lines that another output may quote or hold pasted
// (these frames claimed once), and claim with one more runner line. The answer is 0.94 either way.
TEST(CiLogPlugin, ClaimsOnlyOnACiRunsEvidence) {
    const std::string frames[] = {
        "::group::Run tests\nrunning 3 tests\n::endgroup::\n",
        "2024-05-01T10:00:00.1234567Z ##[group]Build\n2024-05-01T10:00:01.1234567Z make\n"
        "2024-05-01T10:00:02.1234567Z ##[endgroup]\n",
        "section_start:1714557602:step_script\r\x1b[0KExecuting\n$ make\nsection_end:1714557605:step_script\r\x1b[0K\n",
        "[Pipeline] { (Build)\n+ make\n[Pipeline] }\n",
        "##teamcity[blockOpened name='go test']\nok\n##teamcity[blockClosed name='go test']\n",
        "travis_fold:start:install\npip install .\ntravis_fold:end:install\n",
        "##[section]Starting: Test\ncargo test\n##[section]Finishing: Test\n",
    };
    std::vector<ClaimCase> cases = {
        // Several kinds, or a share of the lines.
        {"Running with gitlab-runner 16.11.0 (91a27b2a)\n$ make\nsection_start:1:build\nok\nJob succeeded\n", true},
        {"[Pipeline] sh\n+ make\n[Pipeline] sh\n+ make test\n[Pipeline] echo\ndone\n", true},
        {"[ci] step: lint\nok\n[ci] step: test\nok\n[ci] step: package\nok\n", true},
        // One line, two adjacent lines, and frames with nothing inside.
        {"::group::Run database migrations\napplying 0001_initial\napplying 0002_orders\n", false},
        {"::group::Run tests\n::endgroup::\n", false},
        {"##[endgroup]\n##[group]Run actions/checkout@v4\n", false},
        {"section_end:1714557605:step_script\r\x1b[0K\nERROR: Job failed: exit code 1\n", false},
        {"[Pipeline] { (Test)\n[Pipeline] sh\n", false},
        {"ERROR: script returned exit code 1\nFinished: FAILURE\n", false},
        {"build ok\nFinished: FAILURE\n", false},
        {"::group::Build\nmake\n::endgroup:: more\nJob succeeded\n", false},
        {"section_start:1:a\nmake\nsection_end:1:b\n", false},  // another section's end
        // Forms that no runner writes.
        {"### Step: a\nx\n### Step: b\ny\n### Step: c\nz\n", false},
        {">>> [1, 2]\n>>> [x * 2 for x in range(3)]\n>>> [build]\n", false},
        {"    ::group::a\n    make\n    ::endgroup::\n", false},
        {"# buildkite-agent start\n# buildkite-agent stop\n# buildkite-agent pause\n", false},
        {"", false},
    };
    // A frame alone, a frame with a runner's verdict after it, and with another step's opening line.
    for (const std::string& frame : frames) {
        cases.push_back({frame, false});
        cases.push_back({frame + "Finished: SUCCESS\n", true});
        cases.push_back({frame + "::group::Run lint\n", true});
    }
    const CiLogPlugin plugin;
    const ClaimLiterals literals = plugin.claim_literals();
    for (const ClaimCase& c : cases) {
        const Slice slice = make_slice(c.text);
        EXPECT_EQ(plugin.can_handle(slice), (std::pair{c.matches, 0.94f})) << testing::PrintToString(c.text);
        EXPECT_TRUE(literals.occur_in(c.text) || !c.matches) << c.text;
    }
}

// Every CI run among the fixtures is claimed, as it is, behind its time stamps and read as
// Python's text mode reads it.
TEST(CiLogPlugin, ClaimsEveryCiFixture) {
    const CiLogPlugin plugin;
    for (const std::filesystem::path& file : testing_support::fixture_files("ci_log")) {
        const std::string log = testing_support::read_file_bytes(file);
        const std::string unwrapped = unwrap_ci_envelope(log).value_or(log);
        const std::string text_mode = replace_all_literal(replace_all_literal(log, "\r\n", "\n"), "\r", "\n");
        for (const std::string& text : {log, unwrapped, text_mode}) {
            EXPECT_TRUE(plugin.can_handle(make_slice(text)).first) << file;
        }
    }
}

// Real outputs of other kinds, from the fixtures of other plugins and of tests/data/foreign.
std::vector<std::string> foreign_hosts() {
    std::vector<std::string> hosts;
    for (const std::string_view area : {"foreign", "pytest", "rust_go", "gcc_log", "nodejs", "terraform",
                                        "ansible", "kubernetes_docker", "syslog", "python_traceback"}) {
        for (const std::filesystem::path& file : testing_support::fixture_files(area)) {
            hosts.push_back(testing_support::read_file_bytes(file.string()));
        }
    }
    return hosts;
}

// The lines of the CI fixtures alone and as pairs of adjacent lines, and the lines that other
// texts quote from runners and their look-alikes, put into the middle of real outputs of other
// kinds: none of them hands the plugin a host, whole or its paragraph around the line.
TEST(CiLogPlugin, NoLineOrPairOfLinesHandsItAForeignOutput) {
    std::vector<std::string> inserts = {
        "[pipeline] stage 2/5 transform: 1204 rows written",
        "Finished: failure (2 of 14 checks failed)",
        "error: job failed to acquire lock /var/lock/backup.lock",
        "### Step: configure the database",
        ">>> [user.email]",
        "    ::error::report(ctx, code);",
        "::error::report(ctx, code);",
        "# buildkite-agent start --token xyz",
        "::group::Run database migrations",
    };
    for (const std::filesystem::path& file : testing_support::fixture_files("ci_log")) {
        const std::vector<std::string_view> fixture_lines = split_lines(read_fixture("ci_log/" + file.filename().string()));
        for (std::size_t i = 0; i < fixture_lines.size(); ++i) {
            inserts.emplace_back(fixture_lines[i]);
            if (i + 1 < fixture_lines.size()) {
                inserts.push_back(std::string(fixture_lines[i]) + "\n" + std::string(fixture_lines[i + 1]));
            }
        }
    }
    std::sort(inserts.begin(), inserts.end());
    inserts.erase(std::unique(inserts.begin(), inserts.end()), inserts.end());
    const std::vector<std::string> hosts = foreign_hosts();
    ASSERT_GE(hosts.size(), 40u);
    const CiLogPlugin plugin;
    for (const std::string& host : hosts) {
        ASSERT_FALSE(plugin.can_handle(make_slice(host)).first) << host.substr(0, 200);
        const std::vector<std::string_view> host_lines = split_lines(host);
        const std::size_t middle = host_lines.size() / 2;
        const std::size_t at = middle < host_lines.size() ? host_lines[middle].data() - host.data() : host.size();
        for (const std::string& insert : inserts) {
            const std::string text = host.substr(0, at) + insert + "\n" + host.substr(at);
            EXPECT_FALSE(plugin.can_handle(make_slice(text)).first) << insert << "\n-- in --\n" << host.substr(0, 200);
            const std::size_t from = text.rfind("\n\n", at);
            const std::size_t to = text.find("\n\n", at);
            const std::string paragraph = text.substr(from == std::string::npos ? 0 : from + 2,
                                                      to == std::string::npos ? std::string::npos : to - from);
            EXPECT_FALSE(plugin.can_handle(make_slice(paragraph)).first) << insert;
        }
    }
}

TEST(CiLogPlugin, ClaimingAllocatesNothing) {
    const CiLogPlugin plugin;
    std::string foreign;
    for (int i = 0; i < 2000; ++i) {
        foreign += "INFO ledger::api::error: request " + std::to_string(i) + " [ci] >>> [1] .circleci/x\n";
    }
    foreign += "2024-05-01T10:00:00.1234567Z ##[error]boom\nFinished: FAILURE\n";
    const std::string run = "::group::Run ./serve\n" + foreign + "::endgroup::\n";
    plugin.can_handle(make_slice(run));  // builds the process-wide tables
    const std::size_t before = allocation_count();
    const bool answers = !plugin.can_handle(make_slice(foreign)).first && plugin.can_handle(make_slice(run)).first;
    const std::size_t allocations = allocation_count() - before;
    EXPECT_TRUE(answers);
    EXPECT_EQ(allocations, 0u);
}

TEST(CiLogPlugin, PeelSplitsOutlineFromBody) {
    const CiLogPlugin plugin;
    EXPECT_EQ(plugin.peel_document("::group::only line"), std::nullopt);
    EXPECT_EQ(plugin.peel_document("::group::a\n::endgroup::\n##[error]boom\n"), std::nullopt);
    EXPECT_EQ(plugin.peel_document(""), std::nullopt);
    // A log without any runner line is no CI run, whatever its first line.
    EXPECT_EQ(plugin.peel_document(read_fixture("syslog/syslog.log")), std::nullopt);
    EXPECT_EQ(plugin.peel_document("::group::first\nplain output\nmore output"), std::nullopt);
    // Lines that only look like steps (a REPL line, prose beginning with "Run "), without a group
    // that closes or a runner's line, make no CI run.
    EXPECT_EQ(plugin.peel_document("$ git log --oneline\n3f9c2a1 [ci] cache pip downloads\n>>> [1, 2] + [3]\n"
                                   "Run the deploy play [staging] first.\n9a8b7c6 fix the CircleCI cache key\n"),
              std::nullopt);
    const std::string log =
        "Current runner version: '2.316.1'\n"
        "##[group]Run cargo test\n"
        "   Compiling demo v0.1.0\n"
        "    Finished test profile\n"
        "##[endgroup]\n"
        "::group::Run pytest\n"
        "  collected 3 items\n"
        "::endgroup::\n"
        "##[error]Process completed with exit code 101.\n";
    const auto peeled = plugin.peel_document(log);
    ASSERT_TRUE(peeled.has_value());
    EXPECT_EQ(peeled->first,
              compact_ci_log("Current runner version: '2.316.1'\n##[group]Run cargo test\n##[endgroup]\n"
                             "::group::Run pytest\n::endgroup::\n##[error]Process completed with exit code 101."));
    // The body keeps the log's final line end.
    EXPECT_EQ(peeled->second, "   Compiling demo v0.1.0\n    Finished test profile\n  collected 3 items\n");
    const auto unterminated = plugin.peel_document(log.substr(0, log.size() - 1));
    ASSERT_TRUE(unterminated.has_value());
    EXPECT_EQ(unterminated->second, "   Compiling demo v0.1.0\n    Finished test profile\n  collected 3 items");
}

TEST(CiLogPlugin, PeelReadsTheLinesBehindTheirTimeStamps) {
    const CiLogPlugin plugin;
    const std::string plain = read_fixture("ci_log/gitlab_ci.log");
    std::string stamped;
    for (const std::string_view line : lines(plain)) {
        stamped.append("2024-05-01T10:00:01.1234567Z ").append(line).append(1, '\n');
    }
    const auto peeled = plugin.peel_document(stamped);
    ASSERT_TRUE(peeled.has_value());
    EXPECT_EQ(peeled, plugin.peel_document(plain));
    EXPECT_TRUE(contains(peeled->first, "CI|SUMMARY|provider=gitlab_ci status=failed")) << peeled->first;
}

// What a reader that takes a carriage return for a line end makes of GitLab's log, as Python's
// text mode does.
std::string read_in_text_mode(std::string_view raw) {
    return replace_all_literal(replace_all_literal(raw, "\r\n", "\n"), "\r", "\n");
}

// A section marker whose header a reader put on a line of its own is read as the runner wrote
// it: the peel of the log read in text mode is that of the log read as bytes, with LF or CR LF
// line ends.
TEST(CiLogPlugin, AGitLabLogReadInTextModePeelsAsWritten) {
    const CiLogPlugin plugin;
    const std::string log = read_fixture("ci_log/gitlab_ci.log");
    const auto as_written = plugin.peel_document(log);
    ASSERT_TRUE(as_written.has_value());
    EXPECT_TRUE(contains(as_written->first, "CI|STEP|n=Executing \"step_script\" stage of the job script st=failed"))
        << as_written->first;
    for (const std::string_view end : {"\n", "\r\n"}) {
        const std::string text = read_in_text_mode(replace_all_literal(log, "\n", end));
        ASSERT_NE(text, log);
        EXPECT_EQ(plugin.peel_document(text), as_written) << text;
    }
    // Without its erase sequence the next line is no header: it stays in the body.
    const auto bare = plugin.peel_document("Running with gitlab-runner 16.11.0\nsection_start:1714557602:step_script\n"
                                           "$ make\nerror: linking failed\nsection_end:1714557609:step_script\n");
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(contains(bare->first, "CI|STEP|n=step_script st=failed l=2 e=1 ")) << bare->first;
    EXPECT_EQ(bare->second, "$ make\nerror: linking failed\n");
}

// A line whose only bytes are an escape sequence, or whose escape follows a carriage return that
// a reader took for a line end, is read without its escapes where it stands: the lines of the
// summary and of the body stay those of the log.
TEST(CiLogPlugin, PeelReadsEveryLineWithoutItsEscapesWhereItStands) {
    const CiLogPlugin plugin;
    const std::string gitlab = read_fixture("ci_log/gitlab_ci.log");
    const std::string ended = gitlab + "section_end:1714557612:cleanup\r\x1b[0K";
    // As the pipeline hands them over: a lone "\r" in the tail without a line feed ends a line.
    const auto short_run =
        plugin.peel_document(text_of_lines("\n::group::build\nmake\n::endgroup::\n::group::tail\r\x1bK"));
    ASSERT_TRUE(short_run.has_value());
    EXPECT_EQ(short_run->second, "make\n::group::tail\n\x1bK");
    const auto as_bytes = plugin.peel_document(ended);
    const auto as_lines = plugin.peel_document(text_of_lines(ended));
    ASSERT_TRUE(as_bytes.has_value() && as_lines.has_value());
    EXPECT_EQ(as_lines, as_bytes);
    EXPECT_TRUE(contains(as_lines->first, "CI|SUMMARY|provider=gitlab_ci status=failed ")) << as_lines->first;
    // An erased progress line in the middle of a step: the error below it counts in that step.
    const auto erased = plugin.peel_document(
        "Running with gitlab-runner 16.11.0\n::group::Run make\nbuilding 50%\r\x1b[K\n\x1b[0K\n"
        "error: linking failed\n::endgroup::\n::group::Upload\nuploading\n::endgroup::\n");
    ASSERT_TRUE(erased.has_value());
    EXPECT_EQ(line_starting(erased->first, "CI|STEP|"), "CI|STEP|n=Run make st=failed l=2 e=1 w=0") << erased->first;
    EXPECT_EQ(erased->second, "building 50%\r\x1b[K\n\x1b[0K\nerror: linking failed\nuploading\n");
}

// Random mixes of line ends, escapes and runner markers: the envelope keeps the line count, the
// peel's body holds only lines of the text in their order, and nothing fails.
TEST(CiLogPlugin, RandomMixesOfMarkersAndLineEndsAreReadSafely) {
    const CiLogPlugin plugin;
    const std::vector<std::string> pieces = {
        "\r", "\n", "\r\n", "\x1b", "[", "K", "0", "\x1b[0K", "\x1b[K", "::group::", "::endgroup::", "::error::",
        "section_start:1714557602:step", "section_end:1714557605:step", "[Pipeline] ", "{ (Build)", "}",
        "2024-05-01T10:00:00.1234567Z ", "Z ", "T", "##[error]", "error: x", "Finished: ", "FAILURE", "SUCCESS",
        "test result: FAILED. 1 passed; 2 failed", " ", "<", ">>> [", "]", "Killed",
    };
    std::mt19937 random(20240501);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = random_pieces(pieces, 24, random);
        for (const std::string& input : {text, text_of_lines(text)}) {
            if (const std::optional<std::string> unwrapped = plugin.unwrap_envelope(input)) {
                EXPECT_EQ(std::count(unwrapped->begin(), unwrapped->end(), '\n'),
                          std::count(input.begin(), input.end(), '\n'));
            }
            if (const auto peeled = plugin.peel_document(input)) {
                const std::string log = unwrap_ci_envelope(input).value_or(input);
                const std::vector<std::string_view> log_lines = split_lines(log);
                auto next = log_lines.begin();
                for (const std::string_view line : split_lines(peeled->second)) {
                    next = std::find(next, log_lines.end(), line);
                    ASSERT_NE(next, log_lines.end()) << testing::PrintToString(input);
                    ++next;
                }
            }
            compress_to_text(plugin, input);
            ci_run_status(input);
        }
    }
}

// Every summary of one input gives the status of the whole input: a slice whose own lines hold
// no failure says "failed" when another part of the input does.
TEST(CiLogPlugin, ASliceSummaryGivesTheWholeRunsStatus) {
    const CiLogPlugin plugin;
    std::string passing = "::group::Run cargo build\n";
    // Each part above the paragraph limit: a step that passed collapses into its record.
    for (int i = 0; i < 100; ++i) passing += "   Compiling module" + std::to_string(i) + " v0.1.0\n";
    passing += "::endgroup::\n";
    const std::string failing = replace_all_literal(passing, "cargo build", "cargo test") +
                                "thread 'main' panicked at src/lib.rs:9:5\n";
    const std::string whole_text = passing + "\n" + failing;
    const WholeInput whole(whole_text);
    TestContext context;
    context.ctx.input = &whole;
    const std::string alone = line_starting(compress_to_text(plugin, passing), "CI|SUMMARY|");
    EXPECT_EQ(alone, "CI|SUMMARY|provider=github_actions status=success steps=1 errors=0 warn=0 art=0 cache=0 retry=0");
    for (const std::string& slice : {passing, failing}) {
        const PluginOutput out = plugin.compress(make_slice(slice), context.ctx);
        ASSERT_EQ(out.tokens.size(), 1u);
        EXPECT_TRUE(contains(line_starting(out.tokens[0].text, "CI|SUMMARY|"), " status=failed ")) << out.tokens[0].text;
    }
    // The peel reads its whole text.
    const auto peeled = plugin.peel_document("Current runner version: '2.316.1'\n" + whole_text);
    ASSERT_TRUE(peeled.has_value());
    EXPECT_TRUE(contains(peeled->first, " status=failed ")) << peeled->first;
}

TEST(CiLogPlugin, CompressSummarisesAndNeverGrows) {
    const CiLogPlugin plugin;
    const std::string log = read_fixture("ci_log/github_actions_raw.log");
    const std::string unwrapped = unwrap_ci_envelope(log).value();
    const std::string out = compress_to_text(plugin, unwrapped);
    EXPECT_LT(out.size(), unwrapped.size());
    EXPECT_TRUE(out.find("CI|SUMMARY|provider=github_actions status=failed") != std::string::npos) << out;
    EXPECT_EQ(compress_to_text(plugin, "x"), "x");
}

// A GitHub Actions job whose only signs of failure are a Rust panic and a fatal line.
std::string panicking_deploy_log(std::string_view end) {
    std::string log;
    for (const std::string_view line : {"Current runner version: '2.316.1'", "::group::Set up job",
                                        "Download action repository 'actions/checkout@v4'", "::endgroup::",
                                        "::group::Run ./deploy.sh", "starting deploy of shop to production",
                                        "thread 'main' panicked at src/main.rs:14:55:", "FATAL: database unreachable",
                                        "::endgroup::"}) {
        log.append(line).append(end);
    }
    return log;
}

TEST(CiLogPlugin, APanickingRunIsNoSuccess) {
    for (const std::string_view end : {"\n", "\r\n"}) {
        const std::string out = compact_ci_log(panicking_deploy_log(end));
        EXPECT_EQ(line_starting(out, "CI|SUMMARY|"),
                  "CI|SUMMARY|provider=github_actions status=failed steps=3 errors=2 warn=0 art=0 cache=0 retry=0");
        EXPECT_EQ(line_starting(out, "CI|STEP|"), "CI|STEP|n=Run ./deploy.sh st=failed l=3 e=2 w=0");
        EXPECT_EQ(line_starting(out, "!CI|ERROR|"),
                  "!CI|ERROR|s=Run ./deploy.sh msg=thread 'main' panicked at src/main.rs:14:55:");
    }
}

TEST(CiLogPlugin, AnErrorLineNoRecordTellsIsAppended) {
    // A line that mentions errors without being an error line stands in a step that passed and
    // collapses; "errors=0" in the summary is no error signal, so the line is appended.
    const CiLogPlugin plugin;
    for (const std::string_view end : {"\n", "\r\n"}) {
        std::string log = "::group::Run tsc" + std::string(end);
        for (int i = 0; i < 100; ++i) {
            log.append("checking src/module").append(std::to_string(i)).append(".ts").append(end);
        }
        for (const std::string_view line : {"no type errors in src/app.ts", "::endgroup::", "::group::Upload",
                                            "uploading the bundle", "::endgroup::"}) {
            log.append(line).append(end);
        }
        ASSERT_GT(log.size(), 2048u);
        const std::string out = compress_to_text(plugin, log);
        EXPECT_TRUE(contains(out, "errors=0")) << out;
        EXPECT_FALSE(contains(out, "checking src/module")) << out;
        EXPECT_TRUE(out.ends_with("\nno type errors in src/app.ts\n")) << out;
    }
}

TEST(CiLogPlugin, PeelKeepsJenkinsStagesInTheOutline) {
    const CiLogPlugin plugin;
    std::string log;
    for (const std::string_view line :
         {"Started by user admin", "[Pipeline] Start of Pipeline", "[Pipeline] node", "Running on agent-2",
          "[Pipeline] {", "[Pipeline] stage", "[Pipeline] { (Build)", "[Pipeline] sh", "+ make", "cc -c main.c",
          "[Pipeline] }", "[Pipeline] // stage", "[Pipeline] stage", "[Pipeline] { (Test)", "[Pipeline] sh",
          "+ make test", "all 12 tests passed", "[Pipeline] }", "[Pipeline] // stage", "[Pipeline] }",
          "[Pipeline] End of Pipeline", "Finished: SUCCESS"}) {
        log.append(line).append(1, '\n');
    }
    std::string stamped;
    for (const std::string_view line : lines(log)) {
        stamped.append("2024-05-01T10:00:01.1234567Z ").append(line).append(1, '\n');
    }
    for (const std::string& text : {log, stamped}) {
        const auto peeled = plugin.peel_document(text);
        ASSERT_TRUE(peeled.has_value());
        EXPECT_TRUE(contains(peeled->first, "CI|SUMMARY|provider=jenkins status=success steps=3 ")) << peeled->first;
        EXPECT_TRUE(contains(peeled->first, "\nCI|STEP|n=Build st=ok l=3 e=0 w=0\nCI|STEP|n=Test st=ok l=3 e=0 w=0"))
            << peeled->first;
        EXPECT_EQ(peeled->second, "Running on agent-2\n+ make\ncc -c main.c\n+ make test\nall 12 tests passed\n");
    }
}

TEST(CiLogPlugin, PeelLeavesGoTestVerdictsWithTheirTestOutput) {
    // "--- FAIL: TestAddNegative (0.00s)" is go test's, not a step of the pipeline: it stays in
    // the body, where the test output's own plugin counts it.
    const CiLogPlugin plugin;
    const auto peeled = plugin.peel_document(read_fixture("ci_log/jenkins_pipeline.log"));
    ASSERT_TRUE(peeled.has_value());
    EXPECT_TRUE(contains(peeled->first, "CI|SUMMARY|provider=jenkins status=failed steps=2 ")) << peeled->first;
    EXPECT_TRUE(contains(peeled->second, "\n--- PASS: TestAddSmall (0.00s)\n")) << peeled->second;
    EXPECT_TRUE(contains(peeled->second, "\n--- FAIL: TestAddNegative (0.00s)\nFAIL\n")) << peeled->second;
}

// The errors of a peeled log's body count in its summary: a run whose only signs of failure
// stand in the body is no success, and its first error line is named when no runner line is.
TEST(CiLogPlugin, PeelCountsTheErrorsOfTheBody) {
    const CiLogPlugin plugin;
    const std::string opening = "Current runner version: '2.316.1'\n##[group]Run ./deploy.sh\nstarting deploy\n";
    const struct {
        std::string log;
        std::string summary;
        std::string step;
        std::string error;
    } cases[] = {
        {opening + "thread 'main' panicked at src/main.rs:14:55:\nFATAL: database unreachable\n##[endgroup]\n",
         "CI|SUMMARY|provider=ci status=failed steps=2 errors=2 warn=0 art=0 cache=0 retry=0",
         "CI|STEP|n=Run ./deploy.sh st=failed l=3 e=2 w=0",
         "!CI|ERROR|s=Run ./deploy.sh msg=thread 'main' panicked at src/main.rs:14:55:"},
        // A runner's annotation gives the record, also after an error line of the body.
        {opening + "FATAL: database unreachable\n##[endgroup]\n##[error]Process completed with exit code 3.\n",
         "CI|SUMMARY|provider=azure_pipelines status=failed steps=2 errors=2 warn=0 art=0 cache=0 retry=0",
         "CI|STEP|n=job st=failed l=2 e=1 w=0",
         "!CI|ERROR|s=job msg=Process completed with exit code 3."},
        // A failed test run of the body counts, in the step it stands in; passed tests do not.
        {opening + "test result: ok. 4 passed; 0 failed\ntest result: FAILED. 3 passed; 1 failed\n##[endgroup]\n",
         "CI|SUMMARY|provider=ci status=failed steps=2 errors=1 warn=0 art=0 cache=0 retry=0",
         "CI|STEP|n=Run ./deploy.sh st=failed l=3 e=0 w=0 t=3 f=1",
         "!CI|ERROR|s=Run ./deploy.sh msg=test failed: passed=3 failed=1"},
        // Lines that report no failure stay uncounted.
        {opening + "0 errors, 0 failures\ndeploy done\n##[endgroup]\n",
         "CI|SUMMARY|provider=ci status=success steps=2 errors=0 warn=0 art=0 cache=0 retry=0",
         "CI|STEP|n=job st=ok l=1 e=0 w=0", "<none>"},
    };
    for (const auto& c : cases) {
        for (const std::string_view end : {"\n", "\r\n"}) {
            const std::string log = replace_all_literal(c.log, "\n", end);
            const auto peeled = plugin.peel_document(log);
            ASSERT_TRUE(peeled.has_value()) << log;
            EXPECT_EQ(line_starting(peeled->first, "CI|SUMMARY|"), c.summary) << log;
            EXPECT_EQ(line_starting(peeled->first, "CI|STEP|"), c.step) << log;
            EXPECT_EQ(line_starting(peeled->first, "!CI|ERROR|"), c.error) << log;
        }
    }
}

// A step counts every line that stands in it, those that stay in the body of a peeled log too: a
// step record never counts more error lines than lines.
TEST(CiLogPlugin, AStepCountsTheLinesOfItsErrors) {
    const CiLogPlugin plugin;
    const struct {
        const char* fixture;
        const char* step;
    } cases[] = {
        {"ci_log/jenkins_pipeline.log", "CI|STEP|n=Test st=failed l=10 e=4 w=0"},
        {"ci_log/jenkins_go_test_short.log", "CI|STEP|n=Test st=failed l=7 e=4 w=0"},
    };
    for (const auto& c : cases) {
        const auto peeled = plugin.peel_document(read_fixture(c.fixture));
        ASSERT_TRUE(peeled.has_value()) << c.fixture;
        const std::vector<std::string_view> records = split_lines(peeled->first);
        EXPECT_NE(std::find(records.begin(), records.end(), c.step), records.end()) << peeled->first;
    }
    const auto at_most_as_many_errors_as_lines = [](std::string_view compact) {
        for (const std::string_view line : lines(compact)) {
            if (!line.starts_with("CI|STEP|")) continue;
            const auto count = [&](std::string_view key) {
                const std::size_t at = line.find(key) + key.size();
                return std::stoull(std::string(line.substr(at, line.find(' ', at) - at)));
            };
            if (count(" e=") > count(" l=")) return false;
        }
        return true;
    };
    for (const std::filesystem::path& path : testing_support::fixture_files("ci_log")) {
        const std::string log = read_fixture("ci_log/" + path.filename().string());
        const auto peeled = plugin.peel_document(log);
        EXPECT_TRUE(!peeled || at_most_as_many_errors_as_lines(peeled->first)) << path << "\n" << peeled->first;
        EXPECT_TRUE(at_most_as_many_errors_as_lines(compress_to_text(plugin, log))) << path;
    }
}

// A GitLab section is named by the header its line shows; the records hold neither the carriage
// return that hides the marker nor the erase sequence after it.
TEST(CiLogPlugin, AGitLabSectionIsNamedAsTheRunnerShowsIt) {
    const CiLogPlugin plugin;
    std::string log = "Running with gitlab-runner 16.11.0 (91a27b2a)\n"
                      "section_start:1714557602:step_script\r\x1b[0KExecuting \"step_script\" stage of the job script\n";
    for (int i = 0; i < 20; ++i) log.append("compiling module ").append(std::to_string(i)).append(" of the project\n");
    log.append("error: linking failed\nsection_end:1714557605:step_script\r\x1b[0K\n");
    const std::string step = "CI|STEP|n=Executing \"step_script\" stage of the job script st=failed";
    const auto peeled = plugin.peel_document(log);
    ASSERT_TRUE(peeled.has_value());
    const std::string compressed = compact_ci_log(strip_ansi(log));
    for (const std::string& out : {peeled->first, compressed}) {
        EXPECT_TRUE(line_starting(out, "CI|STEP|").starts_with(step)) << out;
        EXPECT_EQ(line_starting(out, "!CI|ERROR|"),
                  "!CI|ERROR|s=Executing \"step_script\" stage of the job script msg=error: linking failed");
        EXPECT_FALSE(contains(out, '\r') || contains(out, '\x1b')) << out;
    }
}

TEST(CiLogPlugin, SummarisesATravisRunOfPytest) {
    const CiLogPlugin plugin;
    const std::string log = read_fixture("ci_log/travis.log");
    ASSERT_TRUE(plugin.can_handle(make_slice(log)).first);
    const std::string out = compact_ci_log(log);
    EXPECT_LT(out.size(), log.size());
    EXPECT_TRUE(line_starting(out, "CI|SUMMARY|").starts_with("CI|SUMMARY|provider=travis_ci status=failed ")) << out;
    int errors = 0;
    for (const std::string_view line : lines(out)) errors += line.starts_with("!CI|ERROR|") ? 1 : 0;
    EXPECT_EQ(errors, 1) << out;
}

// Error lines are lines in an error form of the runner or of the tool a step runs, where the
// form stands; words of failure elsewhere (a test's name, "xfailed", a count of none, a warning
// that quotes a failure) make no error line.
TEST(CiErrorLines, ErrorFormsWhereTheToolsWriteThem) {
    const struct {
        std::string_view line;
        bool error;
    } cases[] = {
        {"##[error]Bash exited with code '101'.", true},
        {"::error file=src/lib.rs,line=9::adds_negative_numbers failed", true},
        {"Error: Process completed with exit code 1.", true},
        {"Process completed with exit code 1.", true},
        {"ERROR: Job failed: exit code 1", true},
        {"Finished: FAILURE", true},
        {"error: linking failed", true},
        {"error[E0308]: mismatched types", true},
        {"ERROR [internal] load metadata for docker.io/library/python:3.11", true},
        {"[ERROR] Failed to execute goal org.apache.maven.plugins:maven-surefire-plugin", true},
        {"fatal: not a git repository", true},
        {"panic: runtime error: index out of range [3] with length 3", true},
        {"thread 'main' panicked at src/main.rs:14:55:", true},
        {"npm ERR! code ELIFECYCLE", true},
        {"make: *** [Makefile:3: test] Error 2", true},
        {"make[2]: *** [src/Makefile:40: app] Error 1", true},
        {"FAIL", true},
        {"FAIL\texample.com/calc\t0.009s", true},
        {"FAIL src/tax.test.js", true},
        {"--- FAIL: TestAddNegative (0.00s)", true},
        {"FAILED test_calc.py::test_add_negative - assert -5 == -6", true},
        {"Failed TestRounding [12 ms]", true},
        {"exit status 1", true},
        {"web-1 exited with code 1", true},
        {"The command \"make test\" exited with 2.", true},
        {"Traceback (most recent call last):", true},
        {"KeyError: 'SECRET_KEY'", true},
        {"java.lang.IllegalStateException: closed", true},
        {"src/main.c:3:5: error: expected ';' before '}' token", true},
        {"src/app.ts(3,7): error TS2322: Type 'string' is not assignable to type 'number'.", true},
        {"test_parse (tests.test_parser.ParserTest) ... FAIL", true},
        {"1/2 Test #1: parse ...........................***Failed    0.01 sec", true},
        {"Tests:       1 failed, 3 passed, 4 total", true},
        {"1 failed, 1 passed in 0.02s", true},
        {"Tests run: 4, Failures: 1, Errors: 0, Skipped: 0", true},
        {"##teamcity[buildProblem description='Process exited with code 1']", true},
        {"Segmentation fault (core dumped)", true},
        // Words of failure that are no error line.
        {"=== RUN   TestFailureCount", false},
        {"--- PASS: TestFailureCount (0.00s)", false},
        {"3 passed, 1 xfailed in 0.03s", false},
        {"5 passed, 0 failed", false},
        {"Tests run: 4, Failures: 0, Errors: 0, Skipped: 0", false},
        {"WARNING: Retrying (Retry(total=4, connect=None, read=None, redirect=None, status=None)) after connection "
         "broken by 'NewConnectionError('<pip._vendor.urllib3.connection.HTTPSConnection object at 0x7f1c2b3d4e50>: "
         "Failed to establish a new connection: [Errno 111] Connection refused')': /simple/requests/",
         false},
        {"warning: unused variable `x`", false},
        {"WARN retrying after an exception in the cache client", false},
        {"##[warning]Node.js 16 actions are deprecated", false},
        {"Running com.acme.api.ExceptionMapperTest", false},
        {"Process completed with exit code 0.", false},
        {"exit status 0", false},
        {"web-1 exited with code 0", false},
        {"Error handling is covered by the next release", false},
        {"error_handler.go:12: registered the handler", false},
        {"Finished: SUCCESS", false},
        {"E       assert -5 == -6", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_ci_error_line(c.line), c.error) << c.line;
}

// A step whose runner says it succeeded and that shows no error line is no failed step, and the
// run has no error record, whatever words of failure its lines hold.
TEST(CiLogCompaction, AStepThatShowsNoErrorLineIsOk) {
    const std::string log = strip_ansi(read_fixture("ci_log/gitlab_passing_run.log"));
    const std::string out = compact_ci_log(log);
    EXPECT_EQ(summary_of(log), "CI|SUMMARY|provider=gitlab_ci status=success steps=2 errors=0 warn=1 art=0 cache=0 retry=1");
    EXPECT_EQ(line_starting(out, "CI|STEP|"), "CI|STEP|n=Executing \"step_script\" stage of the job script st=ok l=13 e=0 w=1")
        << out;
    EXPECT_EQ(line_starting(out, "!CI|ERROR|"), "<none>");
    EXPECT_EQ(ci_run_status(log), "success");
}

// The fates of the lines of a log, one letter each: K kept, H an opening line that stays, F folded, C
// collapsed.
std::string fates_of(std::string_view log, bool collapse) {
    std::vector<CiLogLine> lines;
    for (const std::string_view line : brevora::lines(log)) lines.push_back(CiLogLine{line, line});
    settle_ci_line_fates(lines, collapse);
    std::string out;
    for (const CiLogLine& line : lines) out += "KHFC"[static_cast<int>(line.fate)];
    return out;
}

// A runner line is folded; the lines of a step that closed and passed collapse when asked; a step
// that failed, a step that never closes (its header too) and the lines outside any step stay.
TEST(CiLogLines, FatesOfTheLines) {
    const struct {
        std::string_view log;
        std::string_view collapsed;
        std::string_view kept;
    } cases[] = {
        {"::group::Build\nmake\n::endgroup::\n", "FCF", "FKF"},
        {"::group::Test\nerror: x\n::endgroup::\n", "FKF", "FKF"},
        {"::group::Test\ntest result: FAILED. 1 passed; 1 failed\n::endgroup::\n", "FKF", "FKF"},
        {"::group::Deploy\nuploading\n", "HK", "HK"},
        {"hello\n::group::A\na\n::endgroup::\nbye\n", "KFCFK", "KFKFK"},
        {"Run make\nmake all\n### Step: b\nx\n", "KKKK", "KKKK"},
        {"[Pipeline] {\n[Pipeline] { (Build)\n+ make\n[Pipeline] }\n[Pipeline] sh\n[Pipeline] }\n", "FFCFFF", "FFKFFF"},
        {"section_start:1:a\nx\nsection_end:1:b\n", "HKF", "HKF"},
        {"section_start:1:a\nsection_start:2:b\nerror: x\nsection_end:2:b\nsection_end:1:a\n", "FFKFF", "FFKFF"},
        {"section_start:1:a\nsection_start:2:b\nok\nsection_end:2:b\nsection_end:1:a\n", "FFCFF", "FFKFF"},
        {"travis_time:start:1a\n$ make\ntravis_time:end:1a:start=1\n", "FKF", "FKF"},
        {"::endgroup::\nleft over\nFinished: SUCCESS\n", "FKF", "FKF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fates_of(c.log, true), c.collapsed) << c.log;
        EXPECT_EQ(fates_of(c.log, false), c.kept) << c.log;
    }
}

// A log above 2048 bytes: a step that passed collapses into its record, the runner's lines fold
// into the records, and the lines outside any step, the step that failed and the step that never
// closes stay as written, in their order, after the records. Below 2048 bytes the step that
// passed stays too.
TEST(CiLogPlugin, ASummaryKeepsTheLinesThatAreNotTheRunners) {
    const auto log = [](int downloads) {
        std::string text = "Current runner version: '2.316.1'\n::group::Set up job\n";
        for (int i = 0; i < downloads; ++i) {
            text += "Download action repository 'actions/tool" + std::to_string(i) + "@v4' (SHA:" + std::string(40, '0') +
                    ")\n";
        }
        return text + "::endgroup::\npreparing the workspace\n::group::Run ./test.sh\nrunning 2 tests\n"
                      "error: test_b failed\n::endgroup::\n::group::Run ./deploy.sh\nuploading the release\n";
    };
    const std::string kept = "preparing the workspace\nrunning 2 tests\nerror: test_b failed\n::group::Run ./deploy.sh\n"
                             "uploading the release\n";
    const CiLogPlugin plugin;
    const std::string long_log = log(30);
    ASSERT_GT(long_log.size(), 2048u);
    EXPECT_EQ(compress_to_text(plugin, long_log),
              "Current runner version: '2.316.1'\n"
              "CI|SUMMARY|provider=github_actions status=failed steps=4 errors=1 warn=0 art=0 cache=0 retry=0\n"
              "CI|STEP|n=Run ./test.sh st=failed l=2 e=1 w=0\n"
              "!CI|ERROR|s=Run ./test.sh msg=error: test_b failed\n" +
                  kept);
    const std::string short_log = log(2);
    ASSERT_LT(short_log.size(), 2048u);
    std::vector<CiLogLine> lines;
    for (const std::string_view line : lines_inclusive(short_log)) {
        lines.push_back(CiLogLine{line.substr(0, line.size() - 1), line});
    }
    settle_ci_line_fates(lines, false);
    const std::string downloads = "Download action repository 'actions/tool0@v4' (SHA:" + std::string(40, '0') +
                                  ")\nDownload action repository 'actions/tool1@v4' (SHA:" + std::string(40, '0') + ")\n";
    EXPECT_EQ(compact_ci_log_keeping(short_log, lines, std::nullopt),
              "Current runner version: '2.316.1'\n"
              "CI|SUMMARY|provider=github_actions status=failed steps=4 errors=1 warn=0 art=0 cache=0 retry=0\n"
              "CI|STEP|n=Run ./test.sh st=failed l=2 e=1 w=0\n"
              "!CI|ERROR|s=Run ./test.sh msg=error: test_b failed\n" +
                  downloads + kept);
    // The records and the lines together are longer than the log: the log comes back as it is.
    EXPECT_EQ(compress_to_text(plugin, short_log), short_log);
}

// A window of a run's lines (a step and the runner's verdict) put into another tool's output hands
// the plugin the text; its compact form costs that output none of its lines, below and above 2048
// bytes.
TEST(CiLogPlugin, AWrongClaimCostsOnlyTheRunnersLines) {
    const CiLogPlugin plugin;
    const std::string frame =
        "::group::Run database migrations\napplying 0001_initial\n::endgroup::\nProcess completed with exit code 0.\n";
    for (const std::string& host : foreign_hosts()) {
        const std::vector<std::string_view> host_lines = split_lines(host);
        const std::size_t middle = host_lines.size() / 2;
        const std::size_t at = middle < host_lines.size() ? host_lines[middle].data() - host.data() : host.size();
        const std::string text = host.substr(0, at) + frame + host.substr(at);
        ASSERT_TRUE(plugin.can_handle(make_slice(text)).first);
        const std::string out = compress_to_text(plugin, text);
        const std::vector<std::string_view> out_lines = split_lines(out);
        auto next = out_lines.begin();
        // The dispatcher hands every plugin its slice without terminal escapes.
        const std::string plain_host = strip_ansi(host);
        for (const std::string_view line : split_lines(plain_host)) {
            if (is_blank(line)) continue;
            next = std::find(next, out_lines.end(), line);
            ASSERT_NE(next, out_lines.end()) << line << "\n-- of --\n" << host.substr(0, 300);
            ++next;
        }
    }
}

// `host` with `piece` (lines that end in "\n") put in before the first line after its first that
// begins with `before`.
std::string pasted_before(const std::string& host, std::string_view before, std::string_view piece) {
    const std::size_t newline = host.find("\n" + std::string(before));
    EXPECT_NE(newline, std::string::npos) << before;
    const std::size_t at = newline == std::string::npos ? host.size() : newline + 1;
    return host.substr(0, at) + std::string(piece) + host.substr(at);
}

// Whether every line of `host` stands in `text` as written (the blank ones apart).
::testing::AssertionResult holds_every_line_of(std::string_view text, std::string_view host) {
    std::unordered_set<std::string_view> written;
    for (const std::string_view line : lines(text)) written.insert(line);
    for (const std::string_view line : lines(host)) {
        if (!is_blank(line) && !written.contains(line)) return ::testing::AssertionFailure() << "lost: " << line;
    }
    return ::testing::AssertionSuccess();
}

// A step's opening and closing lines pasted k lines apart into another tool's output are two runner
// lines, no CI run: the plugin takes no such text, and the lines between them stay where the step
// collapsed once above 2048 bytes (an AddressSanitizer report lost its shadow bytes).
TEST(CiLogPlugin, AStepsLinesPastedApartIntoAnotherOutputAreNoRun) {
    const std::string host = read_fixture("foreign/asan_report.txt");
    ASSERT_GT(host.size(), 2048u);
    const std::vector<std::string_view> host_lines = split_lines(host);
    const std::size_t middle = std::find(host_lines.begin(), host_lines.end(), "Shadow bytes around the buggy address:") -
                               host_lines.begin();
    const CiLogPlugin plugin;
    for (const auto& [opener, closer] : {std::pair{"##[group]Run npm test", "##[endgroup]"},
                                         std::pair{"[Pipeline] { (Test)", "[Pipeline] }"}}) {
        for (const std::size_t apart : {1, 3, 6, 12}) {
            std::string text;
            for (std::size_t i = 0; i < host_lines.size(); ++i) {
                if (i == middle) text.append(opener).append(1, '\n');
                if (i == middle + apart) text.append(closer).append(1, '\n');
                text.append(host_lines[i]).append(1, '\n');
            }
            EXPECT_FALSE(plugin.can_handle(make_slice(text)).first) << opener << " " << apart;
            EXPECT_FALSE(plugin.peel_document(text).has_value()) << opener << " " << apart;
            EXPECT_EQ(unwrap_ci_envelope(text), kNone);
        }
    }
}

// Windows of a run's lines pasted into a program's log stamped in another form: the window's lines
// lose the runner's stamps where they bear them, and the program's lines keep theirs (a tracing
// log lost the stamps of all its 39 lines).
TEST(CiEnvelope, APastedRunTakesNoStampOffTheHostsLines) {
    const std::string host = read_fixture("foreign/rust_tracing.log");
    const std::vector<std::string_view> github = split_lines(read_fixture("ci_log/github_actions_raw.log"));
    const std::string github_window = fmt::format("{}\n", fmt::join(github.begin() + 6, github.begin() + 13, "\n"));
    const std::string jenkins_window = "[Pipeline] }\n[Pipeline] // stage\n[Pipeline] }\n";
    const std::string before = std::string(split_lines(host)[20]);
    for (const std::string& window : {github_window, jenkins_window}) {
        const std::string text = pasted_before(host, before, window);
        ASSERT_TRUE(holds_ci_run(text)) << window;
        const std::string unwrapped = unwrap_ci_envelope(text).value_or(text);
        EXPECT_TRUE(holds_every_line_of(unwrapped, host)) << window;
        EXPECT_EQ(contains(unwrapped, "\n##[group]GITHUB_TOKEN Permissions\nContents: read\n"), window == github_window);
    }
}

// A slice of another tool's output with a window of a run's lines in it: its first line, which the
// compact form opens with, keeps its blanks as the other lines do (a git log's stat line lost its
// leading blank to a TeamCity window, and to a GitLab job's).
TEST(CiLogPlugin, TheFirstLineOfAnotherToolKeepsItsBlanks) {
    const std::string teamcity = "FAIL\n##teamcity[buildProblem description='Process exited with code 1' identity='go-test']\n"
                                 "##teamcity[blockClosed name='go test' flowId='1']\n"
                                 "##teamcity[buildStatus status='FAILURE' text='Tests failed']\n";
    const std::vector<std::string_view> gitlab = split_lines(read_fixture("ci_log/gitlab_pytest_short.log"));
    const std::string gitlab_job = fmt::format("{}\n", fmt::join(gitlab.begin() + 1, gitlab.end(), "\n"));
    // The paragraph of a git log --stat that the window lands in.
    const std::string paragraph = " .github/workflows/lint.yml | 1 +\n 1 file changed, 1 insertion(+)\n";
    ASSERT_TRUE(contains(read_fixture("foreign/git_log_ci.txt"), paragraph));
    const CiLogPlugin plugin;
    for (const std::string& window : {teamcity, gitlab_job}) {
        for (const std::string_view end : {"\n", "\r\n"}) {
            const std::string text =
                replace_all_literal(pasted_before(paragraph, " 1 file changed", window), "\n", end);
            ASSERT_TRUE(plugin.can_handle(make_slice(text)).first) << window;
            const std::string out = compress_to_text(plugin, text);
            EXPECT_EQ(split_lines_trim_cr(out).front(), " .github/workflows/lint.yml | 1 +") << out;
            EXPECT_TRUE(holds_every_line_of(replace_all_literal(out, "\r\n", "\n"), paragraph)) << out;
        }
    }
}

// Every operation of the plugin on a text.
void run_every_operation(const CiLogPlugin& plugin, const std::string& text) {
    compress_to_text(plugin, text);
    plugin.can_handle(make_slice(text));
    plugin.peel_document(text);
    plugin.unwrap_envelope(text);
    detect_provider(text);
    ci_run_status(text);
}

// Whether the compact form of the text keeps every line that is no runner line.
::testing::AssertionResult keeps_every_line_of_others(const CiLogPlugin& plugin, const std::string& text) {
    const std::string out = compress_to_text(plugin, text);
    std::unordered_set<std::string_view> kept;
    for (const std::string_view line : lines(out)) kept.insert(line);
    for (const std::string_view line : lines(text)) {
        if (!read_runner_line(line) && !kept.contains(line)) {
            return ::testing::AssertionFailure() << "lost: " << line.substr(0, 100);
        }
    }
    return ::testing::AssertionSuccess();
}

// The forms of every kind of runner line, with the output of a step among them.
constexpr std::string_view kEveryForm[] = {
    "::group::Run tests", "running 3 tests", "::error file=a.rs,line=3::boom", "::endgroup::", "##[group]Build",
    "##[endgroup]", "##[error]Process completed with exit code 1.", "##[section]Starting: Test",
    "##[section]Finishing: Test", "section_start:1714557602:step\r\x1b[0KStep", "section_end:1714557602:step\r\x1b[0K",
    "[Pipeline] { (Build)", "[Pipeline] sh", "[Pipeline] }", "##teamcity[blockOpened name='b']",
    "##teamcity[blockClosed name='b']", "travis_fold:start:x", "travis_fold:end:x", "Running with gitlab-runner 16.1",
    "Finished: FAILURE", "Job succeeded", "ERROR: Job failed: exit code 1", "$ buildkite-agent pipeline upload",
    "[ZOZO-CI] STEP package", "error: linking failed",
};

std::string every_form_lines(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text.append(kEveryForm[i % std::size(kEveryForm)]).append(1, '\n');
    return text;
}

std::string every_form_one_line(std::size_t bytes) {
    std::string piece;
    for (const std::string_view form : kEveryForm) piece.append(form).append(1, ' ');
    return repeated(piece, bytes / piece.size());
}

// n steps that open and close, every third with an error line and every fifth with a failed test run.
std::string closed_steps(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string step = std::to_string(i);
        text.append("::group::Run step ").append(step).append("\nbuilding target ").append(step).append(1, '\n');
        if (i % 3 == 0) text.append("error: target ").append(step).append(" failed\n");
        if (i % 5 == 0) text.append("test result: FAILED. 3 passed; 1 failed\n");
        text.append("::endgroup::\n");
    }
    return text;
}

// n GitLab sections, each closed 1000 sections after it opens, with a line of output in each.
std::string sections_closed_late(std::size_t n) {
    constexpr std::size_t kApart = 1000;
    std::string text;
    for (std::size_t i = 0; i < n + kApart; ++i) {
        if (i >= kApart) text.append("section_end:1714557602:step_").append(std::to_string(i - kApart)).append("\r\x1b[0K\n");
        if (i < n) {
            const std::string step = std::to_string(i);
            text.append("section_start:1714557602:step_").append(step).append("\r\x1b[0KStep ").append(step);
            text.append("\nbuilding target ").append(step).append(1, '\n');
        }
    }
    return text;
}

std::string open_groups(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text.append("::group::step ").append(std::to_string(i)).append(1, '\n');
    return text;
}

// Texts that hold every marker's words but none in its line form: one line of millions of bytes,
// and 10^5 lines of "::error".
std::string words_out_of_place(std::size_t bytes) {
    std::string words;
    for (const std::string_view literal : runner_line_literals()) words.append(" /").append(literal).append("1 ");
    words += "foo::group::bar std::error::Error jenkins [ci] ";
    return repeated(words, bytes / words.size());
}

// 10^5 lines that are each a runner line, a line of 10 MB holding every form, 10^5 groups that
// never end, 10^5 sections each closed 1000 sections later, 10^5 steps that close, and the words
// of the runners out of their places: every operation takes linear time and the compact form keeps
// every line that is no runner line but the lines of steps that close and pass.
TEST(CiLogPlugin, HostileInputsTakeLinearTimeAndLoseNothing) {
    const CiLogPlugin plugin;
    const auto every_operation = [&](const std::string& text) { run_every_operation(plugin, text); };
    const struct {
        const char* name;
        std::string (*make)(std::size_t);
        std::size_t n;
        bool passing_steps_collapse = false;  // by design, so their lines go
    } inputs[] = {
        {"runner lines", every_form_lines, 25'000},
        {"one line of every form", every_form_one_line, 2'500'000},
        {"groups that never end", open_groups, 25'000},
        {"sections closed 1000 sections later", sections_closed_late, 25'000, true},
        {"steps that close", closed_steps, 25'000, true},
        {"words out of place", words_out_of_place, 2'500'000},
        {"error commands", [](std::size_t n) { return repeated_lines("::error", n); }, 25'000},
    };
    for (const auto& input : inputs) {
        EXPECT_TRUE(grows_linearly(input.n, input.make, every_operation)) << input.name;
        EXPECT_TRUE(input.passing_steps_collapse || keeps_every_line_of_others(plugin, input.make(4 * input.n)))
            << input.name;
    }
    std::string many_steps;
    for (int i = 0; i < 100000; ++i) many_steps += "### Step: s" + std::to_string(i) + "\nerror: e\n";
    EXPECT_TRUE(contains(compact_ci_log(many_steps), "steps=100000 errors=100000"));
    const std::string invalid = "::error::\xFF\xFE bad \xC3";
    EXPECT_TRUE(contains(compact_ci_log(invalid), "!CI|ERROR|"));
    for (const std::string& text : {words_out_of_place(1'000'000), repeated_lines("::error", 1000)}) {
        EXPECT_FALSE(plugin.can_handle(make_slice(text)).first);
        EXPECT_TRUE(contains(summary_of(text), " status=" + ci_run_status(text) + " "));
    }
}

}  // namespace
}  // namespace brevora
