/*
 * Checks how BazelPlugin recognises a bazel transcript, shrinks it and expands it again, using
 * literal texts, recorded fixtures and large generated inputs. Three steps are tested apart:
 * can_handle decides from a slice whether a text is claimed, compact_bazel rewrites a text and may
 * return more than it was given, and compress_to_text runs the plugin as a whole, where error
 * lines survive and a text that would grow comes back as it was. The small cases compare results
 * byte for byte. The large ones count the lines that survive and check that the time taken grows
 * in step with the input.
 */
#include "plugins/bazel_plugin/bazel_plugin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/utils/lines.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::repeated_lines;
using testing_support::read_fixture;

// A bazel run claims on evidence that one pasted line cannot give: its command line with one more
// of its run's forms, or three forms of different kinds; forms as bazel writes them (exact case,
// tails checked, behind the stamps of --show_timestamps). One line never claims.
TEST(BazelDetection, ClaimsOnTheEvidenceOfARunAlwaysAt09) {
    // Several refusals are claiming texts with one thing changed, so a loosened check shows up
    // here. "# bazel build //app" counts as a command line below the prompt "root@box:/ws# ls",
    // but "# bazel build //..." with no such prompt above it is a comment, and its text is refused
    // although the same INFO line is enough after "$ bazel build //..." in the first case. A newly
    // accepted form needs a near miss beside it.
    const std::vector<testing_support::ClaimCase> cases = {
        {"$ bazel build //...\nINFO: Analyzed 5 targets (0 packages loaded, 0 targets configured).\n", true},
        {"dev@box:~/ws$ bazel test //app:all\r\nINFO: Build completed, 1 test FAILED, 12 total actions\r\n", true},
        {"bazel build //app\nsome output of a genrule\nTarget //app:main up-to-date:\n  bazel-bin/app/main\n", true},
        {"INFO: Analyzed target //a:b (1 package loaded, 3 targets configured).\nINFO: Found 1 target...\n"
         "INFO: Elapsed time: 0.412s, Critical Path: 0.10s\n",
         true},
        {"(10:02:03) INFO: Analyzed 5 targets (0 packages loaded, 0 targets configured).\n"
         "(10:02:03) INFO: Found 5 targets...\n(10:02:04) INFO: Build completed successfully, 6 total actions\n",
         true},
        {"Target //a:b up-to-date:\nExecuted 1 out of 1 test: 1 test passes.\nFAILED: Build did NOT complete successfully\n",
         true},
        // "# " is root's prompt in a transcript whose prompts show a user and a host.
        {"root@box:/ws# ls\nWORKSPACE\n# bazel build //app\nINFO: Found 1 target...\n", true},
        // One line, however exact.
        {"$ bazel build //...\n", false},
        {"INFO: Analyzed 5 targets (0 packages loaded, 0 targets configured).", false},
        {"INFO: Build completed successfully, 3 total actions", false},
        {"Target //app:main up-to-date:\n  bazel-bin/app/main\n", false},
        // Two forms without the command line.
        {"INFO: Elapsed time: 1.2s, Critical Path: 0.3s\nINFO: Build completed successfully, 3 total actions\n", false},
        // Prose, comments, indented and other commands are no command lines; short tails no forms.
        {"# bazel build //...\nINFO: Analyzed 5 targets (0 packages loaded, 0 targets configured).\n", false},
        {"    bazel build //...\nINFO: Analyzed 5 targets (0 packages loaded, 0 targets configured).\n", false},
        {"$ bazel build //docs\nINFO: Build completed in 4.2s (docs site)\nINFO: Analyzed 57 target files\n", false},
        {"$ bazel query //...\nINFO: Found 1 target...\n", false},
        {"BAZEL TEST //app:all\nINFO: Found 1 target...\n", false},
        {"$ bazel build //...\ninfo: analyzed 5 targets (0 packages loaded, 0 targets configured).\n", false},
        {"Build completed successfully\nbazel query //...\n//a:x\n", false},
        {"The committee met on Tuesday.", false},
    };
    for (const auto& c : cases) {
        // The decision and the confidence come back as a pair. Each text gets a plugin of its own,
        // so no case can lean on the one before it.
        const auto [matched, confidence] = BazelPlugin().can_handle(make_slice(c.text));
        EXPECT_EQ(matched, c.matches) << c.text;
        // Refused texts report 0.9 as well, so a caller has to read the first member of the pair
        // and must not take a high confidence for a claim.
        EXPECT_FLOAT_EQ(confidence, 0.9f);
    }
}

