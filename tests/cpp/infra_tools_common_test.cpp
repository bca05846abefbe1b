/*
 * Pins down the text helpers shared by the infrastructure tool plugins, mostly with tables of
 * inputs and exact outputs. The helpers pick a first line, fold blanks, spot error lines, put back
 * an error that a summary lost, and join and end the result. Two tests go further and run whole
 * plugins or compactors, to check how a text ends and that a first error line appears once. The
 * order of the steps shows in the results: joined lines carry no final line feed, and a separate
 * helper adds it to match the input.
 */
#include "plugins/infra_tools_common/infra_tools_common.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/unicode.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"
#include "plugins/ansible_plugin/ansible_plugin.hpp"
#include "plugins/artifact_summary_plugin/artifact_summary_plugin.hpp"
#include "plugins/bazel_plugin/bazel_plugin.hpp"
#include "plugins/cloudformation_plugin/cloudformation_plugin.hpp"
#include "plugins/helm_plugin/helm_plugin.hpp"
#include "plugins/protobuf_plugin/protobuf_plugin.hpp"
#include "plugins/pulumi_plugin/pulumi_plugin.hpp"
#include "plugins/terraform_plugin/terraform_plugin.hpp"

namespace brevora {
namespace {

// Lines of nothing but white space are skipped, and a text made only of them appends nothing, so
// the list may still be empty afterwards. Trimming knows Unicode white space: the em space before
// "no-break" and the no-break space after it both go.
TEST(InfraToolsCommonTest, PushFirstNonEmptyLineAppendsTheFirstRealLineTrimmed) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", {}},
        {"\n\r\n \t\n", {}},
        {"   \n\t\n  terraform plan -out=tfplan  \nsecond\n", {"terraform plan -out=tfplan"}},
        {"first\r\nsecond", {"first"}},
        {"\xe2\x80\x83no-break\xc2\xa0\n", {"no-break"}},  // Unicode white space at both ends
        {"last line without feed", {"last line without feed"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        push_first_non_empty_line(lines, c.text);
        EXPECT_EQ(lines, c.expected) << c.text;
    }
    // An existing list only ever grows by one entry.
    std::vector<std::string> lines{"kept"};
    push_first_non_empty_line(lines, "a\nb\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "a"}));
}

// The match is a plain substring search without word bounds, which is why "a fatality" counts and
// "err or" does not. A rollback status counts as well, though it holds none of the words error,
// failed, panic or fatal.
TEST(InfraToolsCommonTest, IsErrorLineFindsTheKeywordsInAnyCase) {
    struct Case {
        const char* line;
        bool expected;
    };
    const Case cases[] = {
        {"UPDATE_ROLLBACK_COMPLETE", true},
        {"3 FAILED", true},
        {"Error: boom", true},
        {"kernel PANIC", true},
        {"a fatality", true},  // substrings count
        {"Warning: deprecated", false},
        {"", false},
        {"err or", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_error_line(c.line), c.expected) << c.line;
}

// A run of two or more blanks or tabs becomes one blank, but a single tab inside the text stays a
// tab, as between beta and gamma. The ends are trimmed. Unlike the trimming of a first line, this
// leaves no-break spaces alone.
TEST(InfraToolsCommonTest, CollapseBlankRunsTrimsAndFoldsRuns) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"  alpha \t  beta\tgamma  ", "alpha beta\tgamma"},
        {"a  b", "a b"},
        {"a\t\tb", "a b"},
        {"a b", "a b"},
        {"", ""},
        {" \t ", ""},
        {"x\xc2\xa0\xc2\xa0y", "x\xc2\xa0\xc2\xa0y"},  // only blanks and tabs fold
    };
    for (const Case& c : cases) EXPECT_EQ(collapse_blank_runs(c.text), c.expected) << c.text;
}

// Whether the error is lost is decided by keyword, not by comparing lines: "compacted with
// TERRORS" contains "error" in some case, so nothing is added although the input's own line is
// missing. The keyword set is narrower than that of is_error_line, as "failed" does not count
// here. The line put back is trimmed and always preceded by a line feed, even when the compacted
// text is empty.
TEST(InfraToolsCommonTest, KeepErrorSignalAppendsTheFirstErrorLineOnlyWhenLost) {
    struct Case {
        const char* input;
        const char* compacted;
        const char* expected;
    };
    const Case cases[] = {
        {"helm upgrade app\nError: UPGRADE FAILED: timed out  \nmore\n", "helm upgrade app\nRES: 3",
         "helm upgrade app\nRES: 3\nError: UPGRADE FAILED: timed out"},
        {"all good\n", "summary", "summary"},                                  // no keyword in the input
        {"x\nerror: one\n", "compacted with TERRORS", "compacted with TERRORS"},  // still present
        {"x\nFATAL: disk\n", "", "\nFATAL: disk"},                             // empty compacted text
        {"x\r\n  panic: boom\r\n", "y", "y\npanic: boom"},
        {"failed only\n", "y", "y"},  // "failed" alone is no error signal
    };
    for (const Case& c : cases) EXPECT_EQ(keep_error_signal(c.input, c.compacted), c.expected) << c.input;
}

// A summary field such as "errors=0" contains the keyword and would hide the loss of a real error.
// Lines that start with one of the given prefixes are therefore passed over when the compacted
// text is searched. In the first row that leaves only "x", so "found 3 errors in src/app.ts" is
// appended. The "!CI|ERROR|" record has no listed prefix, still counts, and keeps the second row
// unchanged.
TEST(InfraToolsCommonTest, KeepErrorSignalReadsPastCounterRecords) {
    constexpr std::array<std::string_view, 2> kCounters = {"CI|SUMMARY|", "CI|STEP|"};
    struct Case {
        const char* input;
        const char* compacted;
        const char* expected;
    };
    const Case cases[] = {
        // A count of errors is no error: the input's error line comes back.
        {"::group::deploy\r\nfound 3 errors in src/app.ts\r\n", "x\nCI|SUMMARY|errors=0 warn=0\nCI|STEP|n=deploy e=0",
         "x\nCI|SUMMARY|errors=0 warn=0\nCI|STEP|n=deploy e=0\nfound 3 errors in src/app.ts"},
        {"::group::a\npanic: boom\n", "x\nCI|SUMMARY|errors=1\n!CI|ERROR|s=a msg=panic: boom",
         "x\nCI|SUMMARY|errors=1\n!CI|ERROR|s=a msg=panic: boom"},
        {"a\nFATAL: disk\n", "FATAL: disk\nCI|SUMMARY|errors=0", "FATAL: disk\nCI|SUMMARY|errors=0"},  // first line
        {"all good\n", "CI|SUMMARY|errors=0", "CI|SUMMARY|errors=0"},  // nothing to keep
    };
    for (const Case& c : cases) EXPECT_EQ(keep_error_signal(c.input, c.compacted, kCounters), c.expected) << c.input;
    // Without counter records every line counts, the summary's field names included.
    EXPECT_EQ(keep_error_signal(cases[0].input, cases[0].compacted), cases[0].compacted);
}

// With fewer than two lines the compactor found nothing beyond a heading, so the input comes back
// whole, final line feed included. The number of entries decides, and an empty entry is joined
// like the others, giving "a\n\nc". A joined result has no line feed at its end.
TEST(InfraToolsCommonTest, JoinLinesOrOriginalNeedsTwoLines) {
    const std::string input = "terraform apply\nnothing to report\n";
    EXPECT_EQ(join_lines_or_original({}, input), input);
    EXPECT_EQ(join_lines_or_original({"terraform apply"}, input), input);
    EXPECT_EQ(join_lines_or_original({"terraform apply", "PLAN: +1 ~0 -0"}, input), "terraform apply\nPLAN: +1 ~0 -0");
    EXPECT_EQ(join_lines_or_original({"a", "", "c"}, input), "a\n\nc");
}

// Adds a line feed only if the input ends in one and the compacted text does not, so applying it
// twice changes nothing. An empty text stays empty rather than turning into a blank line, and an
// input with CR LF ends still gets a bare line feed.
TEST(InfraToolsCommonTest, KeepFinalLineFeedEndsAsTheInputEnds) {
    const struct {
        std::string_view input;
        std::string compacted;
        std::string_view result;
    } cases[] = {
        {"a\nb\n", "a", "a\n"},
        {"a\nb\n", "a\n", "a\n"},
        {"a\nb", "a", "a"},
        {"a\nb\n", "", ""},
        {"a\r\nb\r\n", "a", "a\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(keep_final_line_feed(c.input, c.compacted), c.result) << c.input;
}

// The tool plugins that compact a text into lines of their own end it as their input ends: with a
// line feed after an input that ends in one, without one after an input that does not.
TEST(InfraToolsCommonTest, ToolPluginsEndTheirTextAsTheInputEnds) {
    // The table below holds references to these plugins, so they have to be declared before it and
    // outlive it.
    const TerraformPlugin terraform;
    const AnsiblePlugin ansible;
    const HelmPlugin helm;
    const PulumiPlugin pulumi;
    const CloudformationPlugin cloudformation;
    const BazelPlugin bazel;
    const ProtobufPlugin protobuf;
    const ArtifactSummaryPlugin artifact_summary;
    const struct {
        const Plugin& plugin;
        const char* fixture;
    } cases[] = {
        {terraform, "terraform/plan_create_update_destroy_replace.txt"},
        {ansible, "ansible/run_failed.txt"},
        {helm, "helm/install.txt"},
        {pulumi, "pulumi/preview.txt"},
        {cloudformation, "cloudformation/deploy_rollback.txt"},
        {bazel, "bazel/build_failure.log"},
        {protobuf, "protobuf/errors_and_warning.txt"},
        {artifact_summary, "artifact_summary/pytest_junit.xml"},
    };
    for (const auto& c : cases) {
        // Cutting the final line feeds gives one base text, from which the three endings are made.
        // Whatever differs between the results then comes from the ending alone.
        const std::string open(trim_end_any(testing_support::read_fixture(c.fixture), "\n"));
        const std::string compacted = testing_support::compress_to_text(c.plugin, open);
        EXPECT_LT(compacted.size(), open.size()) << c.fixture;  // compacted, not handed back
        EXPECT_FALSE(compacted.ends_with('\n')) << c.fixture;
        // The expected text is built from the first result, so a final line feed in the input may
        // add one to the output but must not change anything before it.
        EXPECT_EQ(testing_support::compress_to_text(c.plugin, open + "\n"), compacted + "\n") << c.fixture;
        EXPECT_EQ(testing_support::compress_to_text(c.plugin, open + "\r\n"), compacted + "\n") << c.fixture;
    }
}

// A first line that is also an error line is kept once, on top, and not again among the error lines
// (the terraform and ansible tables hold their own such case); a first line that is not the tool's
// own keeps its white space.
TEST(InfraToolsCommonTest, CompactorsShowAFirstErrorLineOnce) {
    // The compactors differ in their parameters, some taking a second pointer. Lambdas without
    // captures convert to plain function pointers, which lets them share one column. The counts
    // leave the kept first line out: protobuf reports "0 errors, 1 warnings" below an error line
    // that names no line number, and cloudformation counts only the CREATE_COMPLETE event.
    const struct {
        const char* name;
        std::string (*compact)(std::string_view);
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {"pulumi", [](std::string_view t) { return compact_pulumi(t, nullptr); },
         "  error: update failed\n + random:index/randomPet:RandomPet pet create\n",
         "  error: update failed\nOPS: +1 ~0 -0\nA random:index/randomPet:RandomPet pet"},
        {"helm", [](std::string_view t) { return compact_helm(t); },
         "Error: INSTALLATION FAILED: timed out\nNAME: shop\nLAST DEPLOYED: today\nSTATUS: failed\n",
         "Error: INSTALLATION FAILED: timed out\nNAME: shop | LAST DEPLOYED: today | STATUS: failed"},
        {"cloudformation", [](std::string_view t) { return compact_cloudformation(t); },
         "  UPDATE_ROLLBACK_IN_PROGRESS  shop  User Initiated\nCREATE_COMPLETE  AWS::S3::Bucket  site  done\n",
         "  UPDATE_ROLLBACK_IN_PROGRESS  shop  User Initiated\nEVENTS: CREATE_COMPLETE=1\nCREATE_COMPLETE AWS::S3::Bucket site done"},
        {"protobuf", [](std::string_view t) { return compact_protobuf(t, nullptr); },
         "error: api.proto: File not found.\napi.proto:3:1: warning: Import x is unused.\n",
         "error: api.proto: File not found.\nPROTOC: 0 errors, 1 warnings\nwarning api.proto:3: Import x is unused."},
        {"bazel", [](std::string_view t) { return compact_bazel(t); }, "ERROR: Build did NOT complete successfully\nINFO: Elapsed time: 1.2s\n",
         "ERROR: Build did NOT complete successfully\nINFO: Elapsed time: 1.2s"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.compact(c.text), c.expected) << c.name;
}

// Cutting by bytes could split a UTF-8 sequence and leave invalid text. Two characters of
// "\xc3\xa9t\xc3\xa9" are three bytes, since the first takes two. A limit beyond the length
// returns the whole text, and a limit of 0 returns none of it.
TEST(InfraToolsCommonTest, TakeCharsCountsCharactersNotBytes) {
    struct Case {
        const char* text;
        std::size_t n;
        const char* expected;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 10, "abc"},
        {"abc", 0, ""},
        {"\xc3\xa9t\xc3\xa9", 2, "\xc3\xa9t"},
        {"\xf0\x9f\x98\x80\xf0\x9f\x98\x81\xf0\x9f\x98\x82", 2, "\xf0\x9f\x98\x80\xf0\x9f\x98\x81"},  // 8 bytes
        {"", 5, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(take_chars(c.text, c.n), c.expected) << c.text;
}

}  // namespace
}  // namespace brevora
