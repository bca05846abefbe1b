// The Darcs module: its parser objects, block tests, patch log, sub-command rules and entries, on
// tables of cases and on real transcripts (tests/data/vcs/darcs).

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linear_growth.hpp"
#include "plugins/vcs_darcs_plugin/darcs_commands.hpp"
#include "plugins/vcs_darcs_plugin/darcs_line_rules.hpp"
#include "plugins/vcs_darcs_plugin/darcs_parsers.hpp"
#include "plugins/vcs_darcs_plugin/darcs_patch_log.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"
#include "route_test_support.hpp"
#include "vcs_tool_test_support.hpp"

namespace brevora {
namespace {

using testing_support::expect_compactors_keep_failures;
using testing_support::expect_lines_cases;
using testing_support::expect_reviewed_transcripts;
using testing_support::joined;
using testing_support::read_transcript;
using testing_support::repeated;
using testing_support::ScopedRouteTable;
using testing_support::grows_linearly;
using testing_support::TranscriptEntries;
using testing_support::VcsEntry;
using vcs_darcs_plugin::process_parser;


// Checks the Darcs compaction code from its smallest parts up to its entries: record parsers,
// patch log, sub-command rules and the dispatch between them, then recorded transcripts, large
// inputs and odd bytes. Parser objects and free functions are brought to one shape, text in and
// text out, so that the same table checkers and transcript map can run both. The wrapper made here
// holds its parser by reference, so the parser must outlive it: a temporary lasts for the one
// checker call it is written in, and the transcript map uses static objects. Block tests and
// dispatch depend on the route table in force, which one test replaces.
VcsEntry parsed_by(const VcsCommandParser& parser) {
    return [&parser](std::string_view text) { return process_parser(parser, text); };
}

// The text padded with line feeds to `size` bytes, so that it passes the 50-byte gate.
std::string padded(std::string_view text, std::size_t size = 60) {
    // A text already at `size` or longer comes back unchanged. "darcs log\npatch a" has 17 bytes
    // and gains 43 line feeds; these are blank lines to the rules, so the expected results show no
    // trace of them.
    std::string out(text);
    // The comparison must come first: both sizes are unsigned, so for a longer text the
    // subtraction would wrap round to a huge count.
    if (out.size() < size) out.append(size - out.size(), '\n');
    return out;
}

// ---- Parser objects --------------------------------------------------------------------------

TEST(DarcsParsers, HunkRecord) {
    // The word must be lower case and followed by a space. Once that space is there, more blanks
    // and tabs may follow, which is why "  hunk  \t./a.c" is a record and "hunk\t./a 1" is not. A
    // second value of nullopt means that no record is expected.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"hunk ./src/a.c 12", "./src/a.c"}, {"  hunk  \t./a.c", "./a.c"}, {"hunk ", std::nullopt},
        {"hunks ./a 1", std::nullopt},      {"hunk\t./a 1", std::nullopt}, {"Hunk ./a 1", std::nullopt},
    };
    for (const auto& [line, file] : cases) {
        const std::optional<VcsLine> record = parse_darcs_hunk_record(line);
        // A fatal check, because the lines below dereference both optionals and may do so only
        // when they agree on holding a value.
        ASSERT_EQ(record.has_value(), file.has_value()) << line;
        if (record) {
            // A hunk record carries no status code, and the line number after the path is dropped:
            // "hunk ./src/a.c 12" leaves just "./src/a.c".
            EXPECT_EQ(*record, VcsLine::change(std::nullopt, std::string(*file))) << line;
        }
    }
}

TEST(DarcsParsers, StatusAndWhatsnew) {
    // The parser drops its own echo in either case but keeps "darcs status". A two-character code
    // such as "M!" shrinks to its letter, and "modified:   ./a.c" becomes "M ./a.c"; a bare
    // "modified:" has no path and stays as it was.
    expect_lines_cases(parsed_by(DarcsWhatsnewParser{}), {
        {{"darcs whatsnew", "M ./a.c -1 +2", "A ./b.c", "R ./c.c"}, "M ./a.c -1 +2\nA ./b.c\nR ./c.c"},
        {{"DARCS WHATSNEW -s", "darcs status", "M! ./a.c", "modified:   ./a.c", "modified:", "hunk ./src/a.c 12", "x:./a.c"},
         "darcs status\nM ./a.c\nM ./a.c\nmodified:\n./src/a.c\nx:./a.c"},
    });
    // Unlike the whatsnew parser, this one drops the echo of both commands.
    expect_lines_cases(parsed_by(DarcsStatusParser{}), {
        {{"darcs status", "Darcs Whatsnew", "A ./b.c"}, "A ./b.c"},
    });
    // A code of a digit or of three characters is no status code: the path rule takes the line.
    const DarcsWhatsnewParser whatsnew;
    // The parsed lines are compared, not the text made from them: a change without a code and an
    // ordinary line would print the same, so text could not show which rule took the line.
    EXPECT_EQ(*whatsnew.parse("12 ./a.c\nMAR ./a.c"),
              (VcsLines{VcsLine::change(std::nullopt, "12 ./a.c"), VcsLine::change(std::nullopt, "MAR ./a.c")}));
    // The longest path still taken as a change: 2 + 213 + 4 = 219 bytes. With one more byte the
    // line is kept as ordinary text.
    const std::string path219 = "./" + std::string(213, 'a') + ".txt";
    ASSERT_EQ(path219.size(), 219u);
    EXPECT_EQ(*whatsnew.parse(path219 + "\n" + path219 + "x"),
              (VcsLines{VcsLine::change(std::nullopt, path219), VcsLine::other(path219 + "x")}));
}

TEST(DarcsParsers, PatchSummary) {
    // A rule of five "=" goes, while two are kept. "user:" counts as an author line but keeps its
    // label after "au:", and "timestamp:" is rewritten to "Date:" even with no value. The hunk
    // line stays whole here, whereas the whatsnew and diff parsers cut it to its path.
    expect_lines_cases(parsed_by(DarcsRecordParser{}), {
        {{"darcs record -a -m x", "Author: Ann", "Date: Tue Mar 5 2024", "    long comment", "\tmore", "=====", "==",
          "hunk ./src/a.c 12", "Finished recording patch 'x'", "user: bob", "timestamp:"},
         "au:Ann\nDate: Tue Mar 5 2024\nlong comment\nmore\n==\nhunk ./src/a.c 12\nFinished recording patch 'x'\nau:user: bob\nDate:"},
    });
    const DarcsRecordParser record;
    const DarcsAmendParser amend;
    const DarcsObliterateParser obliterate;
    const std::pair<const VcsCommandParser*, std::string_view> echoes[] = {
        {&record, "darcs record\n\n"}, {&amend, "darcs amend -a\n"}, {&obliterate, "DARCS OBLITERATE"}};
    // When dropping the echo would leave nothing, the input comes back byte for byte, trailing
    // blank lines included, so a command without output is still visible.
    for (const auto& [parser, text] : echoes) EXPECT_EQ(process_parser(*parser, text), text);  // nothing but the echo
}

TEST(DarcsParsers, Diff) {
    // An "Index:" line with a path becomes a "---" and "+++" pair, and the "=====" under it goes.
    // " =====" with a leading space is context inside a hunk and must stay, as must a bare "---".
    // "Index:" without a path is left alone.
    expect_lines_cases(parsed_by(DarcsDiffParser{}), {
        {{"darcs diff -u", "Index: src/a.c", "=====", "diff -rN -u old/a.c new/a.c", "--- old/a.c", "+++ new/a.c",
          "@@ -1,3 +1,4 @@", " x", " =====", "---", "+y", "hunk ./a.c 3", "Index:", "src/b.c"},
         "--- src/a.c\n+++ src/a.c\ndiff -rN -u old/a.c new/a.c\n--- old/a.c\n+++ new/a.c\n@@ -1,3 +1,4 @@\n x\n =====\n---\n+y\n"
         "./a.c\nIndex:\nsrc/b.c"},
        {{"darcs diff"}, "darcs diff"},
    });
}

// ---- Patch log -------------------------------------------------------------------------------

TEST(DarcsPatchLog, Records) {
    // Fields come out in the order date, author, hash, comment, whatever order they arrive in, and
    // those not found are left out. Under a "patch" header the first "* " is removed and later
    // comment lines are joined with single spaces; file lines follow, indented by two. A header
    // that starts with a date gives CR: and no hash. The echo in the middle of a record appears
    // twice, on top and in that record's comment. A bare "patch" opens no record, so it becomes
    // comment text.
    expect_lines_cases(compact_darcs_changes_lines, {
        {{"darcs log", "patch 4f1c09aa", "Author: Ann", "Date:   Tue Mar  5 10:00:00 CET 2024", "  * Fix the parser", "",
          "patch 77b0e1bb", "Author: Bob", "Date:   Wed Mar  6 10:00:00 CET 2024", "  * Add tests"},
         "darcs log\nCR:Tue Mar  5 10:00:00 CET 2024 OW:@Ann @4f1c09aa CM:Fix the parser\n"
         "CR:Wed Mar  6 10:00:00 CET 2024 OW:@Bob @77b0e1bb CM:Add tests"},
        {{"darcs changes -s", "patch 4f1c09aa", "Author: Ann", "Date: Tue Mar  5 10:00:00 CET 2024", "  * Fix the parser",
          "  and its tests", "  second line", "    M ./src/a.c -1 +2", "    A ./src/b.c", "", "", "", "", "", ""},
         "darcs changes -s\nCR:Tue Mar  5 10:00:00 CET 2024 OW:@Ann @4f1c09aa CM:Fix the parser and its tests second line\n"
         "  M ./src/a.c -1 +2\n  A ./src/b.c"},
        {{"darcs log", "patch 2024-03-05 10:00:00 Ann", "  * name"}, "darcs log\nCR:2024-03-05 10:00:00 CM:name"},
        {{"darcs log", "patch 4f1c09 x", "  * * name", "  *name"}, "darcs log\n@4f1c09 CM:* name *name"},
        // Without "patch" headers the "Author:" lines group the list; names keep their "*".
        {{"darcs log", "Author: Ann", "Date: Tue", "* Fix it", "timestamp: x", "A ./a.c", "author: lower", "Author: Bob",
          "* Other"},
         "darcs log\nCR:Tue OW:@Ann CM:* Fix it timestamp: x author: lower\n  A ./a.c\nOW:@Bob CM:* Other"},
        // Lines before the first record go, but a failure stays; a later echo is listed on top too.
        {{"preamble line", "darcs failed: lock held", "patch abc", "Author: Ann", "  * x", "darcs changes", "patch def",
          "Author: Bob", "Date: d", "  * y"},
         "darcs changes\n!darcs failed: lock held\nOW:@Ann @abc CM:x darcs changes\nCR:d OW:@Bob @def CM:y"},
        {{"patch\tabc", "patch\t", "patch", "* x"}, "@abc CM:patch patch x"},
    });
    // Not shorter: the input.
    for (const std::string_view text : {"darcs log\npatch a\nM ./a.c\nM ./b.c\nM ./c.c", "darcs log\ndarcs failed: x"}) {
        // The compacted form of the first text would take 42 bytes against 41, since each file
        // line gains two spaces of indent. In the second the "!" mark would make 26 out of 25.
        EXPECT_EQ(compact_darcs_changes_lines(text), text);
    }
    // Text before any record is dropped, which leaves the echo alone.
    EXPECT_EQ(compact_darcs_changes_lines("darcs log\nsome words"), "darcs log");
}

TEST(DarcsPatchLog, HeaderDateCut) {
    // A 19th byte inside a character: no date; the first word is the hash.
    EXPECT_EQ(compact_darcs_changes_lines("darcs log\npatch 2024-03-05 10:00:0\xC3\xA9 Ann and more words\n"),
              "darcs log\n@2024-03-05");
    // Here the 19 bytes of the date end exactly where the two-byte character begins, so the cut is
    // allowed and the rest of the header is dropped.
    EXPECT_EQ(compact_darcs_changes_lines("darcs log\npatch 2024-03-05 10:00:00\xC3\xA9 Ann and more words\n"),
              "darcs log\nCR:2024-03-05 10:00:00");
    // The shape is that of a date, but the year 2124 is not accepted, so the first word is taken
    // as the hash.
    EXPECT_EQ(compact_darcs_changes_lines("darcs log\npatch 2124-03-05 10:00:00 more words after it\n"),
              "darcs log\n@2124-03-05");
}

// ---- Sub-command rules -----------------------------------------------------------------------

TEST(DarcsLineRules, PromptLines) {
    // Case does not matter for these phrases, but some need their surroundings: "YES" must be the
    // whole line, since "yes please" is no prompt, and "Deleted" needs something after it.
    for (const std::string_view line : {"Recording changes in 'x':", "YES", "Deleted file.c", "Shall I pull? (yes/no)",
                                        "No changes!", "no patches selected.", "Amending patch x", "1 patch applied",
                                        "Rebasing in progress", "About to delete x", "really delete it"}) {
        EXPECT_TRUE(is_darcs_prompt_line(line)) << line;
    }
    // "Finished recording patch 'x'" reports the outcome, so it must not be mistaken for the
    // "Recording changes" prompt.
    for (const std::string_view line : {"Finished recording patch 'x'", "deleted", "deleted", "yes please", "Deleted"}) {
        EXPECT_FALSE(is_darcs_prompt_line(line)) << line;
    }
}

TEST(DarcsLineRules, Rules) {
    // A conflict or error line gets a "!" in front, but not a second one when it already has it.
    // An echo is kept wherever it stands, unless it also reads as a prompt, as "darcs pull
    // (yes/no)" does.
    expect_lines_cases(compact_darcs_generic_lines, {
        {{"darcs pull", "", "Shall I pull? (yes/no)", "Merge conflict in foo.c", "!already marked error:", "darcs changes",
          "darcs pull (yes/no)", "plain"},
         "darcs pull\n!Merge conflict in foo.c\n!already marked error:\ndarcs changes\nplain"},
    });
    // The message lines are taken out of the list and come back as one AMEND line at the end,
    // after any later echo. An old message alone gives no such line. When several new messages
    // appear the last one wins, and an empty old message still counts: "AMEND:->c".
    expect_lines_cases(compact_darcs_amend_lines, {
        {{"darcs amend", "Old message: fix", "New message: fix typo", "Amend it? (yes/no)", "other", "darcs amend"},
         "darcs amend\nother\ndarcs amend\nAMEND:fix->fix typo"},
        {{"darcs amend", "Old message: fix"}, "darcs amend"},
        {{"New message: b", "Old message:", "New message: c"}, "AMEND:->c"},
    });
    // The same scheme as for amend: both ends are needed for the closing REBASE line, and a lone
    // "Rebasing to:" is dropped without one.
    expect_lines_cases(compact_darcs_rebase_lines, {
        {{"darcs rebase pull", "Rebasing from: a", "Rebasing to: b", "Rebasing in progress", "x"}, "darcs rebase pull\nx\nREBASE:a->b"},
        {{"darcs rebase", "Rebasing to: b"}, "darcs rebase"},
    });
    expect_lines_cases(compact_darcs_record_lines, {
        {{"darcs record -a", "Recording changes in 'x':", "Finished recording patch 'x'", "darcs record yes"},
         "darcs record -a\nFinished recording patch 'x'\ndarcs record yes"},
    });
    // The code and path are joined by a colon when spaces separate them; a tab does not count, so
    // "R\t./x" is unchanged. Later lines starting with a darcs command are dropped, and "yes"
    // survives here although other rules remove it as a prompt.
    expect_lines_cases(compact_darcs_status_lines, {
        {{"darcs whatsnew -s", "A    ./new.c", "darcs whatsnew -s", "yes", "M ./a.c -1 +1", "darcs foo", "Mx", "R\t./x"},
         "darcs whatsnew -s\nA:./new.c\nyes\nM:./a.c -1 +1\nMx\nR\t./x"},
    });
    // A line is marked "D:" when it has a label of at most 12 characters without a space, followed
    // by ": ". "twelvechars1" just fits and "thirteenchars" is one too long. An empty label
    // passes, a colon with no space after it does not, and neither does a label that is not valid
    // UTF-8. The literals are split after some bytes because a hex escape would otherwise swallow
    // a following "c" or "d" as another digit.
    expect_lines_cases(compact_darcs_obliterate_lines, {
        {{"darcs obliterate", "Patch: Fix typo", "twelvechars1: x", "some text: foo", "thirteenchars: x",
          "Really delete? (yes/no)", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9: x", ": empty name", "a:b c", "\xFF: x"},
         "darcs obliterate\nD:Patch: Fix typo\nD:twelvechars1: x\nsome text: foo\nthirteenchars: x\n"
         "D:\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9: x\nD:: empty name\na:b c\n\xFF: x"},
    });
}

TEST(DarcsLineRules, Dispatch) {
    // One byte under the gate, so even the prompt stays. At 50 bytes the generic rule runs, drops
    // the prompt and marks the error.
    const std::string text49 = "darcs pull\nShall I pull? (yes/no)\nerror: abcdefgh";
    ASSERT_EQ(text49.size(), 49u);
    EXPECT_EQ(compact_darcs_other_for_ai(text49), text49);
    EXPECT_EQ(compact_darcs_other_for_ai(text49 + "i"), "darcs pull\n!error: abcdefghi");
    // The marks in the results show which rule was chosen: "M:" for status, "D:" for obliterate,
    // AMEND and REBASE for theirs. A command of another tool falls to the generic rule, which
    // drops the "yes".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"darcs log\npatch a\nAuthor: Ann", "darcs log\nOW:@Ann @a"},
        {"darcs changes\npatch a", "darcs changes\n@a"},
        {"darcs amend\nOld message: a\nNew message: b", "darcs amend\nAMEND:a->b"},
        {"darcs rebase\nRebasing from: a\nRebasing to: b", "darcs rebase\nREBASE:a->b"},
        {"darcs record\nyes\nFinished", "darcs record\nFinished"},
        {"darcs status\nM ./a.c", "darcs status\nM:./a.c"},
        {"darcs whatsnew\nA ./a.c", "darcs whatsnew\nA:./a.c"},
        {"darcs obliterate\nPatch: x", "darcs obliterate\nD:Patch: x"},
        {"darcs pull\nconflict", "darcs pull\n!conflict"},
        {"hg pull\nyes", "hg pull"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(compact_darcs_subcommand_output(padded(text)), expected) << text;
}

// ---- Block tests and entries -----------------------------------------------------------------

void expect_blocks(std::string_view text, bool status, bool log) {
    EXPECT_EQ(is_darcs_status_block(text), status) << text;
    EXPECT_EQ(is_darcs_log_block(text), log) << text;
}

TEST(DarcsBlockTests, ShippedRouteTable) {
    // The first line alone decides: "echo x\ndarcs log" is no log block. Record, amend and
    // obliterate count as log blocks, while pull and a bare "darcs" are neither kind.
    const std::tuple<std::string_view, bool, bool> cases[] = {
        {"darcs status", true, false},          {"darcs whatsnew -s", true, false}, {"darcs log", false, true},
        {"darcs record -a", false, true},       {"darcs amend", false, true},       {"darcs obliterate", false, true},
        {"darcs changes --last 3", false, true}, {"darcs pull", false, false},      {"darcs", false, false},
        {"echo x\ndarcs log", false, false},    {"", false, false},
    };
    for (const auto& [text, status, log] : cases) expect_blocks(text, status, log);
}

TEST(DarcsBlockTests, EmptyRouteTable) {
    // It has to be a named object: a temporary would be destroyed at the end of this statement,
    // before the checks below run.
    const ScopedRouteTable table;
    for (const std::string_view text : {"darcs status", "darcs log", "darcs whatsnew"}) expect_blocks(text, false, false);
    // "M ./a.c" keeps its space, where the status rule would have written "M:./a.c"; the generic
    // rule still drops the "yes".
    EXPECT_EQ(compact_darcs_other_for_ai(padded("darcs status\nM ./a.c\nyes")), "darcs status\nM ./a.c");
}

TEST(DarcsEntries, CommandLine) {
    // No size gate here: these 35 bytes are compacted. The path keeps the parser's "M ./a.c" form,
    // not the "M:" form of the status line rule.
    EXPECT_EQ(compact_darcs_status_for_ai("darcs status\nM ./a.c -1 +1\nA ./b.c\n"), "darcs status\nM ./a.c -1 +1\nA ./b.c");
    for (const std::string_view text : {"darcs status\n\n  \n", "darcs whatsnew\r\n"}) {
        EXPECT_EQ(compact_darcs_status_for_ai(text), text);
    }
    // The result may be longer than the input, 44 bytes from 40 here, because one "Index:" line
    // turns into two.
    EXPECT_EQ(compact_darcs_diff_for_ai("darcs diff\nIndex: a.c\n@@ -1 +1 @@\n-x\n+y\n"),
              "darcs diff\n--- a.c\n+++ a.c\n@@ -1 +1 @@\n-x\n+y");
    // The body already begins with the command line: no second copy; an empty body stays empty.
    EXPECT_EQ(compact_darcs_log_for_ai(padded("darcs log\npatch a\nAuthor: Ann")), "darcs log\nOW:@Ann @a");
    EXPECT_EQ(compact_darcs_log_for_ai(padded("darcs record\nyes\nno changes!")), "darcs record");
    EXPECT_EQ(compact_darcs_log_for_ai(padded("  darcs log  \npatch a\nAuthor: Ann", 70)), "darcs log\nOW:@Ann @a");
    EXPECT_EQ(compact_darcs_log_for_ai(padded("yes\nyes\nyes\nyes", 70)), "");
    // 17 bytes, below the gate, so the patch line is not rewritten.
    EXPECT_EQ(compact_darcs_log_for_ai("darcs log\npatch a"), "darcs log\npatch a");
    // The family entry picks the rule by sub-command, so an amend text reaches the amend rule and
    // not the patch log.
    EXPECT_EQ(compact_darcs_log_family_for_ai(padded("darcs amend\nOld message: a\nNew message: b")),
              "darcs amend\nAMEND:a->b");
}

TEST(DarcsEntries, FilledSlot) {
    // Calls the functions through the shared operations table, with inputs whose answers tell them
    // apart. The parser entries drop the command line and the compact entries keep it, so a
    // wrongly filled slot would show.
    const VcsToolOperations& ops = vcs_tool_operations();
    EXPECT_TRUE(ops.is_darcs_status_block("darcs whatsnew"));
    EXPECT_TRUE(ops.is_darcs_log_block("darcs changes"));
    EXPECT_EQ(ops.darcs_whatsnew_parser("darcs whatsnew\nM ./a.c -1 +2\n"), "M ./a.c -1 +2");
    EXPECT_EQ(ops.darcs_record_parser("darcs record\nAuthor: Ann\n"), "au:Ann");
    EXPECT_EQ(ops.darcs_amend_parser("darcs amend\nDate: x\n"), "Date: x");
    EXPECT_EQ(ops.darcs_obliterate_parser("darcs obliterate\n    name\n"), "name");
    EXPECT_EQ(ops.compact_darcs_status_for_ai("darcs status\nA ./b.c\n"), "darcs status\nA ./b.c");
    EXPECT_EQ(ops.compact_darcs_diff_for_ai("darcs diff\nIndex: a.c\n"), "darcs diff\n--- a.c\n+++ a.c");
    EXPECT_EQ(ops.compact_darcs_log_family_for_ai(padded("darcs log\npatch a")), "darcs log\n@a");
    EXPECT_EQ(ops.compact_darcs_other_for_ai(padded("darcs pull\nyes")), "darcs pull");
}

// ---- Real transcripts ------------------------------------------------------------------------

TranscriptEntries transcript_entries() {
    // Static because the entries returned below refer to these objects after this function has
    // returned; plain locals would leave dangling references.
    static const DarcsWhatsnewParser whatsnew;
    static const DarcsRecordParser record;
    static const DarcsAmendParser amend;
    static const DarcsObliterateParser obliterate;
    return {
        {"whatsnew", parsed_by(whatsnew)},          {"whatsnew_summary", parsed_by(whatsnew)},
        {"whatsnew_none", parsed_by(whatsnew)},     {"status", compact_darcs_status_for_ai},
        {"diff", compact_darcs_diff_for_ai},        {"record", parsed_by(record)},
        {"amend", parsed_by(amend)},                {"obliterate", parsed_by(obliterate)},
        {"log", compact_darcs_log_family_for_ai},   {"changes", compact_darcs_log_family_for_ai},
    };
}

TEST(DarcsTranscripts, MatchTheReviewedResults) {
    expect_reviewed_transcripts("darcs", transcript_entries());
}

TEST(DarcsTranscripts, CompactorsKeepFailures) {
    expect_compactors_keep_failures("darcs", transcript_entries(),
                                    {compact_darcs_status_for_ai, compact_darcs_log_family_for_ai,
                                     compact_darcs_other_for_ai, compact_darcs_diff_for_ai}, false);
    // The patch log never gives back more than it got.
    for (const auto& [name, entry] : transcript_entries()) {
        // Run on the transcripts of every command in the map, not just the log ones, since the
        // size bound has to hold for whatever text comes in.
        const std::string text = read_transcript("darcs", name, ".txt");
        EXPECT_LE(compact_darcs_changes_lines(text).size(), text.size()) << name;
    }
}

TEST(DarcsTranscripts, BlockTests) {
    const std::tuple<std::string_view, bool, bool> cases[] = {
        {"whatsnew", true, false}, {"whatsnew_summary", true, false}, {"status", true, false}, {"diff", false, false},
        {"record", false, true},   {"amend", false, true},            {"obliterate", false, true}, {"log", false, true},
        {"changes", false, true},
    };
    for (const auto& [name, status, log] : cases) expect_blocks(read_transcript("darcs", name, ".txt"), status, log);
}

// ---- Bad input -------------------------------------------------------------------------------

TEST(DarcsBadInput, LinearOnLargeInputs) {
    const auto headers = [](std::size_t n) { return "darcs log\n" + repeated("patch 4f1c09\n", n); };
    const auto authors = [](std::size_t n) { return "darcs log\n" + repeated("Author: Ann\n* x\n", n); };
    const auto huge_line = [](std::size_t n) { return "darcs log\n" + std::string(n, 'x') + "\n"; };
    // The 9 bytes are "darcs log". Each header adds "\n@4f1c09", 8 bytes, so 100000 records give
    // 800009 and none may be lost or merged.
    EXPECT_EQ(compact_darcs_log_family_for_ai(headers(100000)).size(), 9 + 100000 * std::string("\n@4f1c09").size());
    EXPECT_EQ(compact_darcs_log_family_for_ai(authors(100000)).size(), 9 + 100000 * std::string("\nOW:@Ann CM:* x").size());
    EXPECT_TRUE(grows_linearly(25000, headers, compact_darcs_log_family_for_ai));
    EXPECT_TRUE(grows_linearly(25000, authors, compact_darcs_log_family_for_ai));
    // One unbroken line of x's. It stands before any record, so the patch log drops it; the other
    // calls are made for their running time and their results are ignored.
    EXPECT_TRUE(grows_linearly(2'500'000, huge_line, [](const std::string& text) {
        EXPECT_EQ(compact_darcs_log_family_for_ai(text), "darcs log");
        for (const auto& entry : {compact_darcs_status_for_ai, compact_darcs_other_for_ai, compact_darcs_diff_for_ai}) {
            entry(text);
        }
        for (const auto& [name, entry] : transcript_entries()) entry(text);
    }));
}

TEST(DarcsBadInput, OddBytes) {
    // The samples hold a line separator (E2 80 A8), a no-break space (C2 A0), lead bytes without
    // their second byte, FF, which never occurs in UTF-8, and an unclosed quote on the command
    // line.
    const std::string_view texts[] = {
        "darcs log\npatch \xE2\x80\xA8\npatch 20\xC3\xA9\nAuthor:\nDate:\n* \n\xFF\n",
        "darcs obliterate\n\xC3: x\n\xE2\x80\xA8: y\n:\n",
        "darcs whatsnew\nhunk \xC2\xA0\nM\xE2\x80\xA8./a\n",
        "darcs diff\nIndex: \xC3\n@@\n\xFF\n-\n",
        "darcs \"unclosed\nyes\n",
    };
    for (const std::string_view text : texts) {
        for (const auto& entry : {compact_darcs_status_for_ai, compact_darcs_log_family_for_ai, compact_darcs_other_for_ai,
                                  compact_darcs_diff_for_ai, compact_darcs_changes_lines, compact_darcs_obliterate_lines}) {
            // Padded so that the gate does not return these short texts before the rules have seen
            // them.
            entry(padded(text));
        }
        for (const auto& [name, entry] : transcript_entries()) entry(text);
    }
    // The line separator is trimmed like a blank, which leaves ": y" with an empty label. The lone
    // C3 is no valid label, and the last ":" has no space after it.
    EXPECT_EQ(compact_darcs_obliterate_lines(texts[1]), "darcs obliterate\n\xC3: x\nD:: y\n:");
}

}  // namespace
}  // namespace brevora
