#include "plugins/rust_go_plugin/rust_go_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"
#include "core/plugin_dispatcher/whole_input.hpp"
#include "plugins/rust_go_plugin/cargo_go_folding.hpp"
#include "plugins/rust_go_plugin/rust_error_stats.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::repeated_lines;
using testing_support::read_fixture;

const std::string kPlain = "an ordinary line of text";

TEST(RustGoDetection, WeightsPerLineOverTheFirstFifteen) {
    struct Case {
        const char* name;
        std::string text;
        bool matches;
        float confidence;
    };
    const std::vector<Case> cases = {
        // One line of the tools' own among other lines claims nothing, whatever its weight.
        {"one error code among 15 lines", "error[E0382]: borrow of moved value: x\n" + repeated_lines(kPlain, 14), false, 4.0f / 15},
        {"a cargo test header alone", kPlain + "\n" + kPlain + "\nrunning 3 tests\n", false, 2.0f / 3},
        {"a header without a count", kPlain + "\n" + kPlain + "\nrunning three tests\n", false, 0.0f},
        {"two Compiling lines among 15", repeated_lines("   Compiling a v1.0.0", 2) + repeated_lines(kPlain, 13), false, 4.0f / 15},
        // Lines of two kinds, or the tools' lines as half of the lines, are evidence.
        {"an error code and its place", "error[E0382]: borrow of moved value: x\n  --> src/main.rs:4:18\n" +
                                            repeated_lines(kPlain, 13), true, 5.0f / 15},
        {"a cargo test run under way", "running 3 tests\ntest a ... ok\n" + repeated_lines(kPlain, 13), true, 1.0f},
        {"a go test's start and verdict", "=== RUN   TestA\n--- PASS: TestA (0.00s)\n" + repeated_lines(kPlain, 13), true,
         4.0f / 15},
        {"Compiling lines as half of the lines", repeated_lines("   Compiling a v1.0.0", 3) + repeated_lines(kPlain, 3), true, 1.0f},
        // Leading and trailing white space (Unicode too) is not part of a build step or a progress line.
        {"an indented Finished line", "    Finished dev [unoptimized] target(s) in 1.0s\n" + kPlain, true, 2.0f / 2},
        {"a Finished line without its target phrase", "    Finished dev in 1.0s\n" + kPlain, false, 0.0f},
        {"an indented progress line", "\u00A0 ....F.. 3/7 \t\n" + kPlain, true, 1.0f / 2},
        {"one note among 7", "note: see this\n" + repeated_lines(kPlain, 6), false, 1.0f / 7},
        {"a goroutine dump", "goroutine 1 [running]:\nmain.main()\n\t/src/main.go:10 +0x18\n", true, 2.0f / 3},
        // A sanitizer's frames hold words before their file: no go frames.
        {"an AddressSanitizer stack", "READ of size 4 at 0x602000000020 thread T0\n"
                                      "    #0 0x55fd635001f3 in sum /src/sum.c:3\n    #1 0x55fd63500246 in main /src/sum.c:4\n",
         false, 0.0f},
        {"lines after the fifteenth do not count", repeated_lines(kPlain, 15) + repeated_lines("error[E0308]: x", 5), false, 0.0f},
        {"empty", "", false, 0.0f},
        // The phrases count wherever they stand in a line; near misses do not.
        {"an unexpected argument mid-line", "x: found unexpected argument '--x'\n" + kPlain, true, 2.0f / 2},
        {"a test result mid-line", "ok. test result: ok. 3 passed\n" + kPlain, true, 2.0f / 2},
        {"near misses of both", "unexpected  argument; test result :; expected argument; testresult:\n" + kPlain, false,
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [matched, confidence] = RustGoPlugin().can_handle(make_slice(c.text));
        EXPECT_EQ(matched, c.matches);
        if (!c.text.empty()) EXPECT_FLOAT_EQ(confidence, c.confidence);
    }
    EXPECT_TRUE(is_running_tests_line("running 1 test"));
    EXPECT_TRUE(is_running_tests_line("running +12 tests (filtered)"));
    EXPECT_FALSE(is_running_tests_line("running 99999999999999999999 tests"));
    EXPECT_FALSE(is_running_tests_line("running 3 testcases"));
    // A progress line: marks only, or marks, white space and a count.
    const std::vector<std::pair<std::string, bool>> progress = {
        {"....F..", true}, {"..iE 7/9", true}, {"..\t7/9", true}, {"..\u00A07/9", true}, {"..\u3000", false},
        {"Session", false}, {"....x", false},  {"", false},        {".. 7", false},       {"\u00A0..", false},
    };
    for (const auto& [line, expected] : progress) EXPECT_EQ(is_dot_progress(line), expected) << line;
}

TEST(RustGoFolding, CargoAndGoBlocks) {
    const std::vector<CompactCase> cases = {
        {"a Compiling run with its Finished line",
         "   Compiling alpha v2.3.1\n   Compiling app v0.1.0 (/work/app)\n    Finished dev [unoptimized + debuginfo] target(s) in 4.20s\n",
         "[CARGO] Compiling 2 crates (details suppressed)\n[CARGO] Finished dev [unoptimized + debuginfo] target(s) in 4.20s\n"},
        {"a Compiling run without it", "   Compiling alpha v2.3.1\nnext\n",
         "[CARGO] Compiling 1 crates (details suppressed)\nnext\n"},
        {"a warning block keeps message, location and source, notes last",
         "warning: unused variable: x\n --> src/main.rs:2:9\n  |\n2 |     let x = 5;\n"
         "  |         ^ help: prefix it with an underscore: _x\n  |\n  = note: #[warn(unused_variables)] on by default\n\nafter\n",
         "warning: unused variable: x\n --> src/main.rs:2:9\n2 |     let x = 5;\n"
         "  |         ^ help: prefix it with an underscore: _x\n  = note: #[warn(unused_variables)] on by default\n\nafter\n"},
        {"a failing cargo test run",
         "running 2 tests\ntest a ... ok\ntest b ... FAILED\n\nfailures:\n\n---- b stdout ----\n",
         "[TEST] Running 2 tests\n[TEST] 1 passed, 1 failed, 0 ignored (details below)\ntest b ... FAILED\n---- b stdout ----\n"},
        {"a passing run ends at its result line",
         "running 3 tests\n...\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\nafter\n",
         "[TEST] Running 3 tests\n[TEST] 3 passed, 0 failed, 0 ignored\nafter\n"},
        {"the result line counts ignored tests",
         "running 5 tests\ntest a ... ok\ntest b ... ignored\ntest c ... ignored\ntest d ... ok\ntest e ... ok\n\n"
         "test result: ok. 3 passed; 0 failed; 2 ignored; 0 measured; 0 filtered out\n\n",
         "[TEST] Running 5 tests\n[TEST] 3 passed, 0 failed, 2 ignored\n\n"},
        {"ignored and passed tests are counted from their lines",
         "running 9 tests\ntest a ... ignored\ntest b ... ok\n\nnext\n",
         "[TEST] Running 9 tests\n[TEST] 1 passed, 0 failed, 1 ignored\nnext\n"},
        {"an ignored test with its reason, a failure and passes",
         "running 4 tests\ntest a ... ignored, needs a network\ntest b ... FAILED\ntest c ... ok\ntest d ... ok\n"
         "\nfailures:\n\n---- b stdout ----\n",
         "[TEST] Running 4 tests\n[TEST] 2 passed, 1 failed, 1 ignored (details below)\ntest b ... FAILED\n"
         "---- b stdout ----\n"},
        {"the run's own result line after its failures gives the totals",
         "running 3 tests\ntest a ... ok\nprinted by test a\ntest b ... ok\ntest c ... ignored\n\n"
         "test result: ok. 2 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out\n",
         "[TEST] Running 3 tests\n[TEST] 2 passed, 0 failed, 1 ignored\nprinted by test a\ntest b ... ok\n"
         "test c ... ignored\n\ntest result: ok. 2 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out\n"},
        {"a result line of the next run is not this run's",
         "running 2 tests\ntest a ... ok\nprinted\nrunning 1 test\ntest z ... FAILED\n"
         "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n",
         "[TEST] Running 2 tests\n[TEST] 1 passed, 0 failed, 0 ignored\nprinted\n"
         "[TEST] Running 1 tests\n[TEST] 0 passed, 1 failed, 0 ignored (details below)\ntest z ... FAILED\n"},
        {"a terse run: passes, ignored and failures from its marks",
         "running 5 tests\ni.F. 4/5\n\nfailures:\n---- a stdout ----\n",
         "[TEST] Running 5 tests\n[TEST] 2 passed, 1 failed, 1 ignored\n---- a stdout ----\n"},
        {"failures marked in progress lines count as failed",
         "running 4 tests\nF.\n.E 4/4\nfailures:\n---- a stdout ----\n",
         "[TEST] Running 4 tests\n[TEST] 2 passed, 2 failed, 0 ignored\n---- a stdout ----\n"},
        {"a header without a count folds nothing", "running 5 tests (filtered)\ntest a ... ok\n",
         "running 5 tests (filtered)\ntest a ... ok\n"},
        {"a go test run",
         "=== RUN   TestA\n--- PASS: TestA (0.00s)\n=== RUN   TestB\n    b_test.go:12: boom\n--- FAIL: TestB (0.00s)\nFAIL\nexit status 1\n",
         "[GO TEST] 1 passed, 1 failed\n=== RUN   TestB\n    b_test.go:12: boom\n--- FAIL: TestB (0.00s)\nexit status 1\n"},
        {"a go run closed by its package line", "=== RUN   TestA\n--- PASS: TestA (0.00s)\nok  \tmymod/pkg\t0.012s\n",
         "[GO TEST] 1 passed, 0 failed (0.012s)\n"},
        {"a cached package", "=== RUN   TestA\nok  \tmymod/pkg\t(cached)\n", "[GO TEST] 0 passed, 0 failed ((cached))\n"},
        {"coverage", "=== RUN   TestA\nok  \tmymod/pkg\t0.012s\tcoverage: 80.0% of statements\n",
         "[GO TEST] 0 passed, 0 failed (statements)\n"},
        {"a skip stays, after its run's record",
         "=== RUN   TestA\n--- SKIP: TestA (0.00s)\n=== RUN   TestB\n--- FAIL: TestB (0.00s)\n=== RUN   TestC\n"
         "--- PASS: TestC (0.00s)\nFAIL\n",
         "[GO TEST] 1 passed, 1 failed, 1 skipped\n--- SKIP: TestA (0.00s)\n=== RUN   TestB\n--- FAIL: TestB (0.00s)\n"},
        {"a failed sub-test keeps its lines and its parent's",
         "=== RUN   TestA\n=== RUN   TestA/one\n    a_test.go:10: boom\n=== RUN   TestA/two\n--- FAIL: TestA (0.00s)\n"
         "    --- FAIL: TestA/one (0.00s)\n    --- PASS: TestA/two (0.00s)\nFAIL\n",
         "[GO TEST] 1 passed, 2 failed\n=== RUN   TestA\n=== RUN   TestA/one\n    a_test.go:10: boom\n"
         "--- FAIL: TestA (0.00s)\n    --- FAIL: TestA/one (0.00s)\n"},
        {"a failed parallel test keeps the lines named after it",
         "=== RUN   TestA\n=== PAUSE TestA\n=== RUN   TestB\n=== PAUSE TestB\n=== CONT  TestA\n    a_test.go:5: slow\n"
         "=== CONT  TestB\n    b_test.go:7: want 2\n--- FAIL: TestB (0.01s)\n--- PASS: TestA (0.02s)\nFAIL\n",
         "[GO TEST] 1 passed, 1 failed\n=== RUN   TestB\n=== PAUSE TestB\n=== CONT  TestB\n    b_test.go:7: want 2\n"
         "--- FAIL: TestB (0.01s)\n"},
        {"a run that a slice opens with a verdict",
         "--- PASS: TestA (0.00s)\n=== RUN   TestB\n--- PASS: TestB (0.00s)\nPASS\nok  \tm/p\t0.01s\n",
         "[GO TEST] 2 passed, 0 failed\nok  \tm/p\t0.01s\n"},
        {"a test whose verdict the text does not hold keeps its lines",
         "=== RUN   TestA\n--- PASS: TestA (0.00s)\n=== RUN   TestB\n    b_test.go:3: still running\n",
         "[GO TEST] 1 passed, 0 failed\n=== RUN   TestB\n    b_test.go:3: still running\n"},
        {"a run that passed had no failure", "=== RUN   TestA\n    a_test.go:3: note\nPASS\n", "[GO TEST] 0 passed, 0 failed\n"},
        {"parallel tests pause and continue within their run",
         "=== RUN   TestA\n=== PAUSE TestA\n=== RUN   TestB\n=== PAUSE TestB\n=== CONT  TestA\n=== CONT  TestB\n"
         "--- PASS: TestB (0.00s)\n--- PASS: TestA (0.00s)\nPASS\n",
         "[GO TEST] 2 passed, 0 failed\n"},
        {"other lines, each with a line end", "plain\r\nlast", "plain\nlast\n"},
        // Each fold takes only lines in its tool's own forms; other lines stay where they stand.
        {"a warning line without its place is a block of its own", "warning: disk almost full\n  |\n  = note: x\nnext\n",
         "warning: disk almost full\n  |\n  = note: x\nnext\n"},
        {"compiling lines of other tools", "Compiling assets for production...\nCompiling 3 files (.ex)\n",
         "Compiling assets for production...\nCompiling 3 files (.ex)\n"},
        {"an indented line after a test count that names no failed test",
         "running 3 tests\n    \"address\": \"x\",\ntest a ... ok\n",
         "[TEST] Running 3 tests\n[TEST] 0 passed, 0 failed, 0 ignored\n    \"address\": \"x\",\ntest a ... ok\n"},
        {"the names under failures: are the run's own",
         "running 1 test\ntest a ... FAILED\n\nfailures:\n    a\n\n"
         "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n",
         "[TEST] Running 1 tests\n[TEST] 0 passed, 1 failed, 0 ignored (details below)\ntest a ... FAILED\n"},
        {"indented lines after a verdict belong to no test", "--- PASS: TestSum (0.00s)\n    (\"1,2\", (1.0, 2.0)),\n",
         "[GO TEST] 1 passed, 0 failed\n    (\"1,2\", (1.0, 2.0)),\n"},
        // A cargo test run takes only cargo's own lines: other lines end it, and a word made of
        // progress marks ("Issue") is no progress line.
        {"other lines end a cargo test run",
         "running 2 tests\ntest a ... ok\nIssue\ntest suite notes\ntest b ... ok\n"
         "test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n",
         "[TEST] Running 2 tests\n[TEST] 2 passed, 0 failed, 0 ignored\nIssue\ntest suite notes\ntest b ... ok\n"
         "test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n"},
        {"a thread line that is no panic ends the run",
         "running 1 test\nthread 'main' started\ntest a ... ok\n",
         "[TEST] Running 1 tests\n[TEST] 0 passed, 0 failed, 0 ignored\nthread 'main' started\ntest a ... ok\n"},
        // A go test's output is its log lines, the deeper lines that continue them and blank lines;
        // another indented line stays, in the run's place.
        {"an indented line that is no test's output stays",
         "=== RUN   TestA\n    a_test.go:3: note\n        more of the note\n\n    psql: ready\n        ready too\n"
         "--- PASS: TestA (0.00s)\nPASS\n",
         "[GO TEST] 1 passed, 0 failed\n    psql: ready\n        ready too\n"},
        // rustc's gutter lines and notes stand in its gutter column, one right of its "-->"; gcc's
        // excerpt in the same block stays.
        {"a warning block keeps the lines outside rustc's gutter",
         "warning: unused variable: `x`\n --> src/main.rs:2:9\n  |\n2 |     let x = 5;\n  |         ^\n"
         "util.c:2:9: warning: unused variable 'y' [-Wunused-variable]\n    2 |     int y;\n      |         ^\n"
         "      = note: a note of another tool\n  = note: `#[warn(unused_variables)]` on by default\n",
         "warning: unused variable: `x`\n --> src/main.rs:2:9\n2 |     let x = 5;\n"
         "util.c:2:9: warning: unused variable 'y' [-Wunused-variable]\n    2 |     int y;\n      |         ^\n"
         "      = note: a note of another tool\n  = note: `#[warn(unused_variables)]` on by default\n"},
        {"a line that only begins with FAIL ends the run and stays",
         "=== RUN   TestA\n--- PASS: TestA (0.00s)\nFAIL: the checksum changed\n",
         "[GO TEST] 1 passed, 0 failed\nFAIL: the checksum changed\n"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(apply_advanced_compression(c.text), c.expected);
    }
}

TEST(RustGoFolding, AGoTestCutFromItsVerdictAsksTheWholeInput) {
    // A slice ends before the verdicts of its tests: the whole input tells which of them failed.
    const std::string first = "=== RUN   TestA\n    a_test.go:1: one\n=== RUN   TestB\n    b_test.go:2: two\n";
    const std::string second = "--- FAIL: TestA (0.00s)\n--- PASS: TestB (0.00s)\nFAIL\n";
    const std::string input = first + second;
    const WholeInput whole(input);
    EXPECT_EQ(apply_advanced_compression(first, GoTestsElsewhere(&whole)),
              "[GO TEST] 0 passed, 0 failed\n=== RUN   TestA\n    a_test.go:1: one\n");
    EXPECT_EQ(apply_advanced_compression(second, GoTestsElsewhere(&whole)),
              "[GO TEST] 1 passed, 1 failed\n--- FAIL: TestA (0.00s)\n");

    const std::vector<std::pair<std::string, std::string>> kept = {
        {first + second, "TestA\n"},
        // Sub-tests at any depth, a test that never got its verdict, a failure of one of two runs.
        {"=== RUN   TestZ\n    --- FAIL: TestZ/a_b (0.00s)\n--- PASS: TestY (0.00s)\n", "TestZ\nTestZ/a_b\n"},
        {"=== RUN   TestA\n--- PASS: TestA (0.00s)\n=== RUN   TestA\n", "TestA\n"},
        {"--- FAIL: TestA (0.00s)\n=== RUN   TestA\n--- PASS: TestA (0.00s)\n", "TestA\n"},
        {"=== RUN   TestA\r\n--- SKIP: TestA (0.00s)\r\n", ""},
    };
    for (const auto& [text, names] : kept) EXPECT_EQ(go_tests_to_keep(text), names) << text;
}

// Result lines with some of their counts, blanks and words replaced by others, digits and white
// space of other scripts among them: the counts read by hand, as they are in ASCII lines, are
// those of the first match of the pattern.
TEST(RustGoFolding, ResultCountsAreThoseOfThePattern) {
    const Regex pattern(R"((\d+)\s+passed;\s+(\d+)\s+failed;\s+(\d+)\s+ignored)");
    const std::vector<std::string> shape = {"", "3", " ", "passed;", " ", "0", " ",
                                            "failed;", " ", "1", " ", "ignored", ""};
    const std::vector<std::string> pieces = {
        "", "1", "23", "007", " ", "  ", "\t", "\v", "passed;", "failed;", "ignored", "x", ";", "test result: ok. ",
        "99999999999999999999", "\xd9\xa3", "\xe2\x80\x83", "\xc2\xa0"};
    std::mt19937 rng(5);
    int matched = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string line;
        for (int copy = 1 + static_cast<int>(rng() % 2); copy > 0; --copy) {
            std::vector<std::string> parts = shape;
            for (int change = static_cast<int>(rng() % 3); change > 0; --change) {
                parts[rng() % parts.size()] = pieces[rng() % pieces.size()];
            }
            for (const std::string& part : parts) line += part;
        }
        std::optional<TestResultCounts> expected;
        if (const std::optional<Captures> caps = pattern.captures(line)) {
            ++matched;
            const auto p = parse_u64(*caps->get(1));
            const auto f = parse_u64(*caps->get(2));
            const auto i = parse_u64(*caps->get(3));
            if (p && f && i) expected = TestResultCounts{*p, *f, *i};
        }
        const std::optional<TestResultCounts> read = parse_test_result_counts(line);
        ASSERT_EQ(read.has_value(), expected.has_value()) << line;
        if (!read) continue;
        EXPECT_EQ(read->passed, expected->passed) << line;
        EXPECT_EQ(read->failed, expected->failed) << line;
        EXPECT_EQ(read->ignored, expected->ignored) << line;
    }
    EXPECT_GT(matched, 5000);
}

TEST(RustGoCompaction, LocationsFramesAndGutters) {
    DictionaryManager manager;
    const std::vector<CompactCase> cases = {
        {"a cargo location", "   --> crates/server/src/main.rs:4:18", "   --> $P1/main.rs:4:18\n"},
        {"a short directory stays", "   --> src/main.rs:4:18", "   --> src/main.rs:4:18\n"},
        {"a drive letter is no location", "   --> C:\\src\\main.rs:4:18", "   --> C:\\src\\main.rs:4:18\n"},
        {"a goroutine header", "goroutine 1  [running]:", "goroutine 1 [running]:\n"},
        {"a frame", "        /usr/local/go/src/runtime/panic.go:914  +0x1f3", "\t$P2/panic.go:914 +0x1f3\n"},
        {"a diagnostic's gutter lines go but for their labels, numbered source lines stay",
         "error[E0308]: mismatched types\n  --> src/lib.rs:12:9\n   |\n12 |     let x: i32 = 5;\n   |     ^^^^^ expected i32\n"
         "   |  ---  ^^^\n   |  |\n   |  required by this bound\n   |         ++++++++\n        |   ^ another column\n\n"
         "   | after the blank line",
         "error[E0308]: mismatched types\n  --> src/lib.rs:12:9\n12 |     let x: i32 = 5;\n   | expected i32\n"
         "   | required by this bound\n        |   ^ another column\n\n   | after the blank line\n"},
        // Lines of other tools that rustc's forms fit stay as they are: a table row, a caret under
        // a test runner's source line, a sanitizer's frame, a frame of a .NET stack.
        {"a table row outside a diagnostic", "| name | size |\n|------|------|", "| name | size |\n|------|------|\n"},
        {"a sanitizer's frame", "    #1 0x5645c0c301ff in copy_name /tmp/buffers.c:7",
         "    #1 0x5645c0c301ff in copy_name /tmp/buffers.c:7\n"},
        {"another tool's indented place", "   lib/shop/client.rb:42", "   lib/shop/client.rb:42\n"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact_rust_go_text(c.text, &manager), c.expected);
    }
    EXPECT_EQ(manager.path_entries().find("$P1"), "crates/server/src");
    EXPECT_EQ(manager.path_entries().find("$P2"), "/usr/local/go/src/runtime");
    EXPECT_EQ(compact_rust_go_text("   --> crates/server/src/main.rs:4:18", nullptr), "   --> crates/server/src/main.rs:4:18\n");
}

TEST(RustGoCompaction, ErrorStatisticsFollowTheCompactedText) {
    const std::string rustc = "error[E0308]: mismatched types\n --> src/a.rs:1:1\n"
                              "error[E0425]: cannot find value y in this scope\n --> src/a.rs:2:1\n"
                              "error[E0308]: mismatched types\n --> src/a.rs:3:1\n"
                              "error: aborting due to 3 previous errors\n"
                              "For more information about an error, try rustc --explain E0308.\n";
    const std::string stats = "[ERROR_STATS] error[E0308] occurred 2 times; error[E0425] occurred 1 times; "
                              "error: aborting due to 3 previous errors; "
                              "For more information about an error, try rustc --explain E0308.\n";
    EXPECT_EQ(extract_error_code_stats(rustc), stats);
    // Codes of equal count keep their order of first appearance.
    EXPECT_EQ(extract_error_code_stats("error[E0425]: a\nerror[E0308]: b error[E0999]\n"),
              "[ERROR_STATS] error[E0425] occurred 1 times; error[E0308] occurred 1 times\n");
    EXPECT_EQ(extract_error_code_stats("error: no code\n"), "");
    // Every message and location stays, the record after them.
    std::string padded = rustc;
    padded.insert(padded.find("error[E0425]"), repeated_lines("  |          ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^", 4));
    EXPECT_EQ(compress_to_text(RustGoPlugin(), padded), rustc + stats);
    // Without any code no record; a result longer than the input gives the input.
    EXPECT_EQ(compress_to_text(RustGoPlugin(), "error: x\n --> a.rs:1:1\n  |\n  |\n"), "error: x\n --> a.rs:1:1\n");
    EXPECT_EQ(compress_to_text(RustGoPlugin(), "error[E1]: x"), "error[E1]: x");
    // A slice that its compaction shortens by less than the record, or not at all, still names
    // its code: the record goes only where it alone is longer than the slice.
    const std::string header = "error[E0425]: cannot find value `y` in this scope\n  --> src/main.rs:18:13";
    const std::string record = "[ERROR_STATS] error[E0425] occurred 1 times\n";
    EXPECT_EQ(compress_to_text(RustGoPlugin(), header + "\n   |\n18 |     let k = y + 1;\n   |             ^ not found\n"),
              header + "\n18 |     let k = y + 1;\n   | not found\n" + record);
    EXPECT_EQ(compress_to_text(RustGoPlugin(), header), header + "\n" + record);
}

TEST(RustGoCompaction, ErrorStatisticsCountEachCodeOfTheWholeInputOnce) {
    // Slices of one input: each code is written by the slice that holds its first line, with the
    // count of the whole input, whichever slice another of its lines stands in.
    const std::string first = "error[E0277]: the trait bound is not satisfied\n --> src/a.rs:1:1\n";
    const std::string second = "\x1b[1merror[E0308]\x1b[0m: mismatched types\n --> src/a.rs:2:1\n";
    // (A repeat of a line stands in the input as a block reference from its second time on, so
    // no other slice holds a code's first line once more.)
    const std::string third = "error[E0277]: `T` cannot be sent between threads safely\nerror[E0308]: expected `u8`\n"
                               "error: aborting due to 4 previous errors\n";
    const std::string input = first + second + third;
    const WholeInput whole(input);
    EXPECT_EQ(extract_error_code_stats(first, &whole), "[ERROR_STATS] error[E0277] occurred 2 times\n");
    // The slice reads the line without its escapes, as the dispatcher hands it over.
    EXPECT_EQ(extract_error_code_stats("error[E0308]: mismatched types\n --> src/a.rs:2:1\n", &whole),
              "[ERROR_STATS] error[E0308] occurred 2 times\n");
    EXPECT_EQ(extract_error_code_stats(third, &whole), "");
    // The whole input as one slice: every code once.
    const WholeInput alone(third);
    EXPECT_EQ(extract_error_code_stats(third, &alone),
              "[ERROR_STATS] error[E0277] occurred 1 times; error[E0308] occurred 1 times; "
              "error: aborting due to 4 previous errors\n");
    EXPECT_EQ(error_code_census("error[E2]: a\nerror[E10]: b error[E3]\nerror[E2]: a\n").substr(0, 6), "E10\t1\t");
}

// A line rewritten through "\r" (cargo's progress bar) is read in its last state; a "\r" that
// only ends a line rewrites nothing.
TEST(RustGoCompaction, ALineRewrittenByCarriageReturnsKeepsItsLastState) {
    const std::string rustc = "error[E0308]: mismatched types\n --> src/main.rs:2:22\n";
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"progress bar", "    Building [=====>     ] 3/10: app\r    Building [==========>] 10/10: app\n" + rustc,
         "    Building [==========>] 10/10: app\n" + rustc},
        {"an error written over a warning", rustc + "warning: unused\rerror: could not compile `app`\n",
         rustc + "error: could not compile `app`\n"},
        {"trailing carriage returns", rustc + "error: could not compile `app`\r\r",
         rustc + "error: could not compile `app`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = compress_to_text(RustGoPlugin(), c.input);
        EXPECT_EQ(out.substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(out.find('\r'), std::string::npos);
    }
    // The detection reads the last state too.
    EXPECT_TRUE(RustGoPlugin().can_handle(make_slice("compiling...\rrunning 3 tests\n")).first);
}

TEST(RustGoDecompress, OnlyFileGroupsWithReferencesChange) {
    const RustGoPlugin plugin;
    Dictionary dictionary;
    dictionary.paths["$P1"] = "/usr/local/go/src/runtime";
    dictionary.paths["$P2"] = "crates/server/src";
    const std::vector<CompactCase> cases = {
        {"a frame and a location", "\t$P1/panic.go:914 +0x1f3\n   --> $P2/main.rs:4:18\n",
         "\t/usr/local/go/src/runtime/panic.go:914 +0x1f3\n   --> crates/server/src/main.rs:4:18\n"},
        {"white space of headers and frames stays", "goroutine 7  [chan receive]:\n    name.go:12\n  localhost:8080\n",
         "goroutine 7  [chan receive]:\n    name.go:12\n  localhost:8080\n"},
        {"CRLF, foreign lines and no final line feed", "a $P1 b\r\n  $P1/x.go:3\r\nend",
         "a $P1 b\r\n  /usr/local/go/src/runtime/x.go:3\r\nend"},
        {"an unknown reference stays", "\t$P9/x.go:1\n", "\t$P9/x.go:1\n"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plugin.decompress(c.text, dictionary), c.expected);
    }
    // The plugin writes the paths of its text as references itself: no plugin runs after it, so
    // that another tool's "|" lines in its slice stay.
    EXPECT_EQ(plugin.chain_plugins(), std::vector<std::string_view>{});
}

TEST(RustGoPlugin, FillsItsRegistrySlot) {
    testing_support::expect_registry_slot("rust_go", 185, typeid(RustGoPlugin));
}

TEST(RustGoPlugin, TheDispatcherGivesEachFixtureToIt) {
    // A Rust panic carries none of the markers this plugin scores: it is read as the transcript it
    // is (its command echoed behind a prompt), whose output goes on to this plugin.
    testing_support::expect_fixtures_dispatched_to("rust_go", "rust_go",
                                                   {{"rust_panic_backtrace.log", "shell_session"}});
}

TEST(RustGoPlugin, AnErrorWordInANameIsNoSignalToKeep) {
    // The lines of passed tests and built crates go into their records; an error word in their
    // names brings none of them back behind the package line. A dropped panic still comes back.
    const RustGoPlugin plugin;
    EXPECT_EQ(compress_to_text(plugin, "=== RUN   TestAdd\n--- PASS: TestAdd (0.00s)\n=== RUN   TestErrorPath\n"
                                       "--- PASS: TestErrorPath (0.00s)\nPASS\nok  \texample.com/calc\t0.003s\n"),
              "[GO TEST] 2 passed, 0 failed\nok  \texample.com/calc\t0.003s\n");
    EXPECT_EQ(compress_to_text(plugin, "   Compiling error-chain v0.12.4\n   Compiling app v0.1.0\n"
                                       "    Finished dev [unoptimized + debuginfo] target(s) in 4.20s\n"),
              "[CARGO] Compiling 2 crates (details suppressed)\n"
              "[CARGO] Finished dev [unoptimized + debuginfo] target(s) in 4.20s\n");
    EXPECT_EQ(compress_to_text(plugin, "running 2 tests\ntest tests::error_path ... ok\nthread 'tests::b' panicked at "
                                       "src/lib.rs:9:5:\ntest tests::b ... FAILED\n\nfailures:\n    tests::b\n\n"),
              "[TEST] Running 2 tests\n[TEST] 1 passed, 1 failed, 0 ignored (details below)\ntest tests::b ... FAILED\n"
              "\nthread 'tests::b' panicked at src/lib.rs:9:5:");
}

TEST(RustGoPlugin, FramesRestoreWithTheirPathsThroughThePipelines) {
    const std::string log = read_fixture("rust_go/go_panic.log");
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    const CompressionOutput output = pipeline.compress(log);
    const RehydrationPipeline restoring(output.dictionary, default_plugins(), false, 1 << 24);
    EXPECT_EQ(restoring.run(output), log);
}

TEST(RustGoHostileInput, LargeInputsStayLinear) {
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        const std::size_t lines = scale(100000);
        std::string codes;
        for (std::size_t i = 0; i < lines; ++i) codes += fmt::format("error[E{}]: x\n", i);
        std::string frames;
        for (std::size_t i = 0; i < lines; ++i) frames += fmt::format("\t/home/dev/go/src/pkg{}/a.go:{} +0x1f\n", i, i);
        return {
            {"go RUN lines", repeated_lines("=== RUN   TestSomethingLong", lines)},
            {"cargo warning blocks", repeated_lines("warning: unused\n --> src/a.rs:1:1\n  |\n  = note: x\n", lines / 4)},
            {"distinct error codes", codes},
            {"failing tests", fmt::format("running {} tests\n", lines) + repeated_lines("test t ... FAILED", lines)},
            {"test headers", repeated_lines("running 1 test", lines)},
            {"distinct frames", frames},
            {"invalid UTF-8", repeated_lines("   --> \xff\xfe/\xc3(:1:2\n\t\xe2\x82:3 +0x1", lines / 2)},
        };
    };
    const RustGoPlugin plugin;
    testing_support::expect_each_text_handled_in_linear_time(texts, [&](const std::string& text) {
        DictionaryManager manager;
        plugin.can_handle(make_slice(text));
        const std::string out = compress_to_text(plugin, text, &manager);
        plugin.decompress(out, export_dictionary(manager));
    });
}

