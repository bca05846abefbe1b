// The Bazaar module: its parser objects, block tests, modes, command rules, log and entries, on
// tables of cases and on real transcripts (tests/data/vcs/bzr).

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linear_growth.hpp"
#include "plugins/vcs_bzr_plugin/bzr_commands.hpp"
#include "plugins/vcs_bzr_plugin/bzr_line_rules.hpp"
#include "plugins/vcs_bzr_plugin/bzr_log_output.hpp"
#include "plugins/vcs_bzr_plugin/bzr_parsers.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"
#include "route_test_support.hpp"
#include "vcs_tool_test_support.hpp"

namespace brevora {
namespace {

using testing_support::expect_compactors_keep_failures;
using testing_support::expect_lines_cases;
using testing_support::expect_reviewed_transcripts;
using testing_support::FixedParser;
using testing_support::read_transcript;
using testing_support::repeated;
using testing_support::ScopedRouteTable;
using testing_support::grows_linearly;
using testing_support::TranscriptEntries;
using testing_support::VcsEntry;
using vcs_bzr_plugin::process_parser;

// The returned function holds a reference to the parser, not a copy, so the parser must outlive
// it. A temporary such as BzrPullParser{} in the argument of a call lives until that call ends,
// which is enough for expect_lines_cases. A function that is returned or stored needs a parser
// that lives longer.
std::function<std::string(std::string_view)> parsed_by(const VcsCommandParser& parser) {
    return [&parser](std::string_view text) { return process_parser(parser, text); };
}

// ---- Parser objects --------------------------------------------------------------------------

TEST(BzrParsers, RevisionCounts) {
    // The count may follow several spaces and a "+", and the word "revisions" is not needed.
    // 18446744073709551615 is the largest 64-bit value. One more gives nullopt instead of wrapping
    // to 0. The prefix is matched with its case, and a minus sign, a missing number or another
    // word in its place gives no count.
    const std::tuple<std::string_view, std::string_view, std::optional<std::uint64_t>> cases[] = {
        {"Pulled 3 revisions.", "Pulled ", 3},
        {"Pulled +7 revisions", "Pulled ", 7},
        {"Pulled   18446744073709551615", "Pulled ", 18446744073709551615u},
        {"Pulled 18446744073709551616 revisions.", "Pulled ", std::nullopt},
        {"pulled 7", "Pulled ", std::nullopt},
        {"Pulled revision 5.", "Pulled ", std::nullopt},
        {"Pulled -3", "Pulled ", std::nullopt},
        {"Pulled +", "Pulled ", std::nullopt},
        {"Pulled ", "Pulled ", std::nullopt},
        {"Branched 12 revisions.", "Branched ", 12},
    };
    for (const auto& [line, prefix, expected] : cases) EXPECT_EQ(parse_bzr_revision_count_line(line, prefix), expected) << line;
    // The total has its own reader with a fixed prefix. Comparing the optional with a plain 10u
    // also fails when it is empty.
    EXPECT_EQ(parse_bzr_total_revisions_line("Total 10 revisions"), 10u);
    EXPECT_EQ(parse_bzr_total_revisions_line("Total -3"), std::nullopt);
}

// Counts are gathered over the whole text and written first, so "Pulled 3 revisions." on the last
// line still leads the result. The last count read wins: 3, then 4, with a total of 10, gives
// "pull 4/10 revs". The command echo goes once other lines remain, but a lone echo is kept, so the
// result is not empty.
TEST(BzrParsers, PullAndPush) {
    expect_lines_cases(parsed_by(BzrPullParser{}), {
        {{"bzr pull", "All changes applied successfully.", "Now on revision 5.", "Pulled 3 revisions."},
         "pull 3 revs\nAll changes applied successfully.\nNow on revision 5."},
        {{"BZR PULL", "Pulled 3 revisions.", "Total 10 revisions", "Pulled   4 revisions."}, "pull 4/10 revs"},
        {{"Total 7 revisions", "M  a.c"}, "total 7 revs\nM a.c"},
        {{"Pulled revision 5.", "Total -3"}, "Pulled revision 5.\nTotal -3"},
        {{"bzr pull"}, "bzr pull"},
    });
    // The advice lines fold into one only when the "--remember" line is there; otherwise the short
    // "push: no remote" stands. A command with a location becomes "push lp:x", while one without
    // is dropped in favour of the lines that follow.
    expect_lines_cases(parsed_by(BzrPushParser{}), {
        {{"No remote branch to push to.", "To push to a branch, use:", "bzr push --remember LOCATION"},
         "push: no remote -> --remember LOCATION"},
        {{"No remote branch to push to."}, "push: no remote"},
        {{"bzr push lp:x", "Pushed up to revision 4."}, "push lp:x\nPushed up to revision 4."},
        {{"bzr push"}, "bzr push"},
        {{"bzr push ", "brz: ERROR:   No push location known or specified."}, "brz: ERROR: No push location known or specified."},
    });
}

TEST(BzrParsers, MergeResolveBranch) {
    // Only the words before the source are replaced, so two spaces after the colon survive as
    // "merge  /srv". Without a source the line stays as it was. The success line is matched in any
    // case.
    expect_lines_cases(parsed_by(BzrMergeParser{}), {
        {{"bzr merge", "Merging from: /srv/trunk", "Merging from:  /srv", "Merging from:", "ALL CHANGES APPLIED SUCCESSFULLY.",
          "src/main.c", "Text  conflict in a.c"},
         "merge /srv/trunk\nmerge  /srv\nMerging from:\napplied\nsrc/main.c\nText conflict in a.c"},
    });
    // The header switches on a state in which path lines count as resolved. A repeated command
    // leaves that state on, so src/b.c is still marked. A line that is no path ends it: b.c after
    // "not a path" stays plain, as does src/x.c before the header.
    expect_lines_cases(parsed_by(BzrResolveParser{}), {
        {{"bzr resolve", "Resolved conflicts in:", "src/a.c", "bzr resolve", "src/b.c"}, "ST:resolved src/a.c\nST:resolved src/b.c"},
        {{"src/x.c", "resolved CONFLICTS in:", "a.c", "not a path", "b.c"}, "src/x.c\nST:resolved a.c\nnot a path\nb.c"},
    });
    // Of several commands only the last is kept, here b and not a. "Branched x revisions." has no
    // number to read and passes through unchanged.
    expect_lines_cases(parsed_by(BzrBranchParser{}), {
        {{"bzr branch lp:proj work", "Branched 12 revisions."}, "branch lp:proj work\n12 revs"},
        {{"bzr branch a", "bzr branch  b ", "Branched x revisions."}, "branch b\nBranched x revisions."},
        {{"bzr branch "}, "bzr branch"},
    });
}

TEST(BzrParsers, Diff) {
    expect_lines_cases(parsed_by(BzrDiffParser{}), {
        {{"bzr diff -r 3", "=== modified file 'src/a.c'", "--- src/a.c", "+++ src/a.c", "@@ -1,2 +1,2 @@", " keep  ", "-old",
          "+new", "", "=== added file 'x.c'", "===", "------", "--", "src/lib/util.c", "Binary files differ: x"},
         "DIFF://src/a.c\n--- src/a.c\n+++ src/a.c\n@@ -1,2 +1,2 @@\n keep  \n-old\n+new\n=== added file 'x.c'\n--\n"
         "src/lib/util.c\nBinary files differ: x"},
        // Hunk content is never a ruling or a file header.
        {{"@@ -1 +1 @@", " =====", "---", "+++ x", "=== modified file 'b.c'", "---", "index 1..2"},
         "@@ -1 +1 @@\n =====\n---\n+++ x\nDIFF://b.c\nindex 1..2"},
        {{"=== modified file '(x)'"}, "=== modified file '(x)'"},
    });
}

// ---- Block tests and the runner --------------------------------------------------------------

void expect_blocks(std::string_view text, bool status, bool log) {
    EXPECT_EQ(is_bzr_status_block(text), status) << text;
    EXPECT_EQ(is_bzr_log_block(text), log) << text;
    // The command test has to give the same answer as the status block test on every text passed
    // here, so both share one expected value.
    EXPECT_EQ(is_bzr_status_command(text), status) << text;
}

// "resolve" belongs to the status family although it has its own parser, and "diff" belongs to
// neither family. The program word is matched in any case but must be "bzr": "brz status" is in
// neither, and nor is a bare "bzr".
TEST(BzrBlockTests, ShippedRouteTable) {
    const std::tuple<std::string_view, bool, bool> cases[] = {
        {"bzr status", true, false},  {"bzr st -S", true, false},   {"BZR resolve a.c", true, false},
        {"bzr log -l 3", false, true}, {"bzr pull", false, true},   {"bzr push x", false, true},
        {"bzr merge ../b", false, true}, {"bzr branch a b", false, true}, {"bzr commit -m x", false, true},
        {"brz status", false, false}, {"bzr diff", false, false},   {"bzr", false, false},
        {"svn status", false, false}, {"", false, false},
    };
    for (const auto& [text, status, log] : cases) expect_blocks(text, status, log);
}

TEST(BzrBlockTests, EmptyRouteTable) {
    // The table object lives to the end of the test, so the block tests and both status calls
    // below run with it in place. Even "bzr status" is then no status block, which shows that the
    // answer comes from the routes and not from words fixed in the code.
    const ScopedRouteTable table;
    for (const std::string_view text : {"bzr status", "bzr log", "bzr resolve"}) expect_blocks(text, false, false);
    // Without a route "bzr status" takes the generic mode: its "!" marks and no "ST:[CLEAN]".
    EXPECT_EQ(compact_bzr_status_for_ai("bzr status\nCommitted revision 2.\nbzr: ERROR: Not a branch: x\n"),
              "bzr status\n!bzr: ERROR: Not a branch: x");
    // HeaderStep feeds in this same text under the shipped routes and gets the clean status, so
    // the route alone makes the difference.
    EXPECT_EQ(compact_bzr_status_for_ai("bzr status\n\t\t\t\t\t\t\t\t\t\t\t\n\n"), "bzr status\n\t\t\t\t\t\t\t\t\t\t\t\n\n");
}

// The cases separate two results of a parser. No result at all returns the text untouched, with
// its line breaks. A result whose lines are all blank means a clean tree and gives the trimmed
// command line plus "ST:[CLEAN]". If the text is blank too, the command part is empty and the
// result starts with a line break. A result with content is returned without a command line in
// front.
TEST(BzrProcessParser, FallbackAndClean) {
    EXPECT_EQ(process_parser(FixedParser(std::nullopt), "bzr st\n\n"), "bzr st\n\n");
    EXPECT_EQ(process_parser(FixedParser(VcsLines{VcsLine::text_line(" \t"), VcsLine::other("")}), "\n  bzr st  \nx"),
              "bzr st\nST:[CLEAN]");
    EXPECT_EQ(process_parser(FixedParser(VcsLines{VcsLine::text_line(" ")}), " \n"), "\nST:[CLEAN]");
    EXPECT_EQ(process_parser(FixedParser(VcsLines{VcsLine::status("resolved", "a.c")}), "x"), "ST:resolved a.c");
}

// ---- The header step -------------------------------------------------------------------------

TEST(BzrEntries, HeaderStep) {
    // A line break alone after the command: the clean status is longer than the text.
    EXPECT_EQ(compact_bzr_status_for_ai("bzr status\n"), "bzr status\n");
    // With white space that makes the text long enough, the clean status stands.
    EXPECT_EQ(compact_bzr_status_for_ai("bzr status\n\t\t\t\t\t\t\t\t\t\t\t\n\n"), "bzr status\nST:[CLEAN]");
    // The text has 11 + 30 + 1 = 42 bytes and the clean result 10 + 1 + 10 = 21, so the shorter
    // result is used. For "bzr status\n" alone it would be 21 against 11.
    EXPECT_EQ(compact_bzr_status_for_ai("bzr status\n" + std::string(30, ' ') + "\n"), "bzr status\nST:[CLEAN]");
    // The log entry has no clean status: a body of white space alone gives the text back whole.
    EXPECT_EQ(compact_bzr_log_for_ai("bzr log\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\n\n"), "bzr log\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\n\n");
    // A body without the header gets it in front.
    EXPECT_EQ(compact_bzr_status_for_ai("Committing to: /repo/\nmodified: foo.c\nadded: bar.c\n"),
              "Committing to: /repo/\nST:M foo.c\nST:A bar.c");
    // The first line of the text is put before the body, and the sum must not be longer than the
    // text. Here it is 7 + 1 + 7 = 15 bytes against 20. In the next case the text has only 9 bytes
    // and is returned instead.
    EXPECT_EQ(restore_bzr_header("bzr log\nxxxxxxxxxxxx", "r1 CM:x"), "bzr log\nr1 CM:x");
    EXPECT_EQ(restore_bzr_header("bzr log\nx", "r1 CM:x"), "bzr log\nx");  // longer than the text
    // Leading spaces of the body are cut before the command line is joined on.
    EXPECT_EQ(restore_bzr_header("bzr log\nxxxxxxxxxxxx", "  r1"), "bzr log\nr1");
    // An empty body stays empty: neither the command line nor the original text replaces it.
    EXPECT_EQ(restore_bzr_header("bzr log\nx", ""), "");
    EXPECT_EQ(restore_bzr_header("\n", "\n"), "\n");
    EXPECT_EQ(compact_bzr_diff_for_ai("bzr diff\n"), "bzr diff\n");
    // The first line is not a command but would still be put in front as the header. The result
    // would then have 52 bytes against 42.
    EXPECT_EQ(compact_bzr_diff_for_ai("=== modified file 'a.c'\n@@ -1 +1 @@\n-x\n+y\n"),
              "=== modified file 'a.c'\n@@ -1 +1 @@\n-x\n+y\n");  // longer with the header: the text stays
    EXPECT_EQ(compact_bzr_diff_for_ai("bzr diff\n====================\n=== modified file 'src/a.c'\n@@ -1 +1 @@\n-x\n+y\n"),
              "bzr diff\nDIFF://src/a.c\n@@ -1 +1 @@\n-x\n+y");
}

// This entry leaves texts under 30 bytes alone. The compacted form of the 29-byte text would be
// shorter, so it is the size limit that holds it back and not the rule against longer results. One
// more byte lets the same change through.
TEST(BzrEntries, SizeGate) {
    const std::string text29 = "bzr info\nmodified: foo.c\nabcd";
    // Both checks below depend on this exact length, so the test stops here if the literal is
    // edited to another size.
    ASSERT_EQ(text29.size(), 29u);
    EXPECT_EQ(compact_bzr_other_for_ai(text29), text29);
    EXPECT_EQ(compact_bzr_other_for_ai(text29 + "e"), "bzr info\nST:M foo.c\nabcde");
}

// ---- Modes and command rules -----------------------------------------------------------------

TEST(BzrLineRules, StatusChangeAndProgress) {
    // With a colon the word may have any case and the path may follow directly. "unknown" is the
    // exception among the words: it needs the colon. Renamed and reverted share the letter R,
    // removed and deleted share D. A missing path still gives a status with nothing after the
    // letter. Short codes such as "M  a.c" are not read here; that is left to the status mode.
    const std::pair<std::string_view, std::optional<std::string>> changes[] = {
        {"modified: foo.c", "ST:M foo.c"}, {"Added:  bar.c", "ST:A bar.c"}, {"removed: a", "ST:D a"},
        {"deleted: a", "ST:D a"},          {"unknown: n.txt", "ST:? n.txt"}, {"renamed: a => b", "ST:R a => b"},
        {"reverted:foo.c", "ST:R foo.c"},  {"reverted foo.c", "ST:R foo.c"}, {"modified foo.c", "ST:M foo.c"},
        {"added bar.c", "ST:A bar.c"},     {"removed x", "ST:D x"},         {"deleted x", "ST:D x"},
        {"renamed x", "ST:R x"},           {"modified:", "ST:M "},           {"unknown x", std::nullopt},
        {"modifie", std::nullopt},         {"M  a.c", std::nullopt},
    };
    for (const auto& [line, expected] : changes) EXPECT_EQ(compact_bzr_status_change_line(line), expected) << line;
    for (const std::string_view line : {"Committing to: /repo/", "Committed revision 7.", "All changes applied successfully.",
                                        "Branched 5 revisions.", "You are missing 2 revisions:", "Pulled 3 revisions.",
                                        "2 revisions in branch", "Resolved conflicts in:", "To push to a branch, use:",
                                        "BZR PUSH x", "These commits are missing"}) {
        EXPECT_TRUE(is_bzr_progress_line(line)) << line;
    }
    // Progress lines are dropped by the modes, so a line that reports on conflicts must not count
    // as one.
    EXPECT_FALSE(is_bzr_progress_line("1 conflict resolved, 0 remaining"));
}

// Short codes are read only in this mode, and what follows them matters too: "M  README" stays as
// it is, while "M  foo.c" becomes "ST:M foo.c" in the Dispatch test. Error lines pass without the
// "!" that the generic mode adds. Repeats of the command and progress lines are dropped. A path on
// the line after "modified:" is trimmed but not joined to it.
TEST(BzrLineRules, StatusMode) {
    expect_lines_cases(compact_bzr_status_output, {
        {{"bzr status", "+N  new.c", "?   notes.txt", "R   old.c => new.c", "-D  gone.c", "M  README", "bzr status",
          "modified:", "  a.c", "bzr: ERROR: Not a branch", "Committed revision 2.", "RESULT: x", "A\tb.c", "MX"},
         "bzr status\nST:A new.c\nST:? notes.txt\nST:R old.c => new.c\n-D  gone.c\nM  README\nST:M \na.c\n"
         "bzr: ERROR: Not a branch\nST:R : x\nA\tb.c\nMX"},
    });
}

// Lines about errors, failures or conflicts get a "!" in front, and one that already has it does
// not get a second. The mark goes even before a later command line if it contains "conflict".
// Short codes stay as they are, while "modified:" is still translated.
TEST(BzrLineRules, GenericMode) {
    expect_lines_cases(compact_bzr_generic_output, {
        {{"bzr info", "bzr: ERROR: Not a branch", "Text conflict in a.c", "!failed twice", "bzr check conflict", "bzr info x",
          "M  foo.c", "modified: foo.c", "All changes applied successfully.", "Standalone tree (format: 2a)"},
         "bzr info\n!bzr: ERROR: Not a branch\n!Text conflict in a.c\n!failed twice\n!bzr check conflict\nbzr info x\n"
         "M  foo.c\nST:M foo.c\nStandalone tree (format: 2a)"},
        {{"bzr: ERROR: x"}, "!bzr: ERROR: x"},  // its fourth byte is ":": no command line
    });
}

TEST(BzrLineRules, CommandRules) {
    // A repeated push command is dropped, while the pull and merge rules below keep every command
    // line.
    expect_lines_cases(compact_bzr_push_output, {
        {{"bzr push x", "bzr push x", "Pushed up to revision 4.", "Committed revision 4."}, "bzr push x\nPushed up to revision 4."},
    });
    // Unlike BzrPullParser, this rule turns no count into a summary: "Pulled 3 revisions." is
    // dropped as progress. " M  a.c" is only trimmed and not turned into a status.
    expect_lines_cases(compact_bzr_pull_output, {
        {{"bzr pull x", "bzr pull y", " M  a.c", "Pulled 3 revisions.", "Now on revision 3."}, "bzr pull x\nbzr pull y\nM  a.c\nNow on revision 3."},
    });
    expect_lines_cases(compact_bzr_merge_output, {
        {{"bzr merge x", "bzr merge y", "All changes applied successfully.", "Text conflict in a.c"},
         "bzr merge x\nbzr merge y\nText conflict in a.c"},
    });
    // The change words need no colon here. The error line stays without a "!", as the generic mode
    // is not involved.
    expect_lines_cases(compact_bzr_commit_output, {
        {{"bzr commit -m x", "Committing to: /repo/", "modified foo.c", "added bar.c", "Committed revision 7.", "bzr: ERROR: y"},
         "bzr commit -m x\nST:M foo.c\nST:A bar.c\nbzr: ERROR: y"},
    });
    // The rule cuts the word "reverted" and keeps the trimmed rest, so the colon in
    // "reverted:foo.c" stays in the result. compact_bzr_status_change_line removes it from the
    // same line.
    expect_lines_cases(compact_bzr_revert_output, {
        {{"bzr revert", "reverted foo.c", "reverted:foo.c", "reverted", " M  a.c", "Committed revision 2."},
         "bzr revert\nST:R foo.c\nST:R :foo.c\nST:R \nM  a.c"},
    });
}

TEST(BzrLineRules, Dispatch) {
    // The empty lines make each text long without adding content, so no row is decided by a size
    // limit like the one in SizeGate. None of them appear in the expected results.
    const std::string_view pad = "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";
    // Each text is picked so that a wrong rule would show. "M  foo.c" is translated only in the
    // status mode, which shows that "bzr st" goes to the generic one although the route table
    // counts it as status. A repeated command folds to one under push and stays double under pull.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"bzr st\nM  foo.c\nmodified: foo.c", "bzr st\nM  foo.c\nST:M foo.c"},                // generic
        {"bzr status\nM  foo.c\nmodified: foo.c", "bzr status\nST:M foo.c\nST:M foo.c"},      // status mode
        {"bzr resolve\n+N  a.c", "bzr resolve\nST:A a.c"},
        {"bzr branch a b\nBranched 2 revisions.\nx conflict", "bzr branch a b\n!x conflict"},  // generic
        {"bzr revert\nreverted a.c", "bzr revert\nST:R a.c"},
        {"bzr commit\nadded a.c", "bzr commit\nST:A a.c"},
        {"bzr push\nbzr push", "bzr push"},
        {"bzr pull\nbzr pull", "bzr pull\nbzr pull"},
        {"bzr merge\nAll changes applied successfully.", "bzr merge"},
        {"bzr log\nrevno: 1", "bzr log\nr1"},
    };
    for (const auto& [lines, expected] : cases) {
        EXPECT_EQ(compact_bzr_subcommand_output(std::string(lines) + std::string(pad)), expected) << lines;
    }
}

// ---- Log -------------------------------------------------------------------------------------

TEST(BzrLog, Entries) {
    // Fields are collected until the next "revno:" and written as one line: revision, time,
    // committer without the address, then the message lines joined by spaces. Before "message:" a
    // line without a known field is ignored; after it, even unindented words join the message,
    // while "key: value" lines are left out without ending it. A second committer replaces the
    // first. An empty line closes the entry, so the message after it in the revno 5 case is lost
    // and only "r5" remains.
    expect_lines_cases(compact_bzr_log_output, {
        {{"bzr log", "------------------------------------------------------------", "revno: 2",
          "committer: Jane Roe <jane@example.org>", "branch nick: trunk", "timestamp: Tue 2024-01-02 10:00:00 +0000",
          "message:", "  Fix the parser", "  and tests"},
         "bzr log\nr2 Tue 2024-01-02 10:00:00 +0000 OW:@Jane Roe CM:Fix the parser and tests"},
        {{"bzr log", "revno: 2", "MESSAGE:", "  b", "revno: 1", "message:", "\ta"}, "bzr log\nr2 CM:b\nr1 CM:a"},
        {{"bzr log", "revno: 3", "stray words", "message:", "  real", "more words", "key: value", "--", "revision-id: x"},
         "bzr log\nr3 CM:real more words --"},
        {{"bzr log", "revno: 5", "committer: jane", "committer: joe <j@x>"}, "bzr log\nr5 OW:@joe"},
        {{"bzr log", "revno: 5", "", "message:", "  after a blank line"}, "bzr log\nr5"},
        {{"bzr log", "revno:   7  "}, "bzr log\nr7"},
        // No revision: the lines less rulings and progress lines.
        {{"bzr log", "------------", "Committed revision 3.", "bzr log again", "x", "--"}, "bzr log\nbzr log again\nx\n--"},
    });
}

// ---- The router's table ----------------------------------------------------------------------

TEST(BzrEntries, FilledSlot) {
    // The calls go through the table's slots and not straight to the functions, so a slot filled
    // with the wrong function shows up as a wrong result. The parser slots take plain text and
    // need no parser object from the caller.
    const VcsToolOperations& ops = vcs_tool_operations();
    EXPECT_TRUE(ops.is_bzr_status_block("bzr status"));
    EXPECT_TRUE(ops.is_bzr_log_block("bzr log"));
    EXPECT_EQ(ops.bzr_resolve_parser("Resolved conflicts in:\na.c\n"), "ST:resolved a.c");
    EXPECT_EQ(ops.bzr_pull_parser("Pulled 3 revisions.\n"), "pull 3 revs");
    EXPECT_EQ(ops.bzr_push_parser("No remote branch to push to.\n"), "push: no remote");
    EXPECT_EQ(ops.bzr_merge_parser("bzr merge\nMerging from: x\n"), "merge x");
    EXPECT_EQ(ops.bzr_branch_parser("Branched 2 revisions.\n"), "2 revs");
    // With nothing but the command there is nothing to sum up, so the command itself comes back,
    // less its line break.
    EXPECT_EQ(ops.bzr_branch_parser("bzr branch\n"), "bzr branch");
    EXPECT_EQ(ops.compact_bzr_status_for_ai("bzr status\n" + std::string(30, ' ')), "bzr status\nST:[CLEAN]");
    // The log family slot has to reach the log rule from the command word alone. The closing
    // ruling is dropped and does not become part of the message.
    EXPECT_EQ(ops.compact_bzr_log_family_for_ai("bzr log\nrevno: 1\nmessage:\n  x\n------------\n"), "bzr log\nr1 CM:x");
    EXPECT_EQ(ops.compact_bzr_diff_for_ai("bzr diff\n====================\n@@ -1 +1 @@\n"), "bzr diff\n@@ -1 +1 @@");
    EXPECT_EQ(ops.compact_bzr_other_for_ai("bzr info\nCommitted revision 2.\nmodified: a.c"), "bzr info\nST:M a.c");
}

// ---- Real transcripts ------------------------------------------------------------------------


TranscriptEntries transcript_entries() {
    // The functions returned below refer to these parsers through parsed_by and are called after
    // this function has ended. As plain locals the parsers would be gone by then.
    static const BzrBranchParser branch;
    static const BzrMergeParser merge;
    static const BzrPullParser pull;
    static const BzrPushParser push;
    static const BzrResolveParser resolve;
    // The keys are transcript names, so two recordings of one command share an entry, such as
    // "push" and "push_no_location". "commit" goes through the log family and "revert" through the
    // entry for other commands.
    return {
        {"branch", parsed_by(branch)},          {"commit", compact_bzr_log_family_for_ai},
        {"diff", compact_bzr_diff_for_ai},      {"log", compact_bzr_log_family_for_ai},
        {"merge_conflict", parsed_by(merge)},   {"pull", parsed_by(pull)},
        {"push", parsed_by(push)},              {"push_no_location", parsed_by(push)},
        {"resolve", parsed_by(resolve)},        {"revert", compact_bzr_other_for_ai},
        {"status", compact_bzr_status_for_ai},  {"status_short", compact_bzr_status_for_ai},
    };
}

TEST(BzrTranscripts, MatchTheReviewedResults) {
    expect_reviewed_transcripts("bzr", transcript_entries());
}

// The list holds the four compact functions and none of the parser objects, although
// transcript_entries() contains both kinds.
TEST(BzrTranscripts, GuardedEntriesKeepFailures) {
    expect_compactors_keep_failures("bzr", transcript_entries(),
                                    {compact_bzr_status_for_ai, compact_bzr_log_family_for_ai,
                                     compact_bzr_other_for_ai, compact_bzr_diff_for_ai}, true);
}

// Here the block tests see whole recorded outputs instead of a bare command. The families must
// come out as in ShippedRouteTable: "resolve" with status, "commit" with log, "diff" with neither.
TEST(BzrTranscripts, BlockTests) {
    const std::tuple<std::string_view, bool, bool> cases[] = {
        {"branch", false, true}, {"commit", false, true},  {"diff", false, false},         {"log", false, true},
        {"merge_conflict", false, true}, {"pull", false, true}, {"push", false, true},      {"resolve", true, false},
        {"push_no_location", false, true},
        {"revert", false, false}, {"status", true, false}, {"status_short", true, false},
    };
    for (const auto& [name, status, log] : cases) expect_blocks(read_transcript("bzr", name, ".txt"), status, log);
}

// ---- Bad input -------------------------------------------------------------------------------

TEST(BzrBadInput, LinearOnLargeInputs) {
    // Each "revno: 1" line becomes a line break and "r1", 3 bytes, after the 7 bytes of "bzr log":
    // 300007 bytes for 100000 lines. Equal revisions are therefore not merged.
    const auto revnos = [](std::size_t n) { return "bzr log\n" + repeated("revno: 1\n", n); };
    // An entry becomes a line break and "r1 CM:x", 8 bytes, so 100000 entries give 800007.
    const auto entries = [](std::size_t n) { return "bzr log\n" + repeated("revno: 1\nmessage:\n  x\n", n); };
    // The size counts bytes of a single line here, not lines, so this catches work that grows with
    // the length of a line.
    const auto huge_line = [](std::size_t n) { return "bzr diff\n" + std::string(n, 'x') + "\n"; };
    EXPECT_EQ(compact_bzr_log_output(revnos(100000)).size(), 7 + 100000 * 3);
    EXPECT_EQ(compact_bzr_log_family_for_ai(entries(100000)).size(), 7 + 100000 * 8);
    EXPECT_TRUE(grows_linearly(25000, revnos, compact_bzr_log_output));
    EXPECT_TRUE(grows_linearly(25000, entries, compact_bzr_log_family_for_ai));
    EXPECT_TRUE(grows_linearly(2'500'000, huge_line, [](const std::string& text) {
        // The line matches no diff rule, so only the final line break may go: n + 10 bytes in, n +
        // 9 out.
        EXPECT_EQ(compact_bzr_diff_for_ai(text), text.substr(0, text.size() - 1));
        for (const auto& entry : {compact_bzr_status_for_ai, compact_bzr_log_family_for_ai, compact_bzr_other_for_ai}) {
            // Whatever these entries do with a text that is not theirs, the result must not be
            // longer than the input.
            EXPECT_LE(entry(text).size(), text.size());
        }
        // The results are not looked at; the calls are here so that their time counts in the
        // growth check too.
        for (const auto& [name, entry] : transcript_entries()) entry(text);
    }));
}

TEST(BzrBadInput, OddBytes) {
    // The texts mix a count too large for 64 bits, fields without values, an unclosed quote,
    // multi-byte characters next to keywords and codes, and the byte FF, which never occurs in
    // valid UTF-8.
    const std::string_view texts[] = {
        "bzr pull\nPulled 99999999999999999999999 revisions.\nTotal \xC3\xA9\n",
        "bzr log\nrevno: \xE2\x80\xA8\ncommitter: <\ntimestamp:\n\xC2\xA0 x\nmessage:\n\t\xFF\n",
        "bzr status\n+\xC3\xA9 x\nM\xE2\x80\xA8\nR   \n",
        "bzr diff\n=== modified file '\n=== modified file ''\n@@\n\xFF\n",
        "bzr \"unclosed\nmodified: a\n",
    };
    for (const std::string_view text : texts) {
        for (const auto& entry : {compact_bzr_status_for_ai, compact_bzr_log_family_for_ai, compact_bzr_other_for_ai,
                                  compact_bzr_diff_for_ai}) {
            // There is no expected value: the call only has to return, since a crash or an
            // uncaught exception fails the test.
            entry(text);
        }
        for (const auto& [name, entry] : transcript_entries()) entry(text);
    }
    // Neither line yields a number, so no "pull" summary is formed. Both lines stay byte for byte,
    // and only the command echo is dropped.
    EXPECT_EQ(process_parser(BzrPullParser{}, texts[0]), "Pulled 99999999999999999999999 revisions.\nTotal \xC3\xA9");
}

}  // namespace
}  // namespace brevora