// compact_bazel is called directly, so its result is seen before compress_to_text does anything
// more with it. A version, query, sync or clean command in the first line leads to a record of its
// own, and other texts go through the line filter. A rewritten text has no closing newline even if
// its input had one; the one-line case keeps its newline because that text comes back untouched.
TEST(BazelCompaction, Records) {
    // Nine lines go in and seven come out: the Loading line and the process count are dropped, and
    // the path under the target loses its indentation.
    const std::string build = "$ bazel build //...\n"
                              "Loading: 0 packages loaded\n"
                              "INFO: Analyzed 5 targets (0 packages loaded, 0 targets configured).\n"
                              "INFO: Found 5 targets...\n"
                              "Target //app:main up-to-date:\n"
                              "  bazel-bin/app/main\n"
                              "INFO: Elapsed time: 0.512s, Critical Path: 0.01s\n"
                              "INFO: 1 process: 1 internal.\n"
                              "INFO: Build completed successfully, 1 total action\n";
    // Some records are built from the output and some from the command alone. The query case finds
    // four target lines, so //a:x is counted and listed twice under TARGETS[4]. The sync and clean
    // texts hold nothing beyond the command and a Loading line, yet each yields its fixed
    // sentence. A version text needs a label to become a VER line; with only a build target it
    // falls through to the filter, which keeps the target and drops the build time.
    const std::vector<CompactCase> cases = {
        {"a build keeps its informative lines", build,
         "$ bazel build //...\n"
         "INFO: Analyzed 5 targets (0 packages loaded, 0 targets configured).\n"
         "INFO: Found 5 targets...\n"
         "Target //app:main up-to-date:\n"
         "bazel-bin/app/main\n"
         "INFO: Elapsed time: 0.512s, Critical Path: 0.01s\n"
         "INFO: Build completed successfully, 1 total action"},
        {"test verdicts in generic mode, blank runs collapsed",
         "$ bazel test //app:all\n//app:unit_test        PASSED in 0.3s\n//app:other_test FAILED\n//app:plain\n"
         "//app:broken has an error\n",
         "$ bazel test //app:all\n//app:unit_test PASSED in 0.3s\n//app:other_test FAILED\n//app:broken has an error"},
        {"after a Target line only indented lines count, until an INFO line",
         "$ bazel test //app:all\nTarget //app:bin built\n   \t  \n  bazel-bin/app/bin\n//app:unit_test PASSED in 0.3s\n"
         "INFO: Found 1 target\n//app:unit_test PASSED in 0.3s\n",
         "$ bazel test //app:all\nTarget //app:bin built\n\nbazel-bin/app/bin\nINFO: Found 1 target\n"
         "//app:unit_test PASSED in 0.3s"},
        // Only the paths right under a target's result are bazel's; other indented lines stay as
        // written.
        {"indented lines that are no target's paths stay as written",
         "$ bazel test //app:all\nTarget //app:bin built\n  bazel-bin/app/bin\n//app:unit_test PASSED in 0.3s\n"
         "   \t  \n  out/a   b\n    #0 0x4f in main\nINFO: Found 1 target\n",
         "$ bazel test //app:all\nTarget //app:bin built\nbazel-bin/app/bin\n   \t  \n  out/a   b\n    #0 0x4f in main\n"
         "INFO: Found 1 target"},
        {"a version with label and target", "$ bazel version\nBuild label: 7.0.2\nBuild target: //src:server_deploy.jar\n",
         "$ bazel version\nVER 7.0.2 target=//src:server_deploy.jar"},
        {"a version with a label only", "$ Bazel Version\n  Build label: 6.4.0\n", "$ Bazel Version\nVER 6.4.0"},
        {"a version without a label goes on to the line filter",
         "$ bazel version\nBuild target: //src:server\nBuild time: today\n",
         "$ bazel version\nBuild target: //src:server"},
        {"a query lists its targets, repeats kept", "$ bazel query //...\n//a:x\n//a:y\n  //b:z\n//a:x\n",
         "$ bazel query //...\nTARGETS[4]: //a:x, //a:y, //b:z, //a:x"},
        {"a query without targets counts none", "$ bazel query //...\nLoading: 0 packages loaded\n",
         "$ bazel query //...\nTARGETS: 0"},
        {"a sync run", "$ bazel sync\nLoading: 0 packages loaded\n", "$ bazel sync\nSYNC: repositories up-to-date"},
        {"a clean run", "$ bazel clean --expunge\nLoading:\n", "$ bazel clean --expunge\nCLEAN: output base removed"},
        {"a label line of an unnamed run", "label report\nBuild label: 5.0\n", "label report\nBuild label: 5.0"},
        {"a first line the filter keeps stands twice", "INFO: Analyzed 1 target\nLoading: 0 packages loaded\n",
         "INFO: Analyzed 1 target\nINFO: Analyzed 1 target"},
        // bazel's progress goes only in the forms bazel writes; a script's lines that open alike,
        // and a command that make or a script echoes without a prompt, stay.
        {"progress in bazel's forms",
         "$ bazel build //app\nLoading: \nLoading: 3 packages loaded; currently loading: app\nLoading: 1 package loaded\n"
         "Analyzing: target //app:main (4 packages loaded, 0 targets configured)\n"
         "Analyzing: 6 targets (42 packages loaded, 611 targets configured)\nINFO: Found 1 target...\n",
         "$ bazel build //app\nINFO: Found 1 target..."},
        {"other lines that open alike",
         "$ ./deploy.sh\nLoading: config from /etc/app.yml\nAnalyzing: 12 files\nLoading: 3 packages loaded twice\n"
         "bazel build //app:main\nINFO: From a script: hello\nINFO: Found 1 target...\n",
         "$ ./deploy.sh\nLoading: config from /etc/app.yml\nAnalyzing: 12 files\nLoading: 3 packages loaded twice\n"
         "bazel build //app:main\nINFO: From a script: hello\nINFO: Found 1 target..."},
        // The output of a test that bazel frames goes, but for its error lines, up to the row of
        // "=" that closes it; an opening without that row in the text drops nothing.
        {"a test's output goes up to its closing row",
         "$ bazel test //app:all\nINFO: From Testing //app:t:\n==================== Test output for //app:t:\n"
         "expected 3, got 4\nassertion failed: total\n================================================================================\n"
         "rollout step 2\nINFO: Found 1 target...\n",
         "$ bazel test //app:all\nassertion failed: total\nrollout step 2\nINFO: Found 1 target..."},
        {"an opening without its closing row drops nothing",
         "$ bazel test //app:all\n==================== Test output for //app:t:\nexpected 3, got 4\n  rollout step 2\n"
         "INFO: Found 1 target...\n==== not a closing row\n",
         "$ bazel test //app:all\n==================== Test output for //app:t:\nexpected 3, got 4\n  rollout step 2\n"
         "INFO: Found 1 target...\n==== not a closing row"},
        {"a row of another width closes nothing",
         "$ bazel test //app:all\n==================== Test output for //app:t:\nShop\n" + std::string(57, '=') +
             "\nexpected 3, got 4\n" + std::string(81, '=') + "\n",
         "$ bazel test //app:all\n==================== Test output for //app:t:\nShop\n" + std::string(57, '=') +
             "\nexpected 3, got 4\n" + std::string(81, '=')},
        {"an interrupted run's opening closes at no later run's row",
         "$ bazel test //app:all\n==================== Test output for //app:a:\nexpected 3, got 4\n$ ./deploy.sh\n"
         "==> Pushing image\n==================== Test output for //app:t:\nexpected 5, got 6\n"
         "================================================================================\nINFO: Found 1 target...\n",
         "$ bazel test //app:all\n==================== Test output for //app:a:\nexpected 3, got 4\n$ ./deploy.sh\n"
         "==> Pushing image\nINFO: Found 1 target..."},
        {"a row of \"=\" before the opening closes nothing",
         "$ bazel test //app:all\n================================================================================\n"
         "INFO: Found 1 target...\n==================== Test output for //app:t:\nexpected 3, got 4\n",
         "$ bazel test //app:all\n================================================================================\n"
         "INFO: Found 1 target...\n==================== Test output for //app:t:\nexpected 3, got 4"},
        {"a typed command after the first line goes", "$ ls\nWORKSPACE\n$ bazel build //app\nINFO: Found 1 target...\n",
         "$ ls\nWORKSPACE\nINFO: Found 1 target..."},
        {"one line comes back as it is", "  INFO:  nothing to see\n", "  INFO:  nothing to see\n"},
        {"an empty text", "", ""},
    };
    for (const CompactCase& c : cases) {
        // The trace adds the case's name to a failure, which would otherwise point at the one
        // assertion the whole table shares.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact_bazel(c.text), c.expected);
    }
}