// The plugin's claim and compression of a text that is the whole input, as the pipeline runs them.
void claimed_and_compressed(const std::string& text) {
    const RustGoPlugin plugin;
    const WholeInput whole(text);
    DictionaryManager manager;
    testing_support::TestContext context(&manager);
    context.ctx.input = &whole;
    plugin.can_handle(make_slice(text));
    plugin.compress_in_arena(make_slice(text), context.ctx);
}

// Openers that nothing closes, and openers each closed 10^3 lines of other output later: a cargo
// test run and its result line, a go test and its verdict, a warning block and its blank line.
TEST(RustGoHostileInput, OpenersClosedFarApartOrNeverStayLinear) {
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        const std::string far = repeated_lines("plain line of another program", 1000);
        const std::string far_indented = repeated_lines("    x_test.go:3: a step of the test", 1000);
        std::string closed_later;
        for (std::size_t i = 0; i < scale(100); ++i) {
            closed_later += "running 3 tests\n" + far + "test result: ok. 3 passed; 0 failed; 0 ignored\n";
            closed_later += "=== RUN   TestA\n" + far_indented + "--- PASS: TestA (0.00s)\n";
            closed_later += "warning: unused\n --> src/a.rs:1:1\n" + far + "\n";
        }
        return {
            {"unclosed warning blocks", repeated_lines("warning: unused\n --> src/a.rs:1:1\n  |\nplain", scale(100000))},
            {"unclosed test runs", repeated_lines("running 3 tests\ntest a ... ok\n=== RUN   TestA", scale(100000))},
            {"openers closed 10^3 lines later", closed_later},
        };
    };
    testing_support::expect_each_text_handled_in_linear_time(texts, claimed_and_compressed);
}