// --show_timestamps puts "(hh:mm:ss) " before the lines bazel writes: each reads as the line
// behind its stamp, and a kept line keeps its stamp.
TEST(BazelCompaction, StampedLinesReadAsTheLinesBehindTheirStamps) {
    constexpr std::string_view kStamp = "(10:02:03) ";
    const std::string log = read_fixture("bazel/test_run.log");
    // The command line, with its newline, is set apart because it is typed at the prompt and not
    // written by bazel, so it carries no stamp in either text.
    const std::string command = log.substr(0, log.find('\n') + 1);
    std::string stamped = command;
    for (const std::string_view line : lines(std::string_view(log).substr(command.size()))) {
        stamped += std::string(kStamp) + std::string(line) + "\n";
    }
    std::string expected;
    // The result is held in a variable because the loop below walks views of its lines; views into
    // a temporary string could outlive it.
    const std::string unstamped_out = compact_bazel(log);
    for (const std::string_view line : lines(unstamped_out)) {
        // A result "cmd\nA\nB" becomes "cmd\n(10:02:03) A\n(10:02:03) B". The first line is the
        // one met while expected is still empty, and it gets no stamp. Putting the newline in
        // front of each later line leaves none at the end, which matches what compact_bazel
        // returns.
        expected += (expected.empty() ? std::string(line) : "\n" + std::string(kStamp) + std::string(line));
    }
    // Without these two checks the comparison could hold for a result that had lost both the
    // summary and the verdicts, since expected is derived from the plugin's own output.
    EXPECT_NE(unstamped_out.find("INFO: Elapsed time"), std::string::npos);
    EXPECT_NE(unstamped_out.find("PASSED in 0.4s"), std::string::npos);
    EXPECT_EQ(compact_bazel(stamped), expected);

    // bazel's own transcript: the lines after the target's paths are stamped, the target's are not.
    EXPECT_EQ(compact_bazel(read_fixture("bazel/build_timestamps.log")),
              "$ bazel build --color=no --curses=no --show_timestamps --spawn_strategy=local //orders:receipt\n"
              "(09:33:31) INFO: Analyzed target //orders:receipt (5 packages loaded, 8 targets configured).\n"
              "(09:33:31) INFO: Found 1 target...\n"
              "Target //orders:receipt up-to-date:\n"
              "bazel-bin/orders/receipt.txt\n"
              "(09:33:32) INFO: Elapsed time: 1.617s, Critical Path: 0.12s\n"
              "(09:33:32) INFO: 3 processes: 1 internal, 2 local.\n"
              "(09:33:32) INFO: Build completed successfully, 3 total actions\n"
              "(09:33:32) INFO: Build completed successfully, 3 total actions");
    // Only a clock time is a stamp: behind "(v1.2.3) " stands no line of bazel's, so the line
    // stays as written.
    EXPECT_EQ(compact_bazel("$ bazel build //a\nTarget //a:b up-to-date:\n(v1.2.3) INFO: Elapsed time: 1s\nLoading: 1 packages loaded\n"),
              "$ bazel build //a\nTarget //a:b up-to-date:\n(v1.2.3) INFO: Elapsed time: 1s");
}