// The passes of the go test folding, the whole input's verdicts and the error statistics grow
// linearly: the same work at n and 4n takes less than 8 times as long.
TEST(RustGoHostileInput, TestRunsCodesAndLongLinesGrowLinearly) {
    // A go test run of n results: passes, failures with their output, skips and sub-tests.
    const auto go_run = [](std::size_t n) {
        std::string run;
        for (std::size_t i = 0; i < n; ++i) {
            run += fmt::format("=== RUN   TestCase{}\n", i);
            if (i % 7 == 3) {
                run += fmt::format("    cases_test.go:{}: got {}, want {}\n--- FAIL: TestCase{} (0.00s)\n", i, i + 1, i, i);
            } else if (i % 11 == 5) {
                run += fmt::format("--- SKIP: TestCase{} (0.00s)\n", i);
            } else {
                run += fmt::format("--- PASS: TestCase{} (0.00s)\n    --- PASS: TestCase{}/sub (0.00s)\n", i, i);
            }
        }
        return run + "FAIL\n";
    };
    // Distinct error codes, each on its line; one long line holding every form many times over.
    const auto codes = [](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += fmt::format("error[E{}]: x\n --> src/a.rs:{}:1\n", i, i);
        return text;
    };
    const auto long_line = [](std::size_t n) {
        std::string line;
        for (std::size_t i = 0; i < n; ++i) {
            line += fmt::format("error[E{}]: =   --- FAIL: Test{} (0.00s) running {} tests | test result: ok. ", i, i, i);
        }
        return line + "\n";
    };
    const auto compressed = claimed_and_compressed;
    EXPECT_TRUE(testing_support::grows_linearly(25000, go_run, compressed));
    EXPECT_TRUE(testing_support::grows_linearly(25000, codes, compressed));
    EXPECT_TRUE(testing_support::grows_linearly(25000, long_line, compressed));
    // The verdicts stand in another slice: every test of this one asks the whole input.
    const auto starts_only = [&](std::size_t n) {
        std::string starts;
        std::string verdicts;
        for (std::size_t i = 0; i < n; ++i) {
            starts += fmt::format("=== RUN   TestCase{}\n    case_test.go:1: step\n", i);
            verdicts += fmt::format("--- {}: TestCase{} (0.00s)\n", i % 2 == 0 ? "PASS" : "FAIL", i);
        }
        return std::pair{starts, starts + verdicts};
    };
    EXPECT_TRUE(testing_support::grows_linearly(25000, starts_only, [](const std::pair<std::string, std::string>& texts) {
        const WholeInput whole(texts.second);
        apply_advanced_compression(texts.first, GoTestsElsewhere(&whole));
    }));
}

}  // namespace
}  // namespace brevora