TEST(BazelPlugin, KeepsAnErrorLineTheFilterDropped) {
    // The error line stands right behind a target's path and has to survive the whole compression;
    // of the five lines only the Loading line is lost. The result ends in a newline as its input
    // does, which compact_bazel alone would not give.
    const std::string log = "$ bazel build //app:main\n"
                            "Target //app:main up-to-date:\n"
                            "  bazel-bin/app/main\n"
                            "ERROR: /ws/app/BUILD:3:10: missing input file\n"
                            "Loading: 1 packages loaded\n";
    EXPECT_EQ(compress_to_text(BazelPlugin(), log),
              "$ bazel build //app:main\nTarget //app:main up-to-date:\nbazel-bin/app/main\n"
              "ERROR: /ws/app/BUILD:3:10: missing input file\n");
    // In generic mode the same line is kept where it stands.
    EXPECT_EQ(compact_bazel("$ bazel build //app:main\nERROR: /ws/app/BUILD:3:10: missing input file\nLoading: \n"),
              "$ bazel build //app:main\nERROR: /ws/app/BUILD:3:10: missing input file");
}

TEST(BazelPlugin, EscapesAreRemovedAndTheGuardComparesWithTheInput) {
    // Each \x1b ends at the "[" because that is no hex digit; a digit or a letter from a to f in
    // its place would be read into the same character. Codes stand in front of both the command
    // and the Loading line, so the expected result also shows that lines are matched with the
    // codes already taken out.
    const std::string log =
        "\x1b[32m$ bazel build //app\x1b[0m\nINFO: Analyzed 1 target\n\x1b[1mLoading: 0 packages loaded\x1b[0m\n";
    EXPECT_EQ(compress_to_text(BazelPlugin(), log), "$ bazel build //app\nINFO: Analyzed 1 target\n");
    // A text that compacts to more than it is comes back as it was given.
    const std::string grows = "bazel build\nINFO: Analyzed 1 target";
    // Nothing in this text can be dropped, while a first line that the filter keeps is written
    // twice, as a case of the table above shows. The compaction is therefore longer than the
    // input, and the input is returned, here without a closing newline because it had none.
    EXPECT_EQ(compress_to_text(BazelPlugin(), grows), grows);
}

TEST(BazelPlugin, FillsItsRegistrySlotAndExpandsReferences) {
    // Ties the plugin's name, its number in the registry and its concrete type together, so a
    // change to the registry entry has to be repeated here.
    testing_support::expect_registry_slot("bazel", 95, typeid(BazelPlugin));
    Dictionary dictionary;
    dictionary.paths["$P3"] = "/home/dev/ws";
    // A reference is replaced only where its name ends: "$P3/BUILD" becomes "/home/dev/ws/BUILD",
    // while "$P3x" is a longer name that the dictionary does not hold and stays as it is. The
    // "\r\n" has to come through unchanged.
    EXPECT_EQ(BazelPlugin().decompress("ERROR: $P3/BUILD:1:2\r\n$P3x", dictionary), "ERROR: /home/dev/ws/BUILD:1:2\r\n$P3x");
}

// The winner for a fixture depends on the other registered plugins too, so a change to what one of
// them claims can break this test with no change to the bazel plugin.
TEST(BazelPlugin, TheDispatcherGivesBuildAndTestFixturesToIt) {
    // Version, query, sync and clean output names none of the plugin's keywords, so it does not
    // claim it: a listing of paths wins the path plugin, plain lines after a "$ " command line
    // the shell session plugin.
    const std::map<std::string, std::string> others = {
        {"clean.log", "shell_session"}, {"query.log", "smart_path"}, {"sync.log", "shell_session"},
        {"version.log", "shell_session"}, {"version_label.log", "shell_session"},
    };
    testing_support::expect_fixtures_dispatched_to("bazel", "bazel", others);
}

TEST(BazelPlugin, FixtureRecords) {
    // The dispatcher test above expects other plugins to win the query and clean fixtures, so
    // their records are reached here by calling compact_bazel directly.
    EXPECT_EQ(compact_bazel(read_fixture("bazel/query.log")),
              "$ bazel query //...\nTARGETS[4]: //orders:receipt, //orders:ledger, //orders:invoice_test, //orders:invoice");
    EXPECT_EQ(compact_bazel(read_fixture("bazel/clean.log")), "$ bazel clean --color=no --curses=no\nCLEAN: output base removed");
    // The searches below begin with a newline, so the text found must open a line and cannot be a
    // quotation inside another one. A failure prints the full output, as the fixture alone would
    // not show what was lost.
    const std::string failure = compress_to_text(BazelPlugin(), read_fixture("bazel/build_failure.log"));
    EXPECT_NE(failure.find("\nERROR: /tmp/orders-ws/orders/BUILD:3:8: Executing genrule //orders:ledger failed"),
              std::string::npos)
        << failure;
    EXPECT_NE(failure.find("\nFAILED: Build did NOT complete successfully"), std::string::npos) << failure;
}

TEST(BazelHostileInput, LargeInputsStayLinear) {
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        return {
            {"targets", "$ bazel build //...\n" + repeated_lines("Target //app:main up-to-date:\n  bazel-bin/app/main", scale(50000))},
            {"a query", "$ bazel query //...\n" + repeated_lines("//a:target_with_a_long_name", scale(100000))},
            {"verdicts", "$ bazel test //...\n" + repeated_lines("//a:t        PASSED in 0.1s", scale(100000))},
            {"invalid UTF-8", repeated_lines("bazel build \xff\xfe INFO: analyzed \xc3(", scale(100000))},
        };
    };
    testing_support::expect_each_text_handled_in_linear_time(texts, [](const std::string& text) {
        // The output may equal the input but never exceed it, whether or not the text has anything
        // to drop.
        EXPECT_LE(compress_to_text(BazelPlugin(), text).size(), text.size());
    });
}

// Occurrences of `part` in `text`.
std::size_t occurrences(std::string_view text, std::string_view part) {
    // Matches do not overlap, because the search resumes behind the last match: "aa" is found
    // twice in "aaaa". The part must hold at least one character, since its length is the step
    // forward and a step of zero would find the same place for ever.
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Openings of a test's output that no row of "=" closes, and openings each closed 10^3 lines
// later: linear time, and every line of an unclosed frame comes back.
TEST(BazelHostileInput, FramesOpenAndClosedFarApartStayLinear) {
    // A command line and one more form are enough for can_handle, so the texts built on this
    // opening are claimed and their frames really reach the compaction.
    constexpr std::string_view kRun = "$ bazel test //...\nINFO: Found 1 target...\n";
    constexpr std::string_view kOpening = "==================== Test output for //app:t:";
    constexpr std::string_view kClosing = "================================================================================";
    const auto texts = [&](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        std::string closed_later(kRun);
        // A block is 1000 openings followed by 1000 closing rows, so the first opening has 999
        // others between it and the nearest row. Looking ahead afresh from each opening would
        // visit about 500,000 lines for a block of 2000.
        for (std::size_t block = 0; block < scale(100); ++block) {
            closed_later += repeated_lines(kOpening, 1000) + repeated_lines(kClosing, 1000);
        }
        // In the first text the search for a closing row can only end at the end of the text. It
        // has 200,000 lines before scaling, so 100,000 openings that each searched the rest, on
        // average 100,000 lines, would make about 10^10 visits.
        return {
            {"unclosed openings", std::string(kRun) + repeated_lines(std::string(kOpening) + "\nexpected 3, got 4", scale(100000))},
            {"openings closed 10^3 lines later", closed_later},
        };
    };
    testing_support::expect_each_text_handled_in_linear_time(texts, [&](const std::string& text) {
        // A refused text could pass the checks below without its frames having been looked at, so
        // the claim is asserted first.
        EXPECT_TRUE(BazelPlugin().can_handle(make_slice(text)).first);
        const std::string out = compress_to_text(BazelPlugin(), text);
        // The body line has to come back only where no row closes the frame. The other text holds
        // openings and rows alone, with no body line to count.
        if (text.find(kClosing) == std::string::npos) {
            EXPECT_EQ(occurrences(out, "expected 3, got 4"), occurrences(text, "expected 3, got 4"));
        }
    });
}

// Bazel's lines of every kind, in the order of a run, between which the lines of other output go.
constexpr std::string_view kRunLines[] = {
    "$ bazel test //...",
    "Loading: 0 packages loaded",
    "Analyzing: 6 targets (0 packages loaded, 0 targets configured)",
    "INFO: Analyzed 6 targets (42 packages loaded, 611 targets configured).",
    "INFO: Found 3 targets and 3 test targets...",
    "[12 / 40] Compiling app/main.cc; 1s linux-sandbox",
    "ERROR: /ws/app/BUILD:3:10: Compiling app/main.cc failed: (Exit 1)",
    "==================== Test output for //app:unit_test:",
    "expected 3, got 4",
    "================================================================================",
    "Target //app:main up-to-date:",
    "  bazel-bin/app/main",
    "INFO: Elapsed time: 4.182s, Critical Path: 2.31s",
    "INFO: 12 processes: 5 internal, 7 linux-sandbox.",
    "INFO: Build completed, 1 test FAILED, 12 total actions",
    "//app:unit_test                                            FAILED in 0.3s",
    "Executed 3 out of 3 tests: 2 tests pass and 1 fails locally.",
    "(10:02:03) INFO: Build completed successfully, 3 total actions",
};

// Index in kRunLines of the line that opens a test's output; the next entry is the body and the
// one after it the closing row. It has to move with the array: with a wrong index, other output
// would land inside the frame, be dropped with it, and upset the counts below.
constexpr std::size_t kTestOutputOpening = 7;

// 10^5 lines of bazel's forms mixed with lines of other output, and one line of 10 MB holding every
// form: both take time linear in their size; every line of other output and every error line of
// bazel's comes back, and the long line (one line claims nothing) keeps its bytes.
TEST(BazelHostileInput, MixedFormsAndOneLongLineLoseNothing) {
    // Builds a text from a number of bazel lines; the lines of other output come on top of that
    // number. Being a function of the size, it serves both the single large text and the growth
    // check.
    const auto mixed = [](std::size_t lines) {
        std::string text;
        for (std::size_t i = 0; i < lines; ++i) {
            // The forms repeat in cycles of 18. Since 7 and 18 share no factor, the places picked
            // by i % 7 == 3 fall behind each form in turn: i = 3 is form 3, i = 24 is form 6, and
            // i = 80 is form 8, which is skipped as it lies inside the frame.
            const std::size_t form = i % std::size(kRunLines);
            text.append(kRunLines[form]).push_back('\n');
            // Not within the output of a test, which bazel frames and which goes.
            if (i % 7 == 3 && form != kTestOutputOpening && form != kTestOutputOpening + 1) {
                text += "other output " + std::to_string(i) + "\n";
            }
        }
        return text;
    };
    const std::string text = mixed(100'000);
    // An assertion that ends the test, because the counts below say nothing about the compaction
    // if the text is not claimed.
    ASSERT_TRUE(BazelPlugin().can_handle(make_slice(text)).first);
    const std::string out = compress_to_text(BazelPlugin(), text);
    // Output equal to the input would satisfy the three counts below, so this line shows that
    // something was in fact dropped.
    EXPECT_LT(out.size(), text.size());
    EXPECT_EQ(occurrences(out, "other output "), occurrences(text, "other output "));
    // The leading newline ties the count to lines that begin with the error. No error is missed by
    // it, since the text starts with the command line.
    EXPECT_EQ(occurrences(out, "\nERROR: /ws/app/BUILD:3:10:"), occurrences(text, "\nERROR: /ws/app/BUILD:3:10:"));
    // One space before FAILED fits both sides: the input pads the verdict with many spaces and the
    // output may keep just one. The summary "1 test FAILED, 12 total actions" does not match, as a
    // comma follows the word there.
    EXPECT_EQ(occurrences(out, " FAILED in 0.3s"), occurrences(text, " FAILED in 0.3s"));
    EXPECT_TRUE(testing_support::grows_linearly(25'000, mixed, [](const std::string& t) { return compress_to_text(BazelPlugin(), t); }));

    // The forms are joined by spaces behind a leading word, so the result is a single line in
    // which no form stands at the start.
    std::string forms = "log";
    for (const std::string_view line : kRunLines) forms.append(" ").append(line);
    // The division rounds down, so a line falls short of the requested size by less than one copy
    // of forms. A size below forms.size() would leave nothing but the newline.
    const auto long_line = [&](std::size_t bytes) { return testing_support::repeated(forms, bytes / forms.size()) + "\n"; };
    const std::string line = long_line(10'000'000);
    EXPECT_FALSE(BazelPlugin().can_handle(make_slice(line)).first);
    // Compared through a helper and EXPECT_TRUE, since EXPECT_EQ would write both strings of about
    // 10 MB into a failure message.
    EXPECT_TRUE(testing_support::same_long_text(compress_to_text(BazelPlugin(), line), line));
    // Both calls run inside the measured function, so neither recognising nor compressing a long
    // line may grow faster than its length. The pair hands both results back, so that neither call
    // is left without a use.
    EXPECT_TRUE(testing_support::grows_linearly(10'000'000 / 4, long_line, [](const std::string& t) {
        return std::pair(BazelPlugin().can_handle(make_slice(t)).first, compress_to_text(BazelPlugin(), t));
    }));
}

}  // namespace
}  // namespace brevora
